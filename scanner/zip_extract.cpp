// Zip: examining each candidate of the scan and writing the entries it finds, copied when
// their two sizes agree and decoded as raw deflate otherwise.
#include "platform/file_system.h"
#include "scanner/entry_name.h"
#include "scanner/le_reader.h"
#include "scanner/output_tree.h"
#include "scanner/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kBlock = 16384;
constexpr std::size_t kCopyPiece = 1048576;
constexpr std::size_t kDescriptorSize = 16;
constexpr std::size_t kZip64DescriptorSize = 24;
constexpr std::uint64_t kDeflateMostRatio = 1032;

using InflateStream = std::unique_ptr<z_stream, int (*)(z_stream*)>;

}  // namespace

// The candidates are found again by a second pass over the archive, one ahead of the one
// being examined, whose data-descriptor step needs the next candidate's position.
void Zip::Extract(const std::string& outputFolder, std::uint64_t length, Buffers& buffers)
{
    SendPosition(0, false);
    const std::uint64_t count = m_candidateCount;
    if (count == 0)
        return;
    m_tree = std::make_unique<OutputTree>(outputFolder);
    m_extracted.clear();
    m_written = 0;
    m_writeLimit = WriteLimit(length);
    m_created = 0;
    m_createLimit = CreateLimit(length);
    const bool spare = count > kManyCandidates;
    std::uint64_t examined = 0;
    auto examine = [&](const Candidate& candidate, const Candidate* next) {
        if (!IsRunning())
            return false;
        const double value = static_cast<double>(examined) / static_cast<double>(count) * 1000.0;
        SendPosition(static_cast<WPARAM>(value), spare);
        ExtractCandidate(candidate, next, length);
        ++examined;
        return true;
    };

    Candidate slots[2];  // the one waiting to be examined, and the one after it
    int pending = -1;
    std::uint64_t found = 0;
    bool more = true;
    Pass(false, length, buffers, [&](std::uint64_t position, const unsigned char* bytes, std::size_t size) {
        const int slot = pending == 0 ? 1 : 0;
        Candidate& candidate = slots[slot];
        candidate.position = position;
        candidate.size = size;
        std::memcpy(candidate.header, bytes, size);
        if (pending >= 0 && !examine(slots[pending], &candidate))
            return more = false;
        pending = slot;
        if (++found < count)
            return true;
        // The last candidate of the list has none after it.
        more = examine(slots[pending], nullptr);
        pending = -1;
        return more = false;
    });
    if (pending >= 0 && more)  // the archive shrank between the passes
        examine(slots[pending], nullptr);
}

// Bytes of the archive, taken from the bytes the second pass holds where they lie inside
// them, so that a candidate that comes to nothing costs no system call.
std::size_t Zip::ReadArchive(std::uint64_t position, void* out, std::size_t count)
{
    if (m_view != nullptr && position >= m_viewStart && position - m_viewStart <= m_viewSize &&
        count <= m_viewSize - (position - m_viewStart)) {
        std::memcpy(out, m_view + (position - m_viewStart), count);
        return count;
    }
    m_file.Seek(static_cast<std::int64_t>(position), File::begin);
    return m_file.Read(out, count);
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
    LeReader r(bytes, ReadArchive(nextCandidate - size, bytes, size));
    r.Skip(4);
    Sizes sizes;
    sizes.crc = r.U32();
    sizes.compressed = zip64 ? r.U64() : r.U32();
    sizes.uncompressed = zip64 ? r.U64() : r.U32();
    if (!r.Ok())
        return std::nullopt;
    return sizes;
}

bool Zip::InsideExtractedEntry(std::uint64_t position) const
{
    auto it = m_extracted.upper_bound(position);
    return it != m_extracted.begin() && position < std::prev(it)->second;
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

// Whether the sizes read before the next candidate can be this entry's descriptor: its data,
// as long as the descriptor says, ends where the descriptor begins (with its signature, or
// without one).
bool DescribesDataBefore(std::uint64_t dataStart, std::uint64_t compressed, std::uint64_t nextCandidate,
                         std::size_t descriptorSize)
{
    const std::uint64_t withSignature = nextCandidate - descriptorSize;
    return compressed <= withSignature + 4 && (dataStart + compressed == withSignature ||
                                               dataStart + compressed == withSignature + 4);
}

}  // namespace

