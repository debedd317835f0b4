// Zip: examining each candidate of the scan and writing the entries it finds, copied when
// their two sizes agree and decoded as raw deflate otherwise.
#include "scanner/entry_name.h"
#include "scanner/le_reader.h"
#include "scanner/zip.h"

#include "platform/file_system.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kBlock = 16384;
constexpr std::size_t kCopyPiece = 1048576;
constexpr std::size_t kDescriptorSize = 16;
constexpr std::size_t kZip64DescriptorSize = 24;

using InflateStream = std::unique_ptr<z_stream, int (*)(z_stream*)>;

}  // namespace

void Zip::Extract(const std::string& outputFolder, std::uint64_t length)
{
    SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, 0, 0);
    const std::size_t count = m_headerOffsets.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsRunning())
            break;
        const double value = static_cast<double>(i) / static_cast<double>(count) * 1000.0;
        SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, static_cast<WPARAM>(value), 0);
        ExtractCandidate(i, outputFolder, length);
    }
}

// Sizes kept after the data, in the bytes that end at the next candidate. Ordinary entries use
// the classic 16-byte descriptor, version-4.5 entries the 24-byte one with 64-bit sizes. The
// signature is not checked: the next candidate's position is all that marks the end.
std::optional<Zip::Sizes> Zip::ReadDescriptor(std::uint64_t nextCandidate, bool zip64)
{
    const std::size_t size = zip64 ? kZip64DescriptorSize : kDescriptorSize;
    if (nextCandidate < size)  // nothing stands before the archive's first byte
        return std::nullopt;
    unsigned char bytes[kZip64DescriptorSize] = {};
    m_file.Seek(static_cast<std::int64_t>(nextCandidate - size), File::begin);
    LeReader r(bytes, m_file.Read(bytes, size));
    r.Skip(4);
    Sizes sizes;
    sizes.crc = r.U32();
    sizes.compressed = zip64 ? r.U64() : r.U32();
    sizes.uncompressed = zip64 ? r.U64() : r.U32();
    if (!r.Ok())
        return std::nullopt;
    return sizes;
}

namespace {

struct LocalHeader {
    std::uint32_t signature = 0;
    std::int16_t version = 0;
    std::int16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::int16_t nameLength = 0;
    std::int16_t extraLength = 0;
};

// Fields past the archive's end read as 0.
LocalHeader ParseLocalHeader(const unsigned char* bytes, std::size_t size)
{
    LeReader r(bytes, size);
    LocalHeader h;
    h.signature = r.U32();
    h.version = r.I16();
    h.flags = r.I16();
    r.Skip(6);  // method, time and date play no part: the sizes decide
    h.crc = r.U32();
    h.compressedSize = r.U32();
    h.uncompressedSize = r.U32();
    h.nameLength = r.I16();
    h.extraLength = r.I16();
    return h;
}

// A version-4.5 entry keeps its 64-bit compressed size in a leading ZIP64 block. A block too
// short to hold it leaves the size as it was, and so does a block size of 0 beside a header
// size that is not 0: writers such as minizip leave the block zeroed when the sizes fit.
std::uint64_t Zip64CompressedSize(const std::string& extra, std::uint64_t current)
{
    LeReader r(reinterpret_cast<const unsigned char*>(extra.data()), extra.size());
    const std::uint16_t id = r.U16();
    const std::uint16_t dataSize = r.U16();
    r.Skip(8);  // the uncompressed size
    const std::uint64_t compressed = r.U64();
    if (r.Ok() && id == 1 && dataSize >= 16 && (compressed != 0 || current == 0))
        return compressed;
    return current;
}

}  // namespace

