// Render folders with an owner: an exclusive flock on the folder itself, taken before the
// folder gets the name under which other processes look for abandoned ones.
#include "automation/render_folder.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kRenderPrefix[] = "deckmender-render-";
// A folder is made under this name and renamed once it is locked, so that no other process
// ever sees an unlocked render folder that is in fact still being set up.
constexpr char kStartingPrefix[] = "deckmender-starting-";

bool Lock(int fd)
{
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

}  // namespace

std::string MakeRenderFolder(const std::string& workRoot, int* lockFd)
{
    *lockFd = -1;
    std::string pattern = workRoot + kStartingPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::string();
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const std::string folder = workRoot + kRenderPrefix + pattern.substr(pattern.size() - 6);
    if (fd < 0 || !Lock(fd) || !MoveFile(pattern, folder)) {
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.c_str());
        return std::string();
    }
    *lockFd = fd;
    return folder + "/";
}

void RemoveAbandonedRenderFolders(const std::string& workRoot)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(workRoot.empty() ? "." : workRoot, entries))
        return;
    for (const FindEntry& entry : entries) {
        if (!entry.isFolder || entry.name.rfind(kRenderPrefix, 0) != 0)
            continue;
        const std::string folder = workRoot + entry.name;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Removed while its lock is held here, so no other process removes it at the same time.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && Lock(fd)) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
        ::close(fd);
    }
}
