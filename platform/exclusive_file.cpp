// Linux implementation of ExclusiveFile: O_CREAT | O_EXCL | O_NOFOLLOW for named files,
// O_TMPFILE (or mkostemp where the file system has no unnamed files) for temporary ones, and
// a link that never replaces for putting a finished file in place.
#include "platform/exclusive_file.h"

#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

int LinkUnnamed(int fd, const char* destination)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination, AT_SYMLINK_FOLLOW);
}

std::atomic<LinkUnnamedCall> g_linkUnnamed{&LinkUnnamed};

}  // namespace

LinkUnnamedCall SetLinkUnnamedCall(LinkUnnamedCall call)
{
    return g_linkUnnamed.exchange(call != nullptr ? call : &LinkUnnamed);
}

ExclusiveFile::~ExclusiveFile()
{
    Discard();
}

bool ExclusiveFile::Fail()
{
    m_error = errno != 0 ? errno : EIO;
    return false;
}

void ExclusiveFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_kept && !m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
    m_temporary = false;
    m_synced = false;
    m_kept = false;
}

bool ExclusiveFile::Create(const std::string& path, mode_t mode)
{
    Discard();
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail();
    m_fd = fd;
    m_path = path;
    return true;
}

bool ExclusiveFile::CreateTemporaryBeside(const std::string& target, mode_t mode)
{
    Discard();
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    int fd;
    do {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        std::string pattern = folder + "." + name + ".XXXXXX";
        // mkostemp creates with O_EXCL, which never follows a link standing at the name.
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return Fail();
        m_path = pattern;
    }
    m_fd = fd;
    m_temporary = true;
    if (::fchmod(fd, mode & ~CurrentUmask()) != 0) {
        Fail();
        Discard();
        return false;
    }
    return true;
}

bool ExclusiveFile::Write(const void* data, std::size_t size)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return Fail();
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ExclusiveFile::CopyFrom(const std::string& source)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail();
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = Fail();
            break;
        }
        if (n == 0 || !(ok = Write(buffer.data(), static_cast<std::size_t>(n))))
            break;
    }
    ::close(in);
    return ok;
}

bool ExclusiveFile::Finish()
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    // A full disk may show only when the data is written back: fsync and close both report it.
    const bool synced = ::fsync(m_fd) == 0 || Fail();
    const bool closed = ::close(m_fd) == 0 || Fail();
    m_fd = -1;
    if (!synced || !closed)
        return false;
    m_kept = true;
    return true;
}

bool ExclusiveFile::LinkTo(const std::string& target)
{
    if (m_fd < 0 || !m_temporary) {
        m_error = EBADF;
        return false;
    }
    // A full disk may show only when the data is written back.
    if (!m_synced) {
        if (::fsync(m_fd) != 0)
            return Fail();
        m_synced = true;
    }
    if (m_path.empty()) {
        // An unnamed file gets its first name here; a link never replaces what stands there.
        if (g_linkUnnamed.load()(m_fd, target.c_str()) != 0)
            return Fail();
    } else if (!MoveFile(m_path, target)) {
        // MoveFile refuses a taken name before it tries anything.
        if (PathExists(target))
            errno = EEXIST;
        return Fail();
    }
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    m_path = target;
    m_kept = true;
    if (!closed)
        return Fail();
    return true;
}
