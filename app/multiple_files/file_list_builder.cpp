// The multiple-files page's list work: duplicates, counts, removals, the folder search and
// the two workers that fill the list from a file dialog or a folder.
#include "app/multiple_files/file_list_builder.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "platform/shell_dialogs.h"

#include <QString>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The identity of a folder, its link resolved; false when it cannot be had.
bool FolderIdentity(const std::string& path, std::pair<std::uint64_t, std::uint64_t>& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool Running()
{
    return AfxGetApp()->m_bRunning.load() != 0;
}

}  // namespace

FileListBuilder::FileListBuilder(const FileListControls& controls)
    : m_c(controls)
{
}

bool FileListBuilder::Busy() const
{
    return Running() || !WorkerDone();
}

// Paths compare byte for byte: names that differ only in letter case are two files here. The
// texts come over from the UI thread in one call rather than one call each: a search that
// lists a thousand decks makes a million comparisons.
int FileListBuilder::IsNotInList(const std::string& path)
{
    for (const std::string& listed : m_c.list->GetColumnTexts(0))
        if (listed == path)
            return 0;
    return 1;
}

void FileListBuilder::ShowFileCount()
{
    const int n = m_c.list->GetItemCount();
    m_c.countLabel->ShowWindow(n > 0);
    m_c.countText->ShowWindow(n > 0);
    m_c.countText->SetWindowText(n > 0 ? std::to_string(n) : std::string());
}

void FileListBuilder::RemoveSelectedFiles()
{
    if (m_c.list->GetItemCount() == 0) {
        MessageBox(m_c.page, "No file(s) is present in the list to remove.", MB_ICONINFORMATION);
        return;
    }
    if (m_c.list->GetNextSelectedItem(-1) < 0) {
        MessageBox(m_c.page, "No file(s) selected to remove.", MB_ICONINFORMATION);
        return;
    }
    for (int i = m_c.list->GetNextSelectedItem(-1); i >= 0; i = m_c.list->GetNextSelectedItem(-1))
        m_c.list->DeleteItem(i);
    ShowFileCount();
}

void FileListBuilder::RemoveAllFiles()
{
    if (m_c.list->GetItemCount() < 1) {
        MessageBox(m_c.page, "No file is present in the list to remove", MB_ICONINFORMATION);
        return;
    }
    m_c.list->DeleteAllItems();
    m_arrFoundFiles.clear();
    ShowFileCount();
}

int FileListBuilder::FindPptxFiles(std::string folder, std::string extension)
{
    std::set<std::pair<std::uint64_t, std::uint64_t>> walked;
    return FindPptxFilesOnce(folder, extension, walked);
}

// Each real folder is walked once, however many links lead to it, so a cycle of links ends.
int FileListBuilder::FindPptxFilesOnce(const std::string& folder, const std::string& extension,
                                       std::set<std::pair<std::uint64_t, std::uint64_t>>& walked)
{
    std::pair<std::uint64_t, std::uint64_t> id;
    if (!FolderIdentity(folder, id) || !walked.insert(id).second)
        return m_nFoundFiles;
    // The listing refuses links, so a linked folder is listed at its real place; the paths
    // found keep the way the walk came.
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    std::vector<FindEntry> entries;
    if (ec || !ListFolder(real.string(), entries))
        return m_nFoundFiles;
    for (const FindEntry& entry : entries) {
        if (!Running())
            break;
        const std::string path = Joined(folder, entry.name);
        std::pair<std::uint64_t, std::uint64_t> unused;
        if (entry.isFolder || (entry.isSymlink && FolderIdentity(path, unused))) {
            FindPptxFilesOnce(path, extension, walked);
            continue;
        }
        const std::size_t dot = entry.name.rfind('.');
        if (dot != std::string::npos && SameIgnoringCase(entry.name.substr(dot + 1), extension)) {
            m_arrFoundFiles.push_back(path);
            ++m_nFoundFiles;
        }
    }
    return m_nFoundFiles;
}

