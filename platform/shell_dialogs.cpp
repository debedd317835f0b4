// The presenter switches of the file dialog and the folder browser.
#include "platform/shell_dialogs.h"

#include <mutex>

namespace {

// This one mutex guards both presenter slots.
std::mutex g_mutex;
FileDialogPresenter g_fileDialog;
FolderBrowsePresenter g_folderBrowse;

}  // namespace

FileDialogPresenter SetFileDialogPresenter(FileDialogPresenter presenter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The swap hands back the presenter that was in place, so a caller such as a test can put it
    // back afterwards.
    std::swap(g_fileDialog, presenter);
    return presenter;
}

FolderBrowsePresenter SetFolderBrowsePresenter(FolderBrowsePresenter presenter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_folderBrowse, presenter);
    return presenter;
}

std::vector<std::string> ShowOpenFileDialog(const FileDialogRequest& request)
{
    FileDialogPresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The presenter is copied under the lock and called after it is released. A dialog that
        // waits on the UI thread then holds no lock, and a Set meanwhile does not touch a call
        // already running.
        presenter = g_fileDialog;
    }
    // With no presenter the dialog answers as cancelled: an empty list.
    return presenter ? presenter(request) : std::vector<std::string>{};
}

std::string BrowseForFolder(const FolderBrowseRequest& request)
{
    FolderBrowsePresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        presenter = g_folderBrowse;
    }
    return presenter ? presenter(request) : std::string{};
}
