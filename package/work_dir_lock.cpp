// The work folder's lock: an exclusive flock on a private lock file in the user's temporary
// folder, held for the life of a run and dropped by the system with the process.
#include "package/work_dir_lock.h"

#include "package/workspace.h"
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Locks this process holds. Raised only once the lock is had and lowered before it is let go,
// so that a count above zero always means that no other process holds the lock.
std::atomic<int> g_heldInProcess{0};

}  // namespace

WorkDirLock::~WorkDirLock()
{
    Release();
}

std::string WorkDirLock::LockFilePath()
{
    // An empty temporary folder leaves the lock file relative to the current folder, beside
    // the work folder GetWorkDir uses then.
    return GetTempPath() + kWorkFolderName + ".lock";
}

bool WorkDirLock::HeldInThisProcess()
{
    return g_heldInProcess.load() > 0;
}

bool WorkDirLock::TryAcquire()
{
    if (m_fd >= 0)
        return true;
    m_busy = false;
    m_error = 0;
    // Close-on-exec, so that no program a run starts (LibreOffice) keeps the lock after us.
    const std::string path = LockFilePath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_error = EPERM;
        ::close(fd);
        return false;
    }
    if (!TryLockExclusive(fd)) {
        m_busy = errno == EWOULDBLOCK;
        m_error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    g_heldInProcess.fetch_add(1);
    return true;
}

void WorkDirLock::Release()
{
    if (m_fd < 0)
        return;
    // The lock file stays: removing it would let a run that opened it just before lock a
    // file that no longer has a name while a third run locks a new one.
    g_heldInProcess.fetch_sub(1);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
