// Render folders are owned folders of their own name, so that a renderer never takes another
// kind of private folder for one of its own.
#include "automation/render_folder.h"

#include "platform/owned_folder.h"

namespace {

constexpr char kRenderPrefix[] = "deckmender-render-";

}  // namespace

std::string MakeRenderFolder(const std::string& workRoot, int* lockFd)
{
    const std::string folder = MakeOwnedFolder(workRoot, kRenderPrefix, lockFd);
    return folder.empty() ? folder : folder + "/";
}

void RemoveAbandonedRenderFolders(const std::string& workRoot)
{
    RemoveAbandonedFolders(workRoot, kRenderPrefix);
}
