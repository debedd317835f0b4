// POSIX implementation of the file-system functions.
#include "platform/file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool CreateFolder(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path)
{
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

namespace {

int RenameNoReplace(const char* source, const char* destination)
{
    return ::renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE);
}

std::atomic<RenameNoReplaceCall> g_renameNoReplace{&RenameNoReplace};

}  // namespace

bool MoveFile(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty() || PathExists(destination))
        return false;
    if (g_renameNoReplace.load()(source.c_str(), destination.c_str()) == 0)
        return true;
    // NFS, SMB and many FUSE file systems refuse the no-replace flag (EINVAL), old kernels the
    // call (ENOSYS). A file can still move without replacing anything: a hard link fails when
    // the name exists, whoever made it a moment ago. That matters for Save, whose destination
    // is a folder other people and programs write to.
    if ((errno != EINVAL && errno != ENOSYS) || PathExists(destination))
        return false;
    struct stat st {};
    if (::lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (::link(source.c_str(), destination.c_str()) == 0) {
            ::unlink(source.c_str());
            return true;
        }
        if (errno == EEXIST)
            return false;
    }
    // Folders, and file systems without hard links: a plain rename after the test above. Such
    // moves stay inside the private work folder or go to a name just found free.
    return ::rename(source.c_str(), destination.c_str()) == 0;
}

RenameNoReplaceCall SetRenameNoReplaceCall(RenameNoReplaceCall call)
{
    return g_renameNoReplace.exchange(call != nullptr ? call : &RenameNoReplace);
}

bool TryLockExclusive(int fd)
{
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

bool ListFolder(const std::string& folder, std::vector<FindEntry>& entries)
{
    entries.clear();
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        FindEntry entry;
        entry.name = name;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isFolder = S_ISDIR(st.st_mode);
            entry.isSymlink = S_ISLNK(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    // The directory's own order depends on its hashing and history: name order makes every
    // walk (the rebuilt package, the image list) the same on every machine and every run.
    std::sort(entries.begin(), entries.end(),
              [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
    return true;
}

namespace {

bool IsOwnPrivateFolder(const std::string& path, bool requirePrivate)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return !requirePrivate || (st.st_mode & 0077) == 0;
}

}  // namespace

std::string GetTempPath()
{
    if (const char* env = std::getenv("TMPDIR"); env != nullptr && *env == '/') {
        std::string dir = env;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsOwnPrivateFolder(dir, false))
            return dir + "/";
    }
    std::string dir = "/tmp/deckmender-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!IsOwnPrivateFolder(dir, true))
        return {};
    return dir + "/";
}

std::string GetModuleFileName()
{
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}
