// Image collection: lists every image file of the rebuilt tree, depth first, so that the
// recovery run can show the recovered pictures.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

#include <exception>
#include <vector>

namespace {

bool IsImageExtension(const std::string& extension)
{
    static const char* const kExtensions[] = {"jpg", "bmp", "png", "gif", "emf", "jpeg", "wmf"};
    // Only A to Z fold to lower case; nothing else is treated as a letter.
    const std::string lower = AsciiLower(extension);
    for (const char* candidate : kExtensions)
        if (lower == candidate)
            return true;
    return false;
}

}  // namespace

int CTarnSlidemendDlgProjApp::CollectImageFiles(std::string folder)
{
    try {
        const std::string base = WithoutTrailingSlashes(folder);
        std::vector<FindEntry> entries;
        if (!ListFolder(base, entries))
            return 1;
        for (const FindEntry& e : entries) {
            if (m_bRunning.load() == 0)
                break;
            // The tree holds what the scanner extracted: links never belong to a package.
            if (e.isSymlink)
                continue;
            const std::string path = base + "/" + e.name;
            if (e.isFolder) {
                CollectImageFiles(path);
                continue;
            }
            std::size_t dot = e.name.rfind('.');
            if (dot == std::string::npos)
                continue;
            if (IsImageExtension(e.name.substr(dot + 1)))
                m_arrImagePaths.push_back(path);
        }
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
