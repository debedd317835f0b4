// The output folder's entries by case-folded name, read from disk once per folder and kept up
// to date as the scan makes folders and files, so that a lookup costs no system call.
#include "scanner/output_tree.h"

#include "platform/file_system.h"
#include "platform/name_case.h"

OutputTree::OutputTree(std::string root) : m_root(std::move(root)) {}

// The first request for a folder lists it from disk. Every later request returns the cached names,
// even when the listing failed and left them empty. Keys are full paths ending in "/".
OutputTree::Names& OutputTree::Children(const std::string& folder)
{
    auto it = m_folders.find(folder);
    if (it != m_folders.end())
        return it->second;
    Names& names = m_folders[folder];
    std::vector<FindEntry> entries;
    if (ListFolder(folder, entries))
        for (const FindEntry& e : entries)
            names.emplace(FoldCase(e.name), e.name);  // name order: the first spelling wins
    return names;
}

std::string OutputTree::Find(const std::string& folder, const std::string& name)
{
    const Names& names = Children(folder);
    auto it = names.find(FoldCase(name));
    return it == names.end() ? std::string() : it->second;
}

std::string OutputTree::MakeFolders(const std::vector<std::string>& folders)
{
    std::string path = m_root;
    for (const std::string& folder : folders) {
        // Example: with root "out/", folders {"A", "b"} and "a" on disk, Find returns "a". path
        // becomes "out/a/", and "b" is then made there.
        const std::string existing = Find(path, folder);
        if (!existing.empty()) {
            path += existing + "/";
            continue;
        }
        const bool made = CreateFolder(path + folder);
        // A folder that could not be made is left unrecorded. A later lookup below it lists it
        // from disk, which gives no names if it is absent.
        if (made) {
            ++m_foldersMade;
            Children(path).emplace(FoldCase(folder), folder);
            m_folders.emplace(path + folder + "/", Names());  // new, so empty
        }
        path += folder + "/";
    }
    return path;
}

std::string OutputTree::FilePath(const std::string& folder, const std::string& file)
{
    std::string path = folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = file.find('/', start);
        const std::string part = file.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Middle parts take an existing spelling but are never made. The last part must be absent
        // in every letter case: with "sub" present, "Sub/f.txt" gives "…/sub/f.txt".
        const std::string existing = Find(path, part);
        if (slash == std::string::npos)
            return existing.empty() ? path + part : std::string();
        path += (existing.empty() ? part : existing) + "/";
        start = slash + 1;
    }
}

std::pair<std::string, std::string> OutputTree::Split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // With no slash, rfind gives npos and npos + 1 wraps to 0. The folder is then empty and the
    // name is the whole path.
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

void OutputTree::AddFile(const std::string& path)
{
    const auto [folder, name] = Split(path);
    // emplace keeps an entry already recorded under the same folded name.
    Children(folder).emplace(FoldCase(name), name);
}

void OutputTree::RemoveFile(const std::string& path)
{
    const auto [folder, name] = Split(path);
    Children(folder).erase(FoldCase(name));
}
