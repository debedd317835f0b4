// Owned folders: an exclusive flock on the folder itself, taken before the folder gets the name
// under which other processes look for abandoned ones.
#include "platform/owned_folder.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder is made under this name and renamed once it is locked, so that no other process
// ever sees an unlocked owned folder that is in fact still being set up.
constexpr char kStartingPrefix[] = "deckmender-starting-";
constexpr std::size_t kRandomLength = 6;

bool IsOwnedFolderName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

std::string MakeOwnedFolder(const std::string& root, const std::string& prefix, int* lockFd)
{
    *lockFd = -1;
    std::string pattern = root + kStartingPrefix + std::string(kRandomLength, 'X');
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::string();
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const std::string folder = root + prefix + pattern.substr(pattern.size() - kRandomLength);
    if (fd < 0 || !TryLockExclusive(fd) || !MoveFile(pattern, folder)) {
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.c_str());
        return std::string();
    }
    *lockFd = fd;
    return folder;
}

void RemoveAbandonedFolders(const std::string& root, const std::string& prefix)
{
    std::vector<FindEntry> entries;
    if (!ListFolder(root.empty() ? "." : root, entries))
        return;
    for (const FindEntry& entry : entries) {
        if (!entry.isFolder || !IsOwnedFolderName(entry.name, prefix))
            continue;
        const std::string folder = root + entry.name;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Removed while its lock is held here, so no other process removes it at the same time.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && TryLockExclusive(fd)) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
        ::close(fd);
    }
}