void Zip::ExtractCandidate(const Candidate& candidate, const Candidate* next, std::uint64_t length)
{
    if (std::memcmp(candidate.header, "PK\x03\x04", 4) != 0)  // a central-directory candidate
        return;
    const std::uint64_t position = candidate.position;
    const LocalHeader header = ParseLocalHeader(candidate.header, candidate.size);
    if (header.signature != kLocalSignature || header.nameLength < 0 || header.nameLength > 1023)
        return;
    // The local headers inside an entry stored whole (an embedded workbook, a package in a
    // package) belong to that entry, not to this package.
    if (InsideExtractedEntry(position))
        return;
    const bool zip64 = header.version >= 45;
    Sizes sizes{header.crc, header.compressedSize, header.uncompressedSize};
    const std::size_t extraLength = header.extraLength > 0 ? static_cast<std::size_t>(header.extraLength) : 0;
    const std::uint64_t dataStart = position + kHeaderSize + static_cast<std::uint64_t>(header.nameLength) + extraLength;

    // "flags >= 8" compares the signed value; it is not a test of bit 3. Where the bytes
    // before the next candidate cannot be this entry's descriptor, the writer left none
    // there: the data is decoded until its stream ends, as a streaming reader does.
    bool fromDescriptor = false;
    bool streamed = false;
    if (position + kHeaderSize + 12 < length && header.flags >= 8 && next != nullptr && sizes.compressed == 0 &&
        sizes.uncompressed == 0) {
        const std::size_t descriptorSize = zip64 ? kZip64DescriptorSize : kDescriptorSize;
        const auto descriptor = ReadDescriptor(next->position, zip64);
        if (descriptor && DescribesDataBefore(dataStart, descriptor->compressed, next->position, descriptorSize)) {
            if (zip64 || descriptor->compressed <= descriptor->uncompressed) {
                sizes = *descriptor;
                fromDescriptor = true;
            }
        } else {
            streamed = true;
        }
    }
    if (!streamed && sizes.crc == 0 && sizes.compressed == 0 && sizes.uncompressed == 0)
        return;

    std::string name(static_cast<std::size_t>(header.nameLength), '\0');
    if (ReadArchive(position + kHeaderSize, name.data(), name.size()) < name.size())
        return;  // a name cut by the archive's end is not the entry's name
    const EntryPath entry = MapEntryName(name);
    if (entry.kind == EntryPath::Kind::Hostile)
        return;
    // Past the most files and folders a scan creates, or without room for this entry's own,
    // the entry is left out.
    const std::uint64_t nodes = entry.folders.size() + 1;
    if (m_created >= m_createLimit || Allowance() < nodes * kBlockCharge)
        return;
    m_pathParts = entry.folders;
    const std::uint64_t foldersBefore = m_tree->FoldersMade();
    const std::string folder = m_tree->MakeFolders(m_pathParts);
    const std::uint64_t foldersMade = m_tree->FoldersMade() - foldersBefore;
    m_created += foldersMade;
    m_written += foldersMade * kBlockCharge;
    if (entry.kind != EntryPath::Kind::File)
        return;
    // Entries whose names differ only in letter case name one file: the first wins.
    const std::string path = m_tree->FilePath(folder, entry.file);
    if (path.empty())
        return;

    m_file.Seek(static_cast<std::int64_t>(position + kHeaderSize + name.size()), File::begin);
    if (extraLength > 0) {
        std::string extra(extraLength, '\0');
        extra.resize(m_file.Read(extra.data(), extra.size()));
        // Sizes from a data descriptor describe the data as written: they stand.
        if (zip64 && !fromDescriptor && !streamed)
            sizes.compressed = Zip64CompressedSize(extra, sizes.compressed);
    }

    // Data that reaches the archive's last byte is taken as cut short: nothing is written.
    const std::uint64_t dataAt = m_file.GetPosition();
    if (dataAt >= length)
        return;
    Output output;
    output.path = path;
    if (streamed) {
        Inflate(Sizes{0, length - dataAt, ~std::uint64_t{0}}, output);
        return;
    }
    if (sizes.compressed >= length - dataAt)
        return;
    // An entry whose stated size already passes what the scan may still write is left out
    // before any of it is written. Deflate yields at most 1,032 bytes per input byte, so a
    // stated size beyond that is a damaged field, not a reason to give the entry up.
    const bool stored = sizes.compressed == sizes.uncompressed;
    const std::uint64_t expected =
        stored ? sizes.compressed
               : std::min(sizes.uncompressed, sizes.compressed > ~std::uint64_t{0} / kDeflateMostRatio
                                                  ? ~std::uint64_t{0}
                                                  : sizes.compressed * kDeflateMostRatio);
    if (Allowance() < kBlockCharge || expected > Allowance() - kBlockCharge)
        return;
    if (stored)
        CopyStored(sizes.compressed, output);
    else
        Inflate(sizes, output);
    if (output.whole && output.crc == sizes.crc && sizes.compressed > 0)
        m_extracted[dataAt] = dataAt + sizes.compressed;
}

