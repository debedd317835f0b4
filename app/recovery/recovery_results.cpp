// The results folder of a recovery: a private folder under the user's temporary folder, outside
// the work folder, removed with its owner, when the program ends, or after a kill at the next start.
#include "app/recovery/recovery_results.h"

#include "package/file_operations.h"
#include "platform/file_system.h"
#include "platform/owned_folder.h"
#include "platform/path_text.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace {

constexpr char kResultsFolderPrefix[] = "deckmender-results-";

// Folders of every live results object, removed at exit for the objects nobody deleted. Never
// destroyed itself, so an owner that goes during static destruction still finds it.
class LiveFolders {
public:
    static LiveFolders& Instance()
    {
        static LiveFolders* folders = [] {
            auto* made = new LiveFolders;
            std::atexit([] { Instance().RemoveAll(); });
            return made;
        }();
        return *folders;
    }
    void Add(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.insert(folder);
    }
    void Remove(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.erase(folder);
    }

private:
    void RemoveAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& folder : m_folders)
            ShellDelete(folder);
        m_folders.clear();
    }

    std::mutex m_mutex;
    std::set<std::string> m_folders;
};

}  // namespace

RecoveryResults::~RecoveryResults()
{
    Clear();
}

void RecoveryResults::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_folder.empty()) {
        ShellDelete(m_folder);
        LiveFolders::Instance().Remove(m_folder);
    }
    // Closed only once the folder is gone, so that no other process removes it meanwhile.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    m_folder.clear();
    m_package.clear();
    m_images.clear();
}

bool RecoveryResults::MakeFolder()
{
    if (!m_folder.empty() && IsFolder(m_folder))
        return true;
    const std::string temp = GetTempPath();
    if (temp.empty())
        return false;
    if (m_lockFd >= 0) {
        LiveFolders::Instance().Remove(m_folder);
        ::close(m_lockFd);
    }
    m_folder = MakeOwnedFolder(temp, kResultsFolderPrefix, &m_lockFd);
    // Folders of a program that was killed (each holds a copy of a repaired deck) go at the next
    // start of one; a folder whose owner still runs keeps its lock and stays.
    RemoveAbandonedFolders(temp, kResultsFolderPrefix);
    if (m_folder.empty())
        return false;
    LiveFolders::Instance().Add(m_folder);
    return true;
}

// The work folder and the results folder share the temporary folder, so a rename nearly always
// does; a copy serves where it does not.
bool RecoveryResults::Keep(const std::string& from, const std::string& to)
{
    if (MoveFile(from, to))
        return true;
    std::error_code ec;
    std::filesystem::copy_file(from, to, ec);
    return !ec;
}

bool RecoveryResults::KeepImages(const std::vector<std::string>& paths, std::vector<std::string>* keptPaths)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (keptPaths)
        keptPaths->assign(paths.size(), std::string());
    if (paths.empty())
        return true;
    if (!MakeFolder())
        return false;
    bool all = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // Numbered, because two folders of a package may hold images of the same name.
        const std::string kept = m_folder + "/image" + std::to_string(m_images.size()) + "-" + FileName(path);
        if (Keep(path, kept)) {
            m_images.push_back(Image{kept, FileName(path)});
            if (keptPaths)
                (*keptPaths)[i] = kept;
        } else {
            all = false;
        }
    }
    return all;
}

bool RecoveryResults::KeepPackage(const std::string& rebuiltPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!PathExists(rebuiltPath) || !MakeFolder())
        return false;
    const std::string kept = m_folder + "/" + FileName(rebuiltPath);
    if (!Keep(rebuiltPath, kept))
        return false;
    m_package = kept;
    return true;
}

std::string RecoveryResults::Package() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_package;
}

std::vector<RecoveryResults::Image> RecoveryResults::Images() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_images;
}

std::string RecoveryResults::Folder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}
