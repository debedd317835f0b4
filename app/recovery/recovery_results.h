// What a recovery run leaves for Save: the rebuilt package and the recovered image files, moved
// out of the work folder into a private folder that lives as long as its owner (or the program),
// locked by its process so that the next start removes it when that process was killed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class RecoveryResults {
public:
    struct Image {
        std::string path;  // where it is kept
        std::string name;  // its own file name in the rebuilt package
    };

    RecoveryResults() = default;
    ~RecoveryResults();
    RecoveryResults(const RecoveryResults&) = delete;
    RecoveryResults& operator=(const RecoveryResults&) = delete;

    // Forgets and removes everything kept, the folder included.
    void Clear();
    // Moves the files into the results folder (made on first use), in their order. False when
    // one of them could not be kept. keptPaths, when given, gets where each file now is, in the
    // order of paths (empty for one that could not be kept).
    bool KeepImages(const std::vector<std::string>& paths, std::vector<std::string>* keptPaths = nullptr);
    // Moves the rebuilt package into the results folder. False when it could not be kept.
    bool KeepPackage(const std::string& rebuiltPath);

    std::string Package() const;        // empty when no package is kept
    std::vector<Image> Images() const;
    std::string Folder() const;         // empty until something was kept

private:
    bool MakeFolder();
    bool Keep(const std::string& from, const std::string& to);

    mutable std::mutex m_mutex;
    std::string m_folder;
    int m_lockFd = -1;  // holds the folder's lock while it is ours
    std::string m_package;
    std::vector<Image> m_images;
};
