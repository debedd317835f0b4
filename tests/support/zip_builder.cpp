// Test helper for making ZIP bytes: crafted local entries, raw deflate, minizip archives.
#include "tests/support/zip_builder.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace zip_builder {

// Builds ZIP bytes for tests in two ways: by hand from LocalEntry fields, or through minizip in
// WriteArchive. Le16, Le32 and Le64 write integers low byte first, and every hand-made header is a
// concatenation of them. StoredEntry and DeflatedEntry use Crc32 and Deflate to fill an entry
// whose CRC, sizes and method agree with its data. Concat places entries back to back with nothing
// after them. BuildArchive also records each entry's offset as it appends it, then adds a central
// directory and an end record built from those offsets.
std::string Le16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The low half is written first, so 0x04034b50 becomes the bytes 50 4b 03 04.
std::string Le32(std::uint32_t value)
{
    return Le16(static_cast<std::uint16_t>(value)) + Le16(static_cast<std::uint16_t>(value >> 16));
}

std::string Le64(std::uint64_t value)
{
    return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

std::string LocalEntry::Header() const
{
    // The fixed part is 30 bytes (4 + 5×2 + 3×4 + 2×2). A set nameLength or extraLength is written
    // as is, even when it disagrees with the bytes appended after it.
    std::string out = Le32(signature) + Le16(version) + Le16(flags) + Le16(method) + Le16(modTime) +
                      Le16(modDate) + Le32(crc) + Le32(compressedSize) + Le32(uncompressedSize) +
                      Le16(nameLength.value_or(static_cast<std::uint16_t>(name.size()))) +
                      Le16(extraLength.value_or(static_cast<std::uint16_t>(extra.size())));
    return out + name + extra;
}

std::string LocalEntry::Bytes() const
{
    return Header() + data + descriptor;
}

std::uint32_t Crc32(const std::string& bytes)
{
    // Calling crc32 with a null buffer gives the starting value. Input is fed in pieces of at most
    // 2^30 bytes because each call takes its length as a uInt.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        uInt piece = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, p, piece);
        p += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string Deflate(const std::string& raw, int level)
{
    z_stream zs{};
    // A window-bits value of -15 selects raw deflate, with no zlib header or trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The guard runs deflateEnd on every exit, including the throws below.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, deflateEnd);
    // deflateBound is the largest output one Z_FINISH call can produce, so a single deflate call
    // must end the stream.
    std::string out(deflateBound(&zs, raw.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    // The buffer is cut back to the bytes actually produced.
    out.resize(zs.total_out);
    return out;
}

std::string Inflate(const std::string& compressed)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char piece[16384];
    int rc;
    // Output is collected 16 KiB at a time until Z_STREAM_END. On truncated input inflate
    // eventually returns an error code, so the function throws instead of looping forever.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(piece);
        zs.avail_out = sizeof piece;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            throw std::runtime_error("inflate failed");
        out.append(piece, sizeof piece - zs.avail_out);
    } while (rc != Z_STREAM_END);
    return out;
}

LocalEntry StoredEntry(std::string name, std::string content)
{
    LocalEntry e;
    // A stored entry is written with version 10 and method 0, and its two sizes are equal.
    e.version = 10;
    e.method = 0;
    e.crc = Crc32(content);
    e.compressedSize = e.uncompressedSize = static_cast<std::uint32_t>(content.size());
    e.name = std::move(name);
    e.data = std::move(content);
    return e;
}

LocalEntry DeflatedEntry(std::string name, std::string content, int level)
{
    LocalEntry e;
    // A deflated entry is written with version 20 and method 8. The CRC and uncompressed size come
    // from the content, and the compressed size from the deflate output.
    e.version = 20;
    e.method = 8;
    e.crc = Crc32(content);
    e.data = Deflate(content, level);
    e.compressedSize = static_cast<std::uint32_t>(e.data.size());
    e.uncompressedSize = static_cast<std::uint32_t>(content.size());
    e.name = std::move(name);
    return e;
}

std::string DataDescriptor(std::uint32_t crc, std::uint32_t compressedSize,
                           std::uint32_t uncompressedSize, bool withSignature)
{
    // The result is 16 bytes with the signature and 12 without it.
    return (withSignature ? Le32(0x08074b50) : std::string()) + Le32(crc) + Le32(compressedSize) +
           Le32(uncompressedSize);
}

std::string Zip64DataDescriptor(std::uint32_t crc, std::uint64_t compressedSize,
                                std::uint64_t uncompressedSize)
{
    return Le32(0x08074b50) + Le32(crc) + Le64(compressedSize) + Le64(uncompressedSize);
}

std::string Zip64Extra(std::uint64_t uncompressedSize, std::uint64_t compressedSize,
                       std::optional<std::uint16_t> dataSize)
{
    // Header ID 1 is followed by the declared data size, which defaults to 16 for the two 8-byte
    // sizes. Any other value makes that size disagree with the bytes that follow.
    return Le16(1) + Le16(dataSize.value_or(16)) + Le64(uncompressedSize) + Le64(compressedSize);
}

std::string Concat(const std::vector<LocalEntry>& entries)
{
    std::string out;
    for (const auto& e : entries)
        out += e.Bytes();
    return out;
}

std::string BuildArchive(const std::vector<LocalEntry>& entries)
{
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        // The offset is taken before the entry is appended, so it points at that entry's
        // signature.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        out += e.Bytes();
        // The central record's name length comes from name.size(), not from nameLength. Its
        // extra-field, comment, disk and attribute fields are all zero.
        central += Le32(0x02014b50) + Le16(20) + Le16(e.version) + Le16(e.flags) + Le16(e.method) +
                   Le16(e.modTime) + Le16(e.modDate) + Le32(e.crc) + Le32(e.compressedSize) +
                   Le32(e.uncompressedSize) + Le16(static_cast<std::uint16_t>(e.name.size())) +
                   Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(offset) + e.name;
    }
    // The entry count is written to both count fields of the end record, cut to 16 bits.
    std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    std::uint16_t count = static_cast<std::uint16_t>(entries.size());
    out += central;
    out += Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<std::uint32_t>(central.size())) + Le32(centralOffset) + Le16(0);
    return out;
}