void Zip::ExtractCandidate(std::size_t i, const std::string& outputFolder, std::uint64_t length)
{
    const std::uint64_t position = m_headerOffsets[i];
    m_file.Seek(static_cast<std::int64_t>(position), File::begin);
    unsigned char headerBytes[kHeaderSize] = {};
    const LocalHeader header = ParseLocalHeader(headerBytes, m_file.Read(headerBytes, kHeaderSize));
    if (header.signature != kLocalSignature || header.nameLength < 0 || header.nameLength > 1023)
        return;
    const bool zip64 = header.version >= 45;
    Sizes sizes{header.crc, header.compressedSize, header.uncompressedSize};

    // "flags >= 8" compares the signed value; it is not a test of bit 3.
    bool fromDescriptor = false;
    if (position + kHeaderSize + 12 < length && header.flags >= 8 && i + 1 < m_headerOffsets.size()) {
        const auto descriptor = ReadDescriptor(m_headerOffsets[i + 1], zip64);
        if (descriptor && sizes.compressed == 0 && sizes.uncompressed == 0 &&
            (zip64 || descriptor->compressed <= descriptor->uncompressed)) {
            sizes = *descriptor;
            fromDescriptor = true;
        }
    }
    if (sizes.crc == 0 && sizes.compressed == 0 && sizes.uncompressed == 0)
        return;

    m_file.Seek(static_cast<std::int64_t>(position + kHeaderSize), File::begin);
    std::string name(static_cast<std::size_t>(header.nameLength), '\0');
    if (m_file.Read(name.data(), name.size()) < name.size())
        return;  // a name cut by the archive's end is not the entry's name
    const EntryPath entry = MapEntryName(name);
    if (entry.kind == EntryPath::Kind::Hostile)
        return;
    m_pathParts = entry.folders;
    std::string path = outputFolder;
    for (const auto& folder : m_pathParts) {
        path += folder;
        CreateFolder(path);  // an existing folder is fine; a failure shows when the file is made
        path += '/';
    }
    if (entry.kind != EntryPath::Kind::File)
        return;
    path += entry.file;

    if (header.extraLength > 0) {
        std::string extra(static_cast<std::size_t>(header.extraLength), '\0');
        extra.resize(m_file.Read(extra.data(), extra.size()));
        // Sizes from a data descriptor describe the data as written: they stand.
        if (zip64 && !fromDescriptor)
            sizes.compressed = Zip64CompressedSize(extra, sizes.compressed);
    }

    if (PathExists(path))  // the first entry of a path wins, even when it left an empty file
        return;
    File out;
    if (!out.Open(path, File::modeCreate | File::modeReadWrite))
        return;
    // Data that reaches the archive's last byte is taken as cut short: the file stays empty.
    const std::uint64_t dataStart = m_file.GetPosition();
    if (dataStart >= length || sizes.compressed >= length - dataStart)
        return;
    if (sizes.compressed == sizes.uncompressed)
        CopyStored(out, sizes.compressed);
    else
        Inflate(out, sizes);
}

void Zip::CopyStored(File& out, std::uint64_t size)
{
    const std::size_t pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyPiece));
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[pieceSize]);
    if (!piece)
        return;
    while (size > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, pieceSize));
        const std::size_t got = m_file.Read(piece.get(), want);
        out.Write(piece.get(), got);
        if (got < want)
            return;
        size -= got;
    }
}

// Decodes in 16 KiB input blocks and 16 KiB output pieces. An entry of at least one block is
// fed block by block, the last block running past the entry's data, until the stream ends or
// either size is reached; a smaller entry is fed its exact bytes once.
void Zip::Inflate(File& out, const Sizes& sizes)
{
    const bool blockwise = sizes.compressed >= kBlock;
    if (!blockwise && (sizes.compressed == 0 || sizes.uncompressed == 0))
        return;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return;
    InflateStream stream(&zs, inflateEnd);
    unsigned char input[kBlock];
    unsigned char output[kBlock];
    std::uint64_t written = 0;
    std::uint64_t taken = 0;

    // One input block's worth of output; false once the stream has ended or failed, after
    // which no call could produce anything more.
    auto drain = [&]() -> bool {
        std::size_t produced = 0;
        do {
            zs.next_out = output;
            zs.avail_out = kBlock;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            produced = kBlock - zs.avail_out;
            if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_DATA_ERROR) {
                out.Write(output, produced);
                written += produced;
            }
            if (rc == Z_BUF_ERROR)
                return true;
            if (rc != Z_OK)
                return false;
        } while (produced == kBlock);
        return true;
    };

    if (!blockwise) {
        const std::size_t got = m_file.Read(input, static_cast<std::size_t>(sizes.compressed));
        zs.next_in = input;
        zs.avail_in = static_cast<uInt>(got);
        drain();
        return;
    }
    bool more = true;
    do {
        const std::size_t got = m_file.Read(input, kBlock);
        zs.next_in = input;
        zs.avail_in = static_cast<uInt>(got);
        taken += kBlock;
        more = drain();
    } while (more && written < sizes.uncompressed && taken < sizes.compressed);
}
