// The folders and files below a scan's output folder, looked up without regard to letter case,
// so that entries whose names differ only in case end up in one folder and one file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class OutputTree {
public:
    // root: the output folder, ending in "/".
    explicit OutputTree(std::string root);

    // Makes the folders one below the other and returns the path of the last, ending in "/".
    // A folder that stands there in any letter case is taken as it is spelt there; one that
    // cannot be made keeps the entry's spelling (a file below it then cannot be created).
    std::string MakeFolders(const std::vector<std::string>& folders);
    // The full path for the file (components "/"-separated, none of them made) below a folder
    // that MakeFolders returned; empty when a file or folder of that name already stands there.
    std::string FilePath(const std::string& folder, const std::string& file);
    // Records a file that was created at a path FilePath gave, and forgets one removed again.
    void AddFile(const std::string& path);
    void RemoveFile(const std::string& path);
    // How many folders MakeFolders has created so far.
    std::uint64_t FoldersMade() const { return m_foldersMade; }

private:
    using Names = std::unordered_map<std::string, std::string>;  // folded name -> name on disk
    Names& Children(const std::string& folder);
    // The existing entry's name, or empty.
    std::string Find(const std::string& folder, const std::string& name);
    static std::pair<std::string, std::string> Split(const std::string& path);

    std::string m_root;
    std::unordered_map<std::string, Names> m_folders;  // by full path ending in "/"
    std::uint64_t m_foldersMade = 0;
};