void WriteArchive(const std::filesystem::path& path, const std::vector<ArchiveFile>& files)
{
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr)
        throw std::runtime_error("zipOpen64 failed for " + path.string());
    // The archive is closed before throwing, so a failure does not leave the handle open.
    auto fail = [&](const std::string& what) {
        zipClose(zf, nullptr);
        throw std::runtime_error(what + " failed for " + path.string());
    };
    for (const auto& f : files) {
        zip_fileinfo info{};
        // A fixed date gives every run the same entry timestamps.
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        // Stored files pass method 0 and level 0. The final argument asks for ZIP64 headers.
        if (zipOpenNewFileInZip64(zf, f.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  f.deflated ? Z_DEFLATED : 0,
                                  f.deflated ? Z_DEFAULT_COMPRESSION : 0, f.zip64 ? 1 : 0) != ZIP_OK)
            fail("zipOpenNewFileInZip64");
        std::size_t done = 0;
        while (done < f.bytes.size()) {
            // Data is written in pieces of at most 1 MiB, because the length argument is an
            // unsigned int.
            unsigned piece = static_cast<unsigned>(std::min<std::size_t>(f.bytes.size() - done, 1u << 20));
            if (zipWriteInFileInZip(zf, f.bytes.data() + done, piece) != ZIP_OK)
                fail("zipWriteInFileInZip");
            done += piece;
        }
        if (zipCloseFileInZip(zf) != ZIP_OK)
            fail("zipCloseFileInZip");
    }
    if (zipClose(zf, nullptr) != ZIP_OK)
        throw std::runtime_error("zipClose failed for " + path.string());
}

}  // namespace zip_builder
