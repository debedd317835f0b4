// Writes the ZIP64 end of central directory record and locator that minizip leaves out when
// only the entry count needs them (PKWARE's application note, sections 4.3.14 to 4.3.16).
#include "package/zip64_end_records.h"

#include "scanner/le_reader.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::uint16_t kVersionZip64 = 45;

void Put(std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads or writes every byte at the offset; false on an error or a short transfer.
bool TransferAt(int fd, void* buffer, std::size_t size, std::uint64_t offset, bool write)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = write ? ::pwrite(fd, p, size, static_cast<off_t>(offset))
                          : ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    return TransferAt(fd, buffer, size, offset, false);
}

// The number of entries of the central directory, walked header by header; -1 when it does
// not fill its size exactly with headers.
std::int64_t CountCentralHeaders(int fd, std::uint64_t offset, std::uint64_t size)
{
    std::vector<unsigned char> directory(size);
    if (!ReadAt(fd, directory.data(), directory.size(), offset))
        return -1;
    std::int64_t count = 0;
    LeReader r(directory.data(), directory.size());
    while (r.Left() > 0) {
        const std::size_t at = r.Offset();
        if (r.U32() != kCentralHeaderSignature)
            return -1;
        r.SeekTo(at + 28);
        const std::size_t nameLength = r.U16();
        const std::size_t extraLength = r.U16();
        const std::size_t commentLength = r.U16();
        r.SeekTo(at + kCentralHeaderSize);
        if (!r.Skip(nameLength + extraLength + commentLength))
            return -1;
        ++count;
    }
    return count;
}

bool Complete(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kEndSize))
        return false;
    const std::uint64_t endAt = static_cast<std::uint64_t>(st.st_size) - kEndSize;
    unsigned char end[kEndSize];
    if (!ReadAt(fd, end, sizeof end, endAt))
        return false;
    LeReader fields(end, sizeof end);
    const std::uint32_t signature = fields.U32();
    fields.Skip(6);  // the disk numbers and this disk's entry count
    const std::uint16_t entryCount = fields.U16();
    const std::uint64_t directorySize = fields.U32();
    const std::uint64_t directoryAt = fields.U32();
    const std::uint16_t commentLength = fields.U16();
    if (signature != kEndSignature || commentLength != 0)
        return false;
    if (endAt >= kLocatorSize) {
        unsigned char locator[4];
        if (!ReadAt(fd, locator, sizeof locator, endAt - kLocatorSize))
            return false;
        if (LeReader(locator, sizeof locator).U32() == kZip64LocatorSignature)
            return true;  // minizip wrote them itself (an offset past 4 GiB)
    }
    // Without ZIP64 records minizip's directory starts below 4 GiB and ends at the end record.
    if (directoryAt + directorySize != endAt)
        return false;
    if (entryCount != 0xFFFF)
        return true;
    const std::int64_t entries = CountCentralHeaders(fd, directoryAt, directorySize);
    if (entries < 0xFFFF)
        return false;

    std::vector<unsigned char> tail;
    Put(tail, kZip64EndSignature, 4);
    Put(tail, kZip64EndSize - 12, 8);  // the record's size after this field
    Put(tail, kVersionZip64, 2);       // version made by
    Put(tail, kVersionZip64, 2);       // version needed to extract
    Put(tail, 0, 4);                   // this disk
    Put(tail, 0, 4);                   // the disk where the directory starts
    Put(tail, static_cast<std::uint64_t>(entries), 8);
    Put(tail, static_cast<std::uint64_t>(entries), 8);
    Put(tail, directorySize, 8);
    Put(tail, directoryAt, 8);
    Put(tail, kZip64LocatorSignature, 4);
    Put(tail, 0, 4);                   // the disk of the ZIP64 end record
    Put(tail, endAt, 8);               // where it starts: where the end record stood
    Put(tail, 1, 4);                   // disks in all
    // The end record again, its entry counts saying "see the ZIP64 record".
    tail.insert(tail.end(), end, end + kEndSize);
    const std::size_t countsAt = tail.size() - kEndSize + 8;
    for (std::size_t i = 0; i < 4; ++i)
        tail[countsAt + i] = 0xFF;
    return TransferAt(fd, tail.data(), tail.size(), endAt, true);
}

}  // namespace

bool CompleteZip64EndRecords(const std::string& archivePath)
{
    int fd = ::open(archivePath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = false;
    try {
        ok = Complete(fd);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ::close(fd) == 0 && ok;
}
