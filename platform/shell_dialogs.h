// The file dialog and the folder browser of the program. As with the message box, who
// presents them is set once (the wizard's Qt dialogs, a test's answerer); without a presenter
// both answer as cancelled. Callable from any thread: the caller waits for the answer.
#pragma once

#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

struct FileDialogRequest {
    HWND owner = nullptr;
    std::string title;           // empty: the dialog's own
    // "description|patterns" pairs ending in "||", e.g. "PowerPoint Files (*.pptx)|*.pptx||"
    std::string filter;
    bool multiSelect = false;
};

struct FolderBrowseRequest {
    HWND owner = nullptr;
    std::string title;           // the browser's instruction text
};

// Chosen files as absolute paths; empty when cancelled.
using FileDialogPresenter = std::function<std::vector<std::string>(const FileDialogRequest&)>;
// The chosen folder as an absolute path; empty when cancelled.
using FolderBrowsePresenter = std::function<std::string(const FolderBrowseRequest&)>;

FileDialogPresenter SetFileDialogPresenter(FileDialogPresenter presenter);
FolderBrowsePresenter SetFolderBrowsePresenter(FolderBrowsePresenter presenter);

std::vector<std::string> ShowOpenFileDialog(const FileDialogRequest& request);
std::string BrowseForFolder(const FolderBrowseRequest& request);
