// Test helper for making ZIP bytes: crafted local entries with any header field set by hand,
// raw deflate through zlib, and real archives written by minizip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zip_builder {

// One local entry, laid out byte by byte exactly as its fields say. Nothing is checked:
// sizes, CRC and lengths are whatever the test puts in (see StoredEntry / DeflatedEntry for
// consistent ones).
struct LocalEntry {
    std::uint32_t signature = 0x04034b50;  // "PK\3\4"
    std::uint16_t version = 20;            // version needed to extract
    std::uint16_t flags = 0;
    std::uint16_t method = 0;              // 0 stored, 8 deflated
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0x5A21;        // a fixed date keeps the bytes deterministic
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::optional<std::uint16_t> nameLength;   // unset: name.size()
    std::optional<std::uint16_t> extraLength;  // unset: extra.size()
    std::string name;        // raw 8-bit name bytes
    std::string extra;       // raw extra-field bytes
    std::string data;        // the entry data as it stands in the archive
    std::string descriptor;  // bytes written right after the data (e.g. DataDescriptor(...))

    std::string Header() const;  // the 30 fixed bytes, then name and extra field
    std::string Bytes() const;   // Header() + data + descriptor
};

// CRC-32 of the bytes (zlib).
std::uint32_t Crc32(const std::string& bytes);
// Raw deflate (no zlib header or trailer) of the bytes.
std::string Deflate(const std::string& raw, int level = 6);
// Raw inflate of complete raw-deflate data; throws when it is not a complete stream.
std::string Inflate(const std::string& compressed);

// Consistent entries: correct CRC, sizes and method; the data is the content itself (stored)
// or its raw deflate (deflated).
LocalEntry StoredEntry(std::string name, std::string content);
LocalEntry DeflatedEntry(std::string name, std::string content, int level = 6);

// Data descriptor: optional signature "PK\7\8", CRC, then 32-bit compressed and uncompressed size.
std::string DataDescriptor(std::uint32_t crc, std::uint32_t compressedSize,
                           std::uint32_t uncompressedSize, bool withSignature = true);
// ZIP64 data descriptor: signature, CRC, 64-bit compressed and uncompressed size (24 bytes).
std::string Zip64DataDescriptor(std::uint32_t crc, std::uint64_t compressedSize,
                                std::uint64_t uncompressedSize);
// ZIP64 extended-information extra block (header ID 1): uncompressed then compressed size.
// dataSize overrides the declared size of the block's data (normally 16).
std::string Zip64Extra(std::uint64_t uncompressedSize, std::uint64_t compressedSize,
                       std::optional<std::uint16_t> dataSize = std::nullopt);

// Little-endian pieces for hand-made bytes.
std::string Le16(std::uint16_t value);
std::string Le32(std::uint32_t value);
std::string Le64(std::uint64_t value);

// The entries one after the other, nothing else.
std::string Concat(const std::vector<LocalEntry>& entries);
// The entries followed by a central directory and end record that match their headers, so
// ordinary ZIP readers accept the result when the entries themselves are consistent.
std::string BuildArchive(const std::vector<LocalEntry>& entries);

// A real archive written by minizip.
struct ArchiveFile {
    std::string name;
    std::string bytes;
    bool deflated = true;  // false: stored
    bool zip64 = false;    // ask minizip for ZIP64 headers (version 4.5 with a ZIP64 extra block)
};
// Writes the files in order; throws std::runtime_error on any minizip failure.
void WriteArchive(const std::filesystem::path& path, const std::vector<ArchiveFile>& files);

}  // namespace zip_builder