FileListBuilder::Step FileListBuilder::AddListedFile(const std::string& path, int position,
                                                     const std::string& missingText, int& silenced)
{
    const int n = m_c.list->GetItemCount();
    if (IsNotInList(path) == 1) {
        if (!Running())
            return Step::Stop;
        if (::access(path.c_str(), F_OK) != 0) {
            MessageBox(m_c.page, missingText, MB_ICONINFORMATION);
            return Step::Next;
        }
        m_c.list->InsertItem(n, path, 0);
        m_c.progress->SetPos(position);
        m_c.currentFile->SetWindowText(path);
        if (n > 0)
            m_c.list->EnsureVisible(n - 1, false);
    } else if (silenced == 0) {
        int checked = 0;
        if (MessageBoxDoNotShowAgain(path + "already exist in the list.", &checked) == IDOK && checked == IDOK)
            silenced = 1;
    }
    return Step::Next;
}

void FileListBuilder::EnterBusyState()
{
    AfxGetApp()->m_bRunning.store(1);
    m_c.stop->ShowWindow(true);
    m_c.next->EnableWindow(false);
    m_c.statusText->ShowWindow(true);
    m_c.currentFile->ShowWindow(true);
    m_c.progress->ShowWindow(true);
    m_c.countLabel->ShowWindow(false);
    m_c.countText->ShowWindow(false);
    for (Control* c : {m_c.back, m_c.home, m_c.close, m_c.closeImage})
        c->EnableWindow(false);
}

// Back, Home and Close come back, and the flag falls, only after the last call on the page:
// from then on the page may be destroyed and a new worker started.
void FileListBuilder::EnterIdleState()
{
    m_c.stop->ShowWindow(false);
    m_c.next->EnableWindow(true);
    m_c.statusText->ShowWindow(false);
    m_c.currentFile->ShowWindow(false);
    m_c.progress->ShowWindow(false);
    ShowFileCount();
    for (Control* c : {m_c.back, m_c.home, m_c.close, m_c.closeImage})
        c->EnableWindow(true);
    AfxGetApp()->m_bRunning.store(0);
}

unsigned FileListBuilder::AddFilesThread(FileListBuilder* page)
{
    FileDialogRequest request;
    request.owner = page->m_c.page;
    request.filter = kPptxFilter;
    request.multiSelect = true;
    int silenced = 0;
    const std::vector<std::string> selection = ShowOpenFileDialog(request);
    if (!selection.empty()) {
        page->EnterBusyState();
        const int count = static_cast<int>(selection.size());
        page->m_c.progress->SetRange32(0, count);
        page->m_c.progress->SetPos(0);
        for (int i = 0; i < count; ++i)
            if (page->AddListedFile(selection[static_cast<std::size_t>(i)], i + 1, "Selected file is not valid.",
                                    silenced) == Step::Stop)
                break;
        page->m_c.progress->SetPos(count);
    }
    // A cancelled dialog ends the same way: the flag falls and the buttons come back.
    page->EnterIdleState();
    return 1;
}

unsigned FileListBuilder::SearchFilesThread(FileListBuilder* page)
{
    FolderBrowseRequest request;
    request.owner = page->m_c.page;
    request.title = kSearchFolderTitle;
    const std::string folder = Trimmed(BrowseForFolder(request));
    std::pair<std::uint64_t, std::uint64_t> id;
    if (folder.empty() || !FolderIdentity(folder, id))
        return 1;

    page->EnterBusyState();
    int silenced = 0;
    page->m_c.progress->SetPos(0);
    const int found = page->FindPptxFiles(folder, "pptx");
    page->m_c.progress->SetRange32(0, static_cast<int>(page->m_arrFoundFiles.size()));
    for (std::size_t i = 0; i < page->m_arrFoundFiles.size(); ++i) {
        const std::string& path = page->m_arrFoundFiles[i];
        if (page->AddListedFile(path, static_cast<int>(i) + 1, path + "Selected file is not valid.", silenced) ==
            Step::Stop)
            break;
    }
    page->m_c.progress->SetPos(found);
    page->EnterIdleState();
    return 1;
}

bool FileListBuilder::StartAddFiles()
{
    return m_worker.Start([this] { AddFilesThread(this); });
}

bool FileListBuilder::StartSearchFiles()
{
    if (!m_worker.Done())
        return false;
    m_arrFoundFiles.clear();
    return m_worker.Start([this] { SearchFilesThread(this); });
}