// Every byte an entry writes, and one block for its file, counts against the scan's limit;
// its CRC-32 is kept. An entry that would pass the limit is removed whole and the bytes it
// wrote are counted back, so that the entries after it still have their room. False once the
// entry can write no more.
bool Zip::WriteOutput(Output& output, const unsigned char* data, std::size_t count)
{
    if (output.ended)
        return false;
    if (count == 0)
        return true;
    if (!output.file.IsOpen()) {
        if (m_created >= m_createLimit || Allowance() < kBlockCharge ||
            !output.file.Open(output.path, File::modeCreate | File::modeReadWrite)) {
            output.ended = true;
            return false;
        }
        m_tree->AddFile(output.path);
        ++m_created;
        m_written += kBlockCharge;
        output.charged = kBlockCharge;
    }
    if (count > Allowance()) {
        DropOutput(output);
        return false;
    }
    output.file.Write(data, count);
    m_written += count;
    output.charged += count;
    output.crc = static_cast<std::uint32_t>(crc32(output.crc, data, static_cast<uInt>(count)));
    return true;
}

void Zip::DropOutput(Output& output)
{
    output.file.Close();
    DeleteFile(output.path);
    m_tree->RemoveFile(output.path);
    --m_created;
    m_written -= output.charged;
    output.charged = 0;
    output.whole = false;
    output.ended = true;
}

void Zip::CopyStored(std::uint64_t size, Output& output)
{
    const std::size_t pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyPiece));
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[pieceSize]);
    if (!piece)
        return;
    while (size > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, pieceSize));
        const std::size_t got = m_file.Read(piece.get(), want);
        if (!WriteOutput(output, piece.get(), got) || got < want)
            return;
        size -= got;
    }
    output.whole = true;
}

// Decodes in 16 KiB input blocks and 16 KiB output pieces. An entry of at least one block is
// fed block by block, the last block running past the entry's data, until the stream ends or
// either size is reached; a smaller entry is fed its exact bytes once.
void Zip::Inflate(const Sizes& sizes, Output& output)
{
    const bool blockwise = sizes.compressed >= kBlock;
    if (!blockwise && (sizes.compressed == 0 || sizes.uncompressed == 0))
        return;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return;
    InflateStream stream(&zs, inflateEnd);
    unsigned char input[kBlock];
    unsigned char piece[kBlock];
    std::uint64_t written = 0;
    std::uint64_t taken = 0;

    // One input block's worth of output; false once the stream has ended or failed, after
    // which no call could produce anything more.
    auto drain = [&]() -> bool {
        std::size_t produced = 0;
        do {
            zs.next_out = piece;
            zs.avail_out = kBlock;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            produced = kBlock - zs.avail_out;
            if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_DATA_ERROR) {
                if (!WriteOutput(output, piece, produced))
                    return false;
                written += produced;
            }
            output.whole = rc == Z_STREAM_END;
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
