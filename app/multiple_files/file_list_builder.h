// The multiple-files page's list work without its window: the duplicate test, the file count
// display, the removals, the folder search and the add and search workers with their states.
#pragma once

#include "app/page_worker.h"
#include "platform/controls.h"
#include "platform/file_list.h"
#include "platform/window.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The page's controls that the list work drives; every one must be set.
struct FileListControls {
    HWND page = nullptr;             // owner of the notices and of the dialogs
    FileList* list = nullptr;        // 1021
    Control* next = nullptr;         // 1008
    Control* stop = nullptr;         // 1033
    Control* back = nullptr;         // 1010
    Control* home = nullptr;         // 1016
    Control* close = nullptr;        // 2
    Control* closeImage = nullptr;   // 1007
    Control* statusText = nullptr;   // 1032
    Control* currentFile = nullptr;  // 1015
    Control* countLabel = nullptr;   // 1028
    Control* countText = nullptr;    // 1029
    ProgressBar* progress = nullptr; // 1027
};

inline constexpr char kSearchFolderTitle[] = "Select folder to search file(s)";
inline constexpr char kPptxFilter[] = "All PPTX files (*.pptx)|*.pptx;|All files (*.*)|*.*||";

class FileListBuilder {
public:
    explicit FileListBuilder(const FileListControls& controls);
    FileListBuilder(const FileListBuilder&) = delete;
    FileListBuilder& operator=(const FileListBuilder&) = delete;

    // 1 when no entry equals the path, 0 otherwise.
    int IsNotInList(const std::string& path);
    // Appends the files under the folder whose extension is `extension` (any case) to
    // m_arrFoundFiles, depth first; returns m_nFoundFiles.
    int FindPptxFiles(std::string folder, std::string extension);
    // The count label and text show the number of entries, or hide when there are none.
    void ShowFileCount();

    // Remove files after the running-flag guard: the notices of an empty list or of no
    // selection, else the selected entries go, top first.
    void RemoveSelectedFiles();
    // Remove All after the running-flag guard.
    void RemoveAllFiles();

    // Start a worker on a thread of its own. False (nothing started) while the last worker has
    // not made its last call yet, even when a stop has already cleared the running flag.
    bool StartAddFiles();
    bool StartSearchFiles();
    // True once the last worker started has returned (also when none was started).
    bool WorkerDone() const { return m_worker.Done(); }
    // What the page's list handlers refuse on: the running flag, or a worker that has not made
    // its last call on the page yet (a stopped one, or one whose dialog is still open).
    bool Busy() const;
    // Waits for the last worker.
    void JoinWorker() { m_worker.Wait(); }

    static unsigned AddFilesThread(FileListBuilder* page);
    static unsigned SearchFilesThread(FileListBuilder* page);

    std::vector<std::string> m_arrFoundFiles;  // the folder search's results, in the order found
    int m_nFoundFiles = 0;                     // never reset

private:
    enum class Step { Next, Stop };
    Step AddListedFile(const std::string& path, int position, const std::string& missingText, int& silenced);
    void EnterBusyState();
    void EnterIdleState();
    int FindPptxFilesOnce(const std::string& folder, const std::string& extension,
                          std::set<std::pair<std::uint64_t, std::uint64_t>>& walked);

    FileListControls m_c;
    PageWorker m_worker;
};
