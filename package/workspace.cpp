// Work folder and file operations: the per-user work folder of a recovery, deleting trees in it
// without ever following a symbolic link, and the retried move that replaces a destination.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/file_operations.h"
#include "package/work_dir_lock.h"
#include "package/workspace.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kMoveAttempts = 101;
constexpr unsigned kMoveRetryPauseMs = 500;

void SleepFor(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

MoveRetryWait& RetryWait()
{
    static MoveRetryWait wait = SleepFor;
    return wait;
}

// A real folder (not a link) that belongs to this user: the only kind of work folder we use.
bool IsOwnFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// When "tmp45DF" cannot be used (a link, a file, or another user's folder stands there), the
// work folder is a private folder of our own beside it, "tmp45DF-" and six random characters,
// made once and kept for the life of the process so that every caller sees the same folder.
std::string AlternativeWorkDir(const std::string& base)
{
    static std::mutex mutex;
    static std::pair<std::string, std::string> made;  // temporary folder -> folder made there
    std::lock_guard<std::mutex> lock(mutex);
    if (made.first == base && !made.second.empty()) {
        ::mkdir(made.second.c_str(), 0700);  // it may have been deleted with DeleteWorkDir
        if (IsOwnFolder(made.second))
            return made.second + "/";
    }
    std::string pattern = base + kWorkFolderName + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        made = {base, pattern};
    // When no folder can be made the path names nothing, so writing the template fails and
    // the run ends there.
    return pattern + "/";
}

// Whether the whole work folder may be deleted now: never while another process's run holds
// it. When this process holds no lock, `hold` takes one for the deletion, so that no run can
// start in the folder while it is being emptied. A lock file that cannot be had holds no run
// either (every run takes the lock the same way), so the deletion goes on then.
bool MayDeleteWorkDir(WorkDirLock& hold)
{
    if (WorkDirLock::HeldInThisProcess() || hold.TryAcquire())
        return true;
    // Busy may also be a run of this process that took the lock since the first look.
    return !hold.Busy() || WorkDirLock::HeldInThisProcess();
}

void RemoveTree(const std::string& path)
{
    std::vector<FindEntry> entries;
    if (ListFolder(path, entries)) {
        for (const FindEntry& entry : entries) {
            std::string child = path + "/" + entry.name;
            if (entry.isFolder)
                RemoveTree(child);
            else
                ::unlink(child.c_str());
        }
    }
    RemoveFolder(path);
}

}  // namespace

std::string CTarnSlidemendDlgProjApp::GetWorkDir()
{
    // An empty temporary folder leaves "tmp45DF" relative to the current folder.
    std::string base = GetTempPath();
    std::string path = base + kWorkFolderName;
    ::mkdir(path.c_str(), 0700);
    if (IsOwnFolder(path))
        return WithTrailingSlash(path);
    return AlternativeWorkDir(base);
}

// A path with a trailing "/" makes the system resolve a symbolic link standing there, so
// every test and change below is made on the path without it.
void CTarnSlidemendDlgProjApp::DeleteFolderContents(std::string folder)
{
    std::string dir = WithoutTrailingSlashes(folder);
    if (dir.empty())
        return;
    std::vector<FindEntry> entries;
    if (!ListFolder(dir, entries))
        return;
    for (const FindEntry& entry : entries) {
        std::string child = dir + "/" + entry.name;
        if (entry.isFolder) {
            DeleteFolderContents(child);
            RemoveFolder(child);
        } else {
            // Links go as links; a read-only file stays, and so do the folders above it.
            DeleteFile(child);
        }
    }
}

void CTarnSlidemendDlgProjApp::DeleteWorkDir()
{
    WorkDirLock hold;
    if (!MayDeleteWorkDir(hold))
        return;
    std::string dir = WithoutTrailingSlashes(GetWorkDir());
    if (!dir.empty() && PathExists(dir)) {
        DeleteFolderContents(dir);
        RemoveFolder(dir);
    }
}

void CTarnSlidemendDlgProjApp::DeleteFolder(std::string folder)
{
    std::string dir = WithoutTrailingSlashes(folder);
    if (!dir.empty() && PathExists(dir) && !IsFolder(dir)) {
        // A link standing for the folder goes as a link, as the system's folder removal
        // treats one; what it points to is never touched.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            DeleteFile(dir);
        return;
    }
    if (!dir.empty() && PathExists(dir)) {
        DeleteFolderContents(dir);
        RemoveFolder(dir);
    }
}

std::string CTarnSlidemendDlgProjApp::GetFileNameFromPath(std::string path)
{
    // Unlike FileName, a path without any "/" holds no file name here.
    return path.find('/') == std::string::npos ? std::string() : FileName(path);
}

std::string DamagedPackageFolderName(const std::string& fileName)
{
    std::string name = AsciiLower(fileName);
    bool reserved = name.empty() || name == "." || name == ".." || name == AsciiLower(kTemplatePackageName) ||
                    name == AsciiLower(kTemplateFolderName) || name == AsciiLower(kRebuiltPackageName);
    if (!reserved && name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
        reserved = name.find_first_not_of("0123456789") == name.size() - 4;
    return reserved ? "Damaged " + fileName : fileName;
}

bool ShellDelete(std::string path)
{
    std::string target = WithoutTrailingSlashes(path);
    if (target.empty() || !PathExists(target))
        return false;
    if (IsFolder(target))
        RemoveTree(target);
    else
        ::unlink(target.c_str());
    return !PathExists(target);
}

void MoveReplace(std::string source, std::string destination)
{
    std::string from = WithoutTrailingSlashes(source);
    std::string to = WithoutTrailingSlashes(destination);
    if (from.empty() || to.empty() || !PathExists(from))
        return;
    if (PathExists(to)) {
        if (IsFolder(to))
            ShellDelete(to);
        else
            DeleteFile(to);
    }
    for (int attempt = 1; !MoveFile(from, to) && attempt < kMoveAttempts; ++attempt)
        RetryWait()(kMoveRetryPauseMs);
}

MoveRetryWait SetMoveRetryWait(MoveRetryWait wait)
{
    return std::exchange(RetryWait(), wait ? std::move(wait) : MoveRetryWait(SleepFor));
}
