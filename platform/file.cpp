// POSIX implementation of File.
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The message names only the file; the cause and the errno stay in the fields for callers to
// inspect.
FileException::FileException(Cause cause, int error, const std::string& fileName)
    : std::runtime_error("file error on " + fileName), m_cause(cause), m_lOsError(error),
      m_strFileName(fileName)
{
}

// Errors from close are not reported here; a failed close in the destructor goes unnoticed.
File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool File::Open(const std::string& path, unsigned flags)
{
    // Closing first makes a reopen release the old descriptor even when the new open fails.
    Close();
    // Non-blocking only for the open itself: a FIFO at the path must not hang the caller.
    int oflags = O_CLOEXEC | O_NONBLOCK;
    // When both write flags are set, read-write takes precedence.
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    // O_NOFOLLOW makes creating over a symbolic link fail instead of truncating the file it points
    // at; opens without modeCreate still follow links.
    if (flags & modeCreate)
        oflags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.c_str(), oflags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    // A folder can be opened for reading, so the kind of file is checked after the open: a folder
    // gives EISDIR, a FIFO or device gives EINVAL.
    if (!known || !S_ISREG(st.st_mode)) {
        // errno tells why: the failed fstat's own reason, or the kind of file that stands there.
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // errno is set after close, since close may itself change errno.
        errno = error;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_path = path;
    return true;
}

void File::Close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

std::size_t File::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Short reads are repeated until the count is met; a read of 0 bytes is the end of the file.
    while (done < count) {
        ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes read before the error stay in the buffer, but their count is lost with the
            // throw.
            throw FileException(FileException::Cause::Read, errno, m_path);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void File::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileException(FileException::Cause::Write, errno, m_path);
        }
        // A write that takes nothing throws with error 0, as the header describes for a short
        // write.
        if (n == 0)
            throw FileException(FileException::Cause::Write, 0, m_path);
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t File::Seek(std::int64_t offset, SeekPosition from)
{
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0)
        throw FileException(FileException::Cause::Seek, errno, m_path);
    return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::GetLength() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw FileException(FileException::Cause::Length, errno, m_path);
    return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t File::GetPosition() const
{
    // Seeking 0 from the current position reads the offset without moving it.
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        throw FileException(FileException::Cause::Seek, errno, m_path);
    return static_cast<std::uint64_t>(pos);
}
