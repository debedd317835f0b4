// A file handle with the contract of the framework's file class: Open reports failure by
// its result, while a failed read, seek or write throws FileException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class FileException : public std::runtime_error {
public:
    enum class Cause { Read, Write, Seek, Length, Close };
    FileException(Cause cause, int error, const std::string& fileName);

    Cause m_cause;
    int m_lOsError;  // errno of the failed call, 0 when there was none (a short write)
    std::string m_strFileName;
};

class File {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,  // create, or truncate an existing file
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // False, with errno telling why, when the file cannot be opened; only regular files are
    // opened (never a folder, a FIFO or a device).
    bool Open(const std::string& path, unsigned flags);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Returns the count read; fewer than asked only at the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    // Writes every byte or throws (a full disk included).
    void Write(const void* buffer, std::size_t count);
    std::uint64_t Seek(std::int64_t offset, SeekPosition from);
    std::uint64_t GetLength() const;
    std::uint64_t GetPosition() const;
    const std::string& GetFilePath() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
