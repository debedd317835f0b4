// The multiple-files page: its template, its buttons, and the hand-over of the list to the
// batch Save of the save page it opens.
#include "app/wizard/tarn_multiple_powerpoint_files_dlg.h"

#include "app/wizard/tarn_save_files_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/message_box.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace {

// Controls in dialog units. Next and Stop lie almost on one spot; Stop starts hidden in
// OnInitDialog.
const DialogTemplate kTemplate{
    132, 500, 300, false,
    {
        {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
        {IDC_ADD_FILES, ControlKind::PushButton, "Add files", 6, 47, 65, 18},
        {IDC_REMOVE_FILES, ControlKind::PushButton, "Remove files", 149, 47, 65, 18},
        {IDC_REMOVE_ALL, ControlKind::PushButton, "Remove All", 221, 47, 65, 18},
        {IDC_SEARCH_FILES, ControlKind::PushButton, "Search files", 78, 47, 65, 18},
        {IDC_FILES_LIST, ControlKind::ReportView, "", 7, 69, 486, 169},
        {IDC_FILES_COUNT_LABEL, ControlKind::Static, "Number of files:", 11, 247, 52, 8},
        {IDC_FILES_COUNT, ControlKind::Static, "s", 89, 247, 72, 10},
        {IDC_FILES_PROGRESS, ControlKind::ProgressBar, "", 7, 263, 486, 10},
        {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
        {IDC_FILES_STATUS, ControlKind::Static, "Please wait while process is running.....", 152, 281, 128, 8},
        {IDC_BACK_BUTTON, ControlKind::PushButton, "Back", 321, 277, 55, 18},
        {IDC_FILES_NEXT, ControlKind::PushButton, "Next", 381, 276, 55, 18},
        {IDC_FILES_STOP, ControlKind::PushButton, "Stop", 381, 277, 55, 18},
        {IDCANCEL, ControlKind::PushButton, "Close", 440, 277, 55, 18},
        {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
        {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
        {IDC_FILES_CURRENT, ControlKind::Static, "", 10, 246, 483, 12},
        {IDC_FILES_HOME, ControlKind::PushButton, "Home", 65, 277, 55, 18},
    }};

// Shows the wait cursor for the life of its scope and restores it on every way out. It cannot be
// copied, so each override is undone exactly once.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CTarnMultiplePowerpointFilesDlg::CTarnMultiplePowerpointFilesDlg(QtDialog* parent)
    : CTarnWizardPage(kTemplate, parent)
{
    // Clears the shared run flag, so this page does not start with a state left by an earlier
    // page's job.
    AfxGetApp()->m_bRunning.store(0);
    OnCommand(IDC_ADD_FILES, &CTarnMultiplePowerpointFilesDlg::OnAddFiles);
    OnCommand(IDC_SEARCH_FILES, &CTarnMultiplePowerpointFilesDlg::OnSearchFiles);
    OnCommand(IDC_REMOVE_FILES, &CTarnMultiplePowerpointFilesDlg::OnRemoveFiles);
    OnCommand(IDC_REMOVE_ALL, &CTarnMultiplePowerpointFilesDlg::OnRemoveAll);
    OnFrameCommands(true);
    OnCommand(IDC_BACK_BUTTON, &CTarnMultiplePowerpointFilesDlg::OnBackGuarded);
    OnCommand(IDC_FILES_NEXT, &CTarnMultiplePowerpointFilesDlg::OnNext);
    OnCommand(IDC_FILES_STOP, &CTarnMultiplePowerpointFilesDlg::OnStop);
    OnCommand(IDC_FILES_HOME, &CTarnMultiplePowerpointFilesDlg::OnHome);
}

CTarnMultiplePowerpointFilesDlg::~CTarnMultiplePowerpointFilesDlg()
{
    // Clears the application's pointer only when it still names this page's list, so it never
    // outlives the list. A pointer set by another page is left alone.
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    if (app->m_pFilesList == m_listFiles.get())
        app->m_pFilesList = nullptr;
}

bool CTarnMultiplePowerpointFilesDlg::OnInitDialog()
{
    SetUpFrame(IDC_FILES_NEXT, IDC_FILES_HOME);

    // qobject_cast gives null when the control is not a QTableWidget.
    auto* table = qobject_cast<QTableWidget*>(GetDlgItem(IDC_FILES_LIST));
    m_listFiles = std::make_unique<QtFileList>(table);
    m_listFiles->InsertColumn(0, "File Name", 600);
    // Black is the mask colour of the document picture: its black pixels show through.
    m_fileImages.Add(QImage(BitmapImage(167)), qRgb(0, 0, 0));
    m_listFiles->SetImageList(&m_fileImages);

    SetButtonLook(IDC_FILES_STOP, 157, 158, "Stop the running process.");
    SetButtonLook(IDC_ADD_FILES, 161, 162, "Add file(s) in the list.");
    SetButtonLook(IDC_REMOVE_FILES, 163, 164, "Remove selected file(s) from the list");
    SetButtonLook(IDC_REMOVE_ALL, 155, 156, "Remove all file(s) from the list");
    SetButtonLook(IDC_SEARCH_FILES, 165, 166, "Search file(s) in selected folder");

    // These one-line labels were laid out for a narrower font: they run on to the right rather
    // than wrap their second half out of sight (the status has room up to Back).
    for (int id : {IDC_FILES_COUNT_LABEL, IDC_FILES_STATUS}) {
        if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id))) {
            label->setWordWrap(false);
            // Polishing applies the style sheet's font first, so sizeHint measures the text in the
            // font that will actually draw it.
            label->ensurePolished();
            // Only widens: a label whose text needs more than its laid-out width takes its hint
            // width, and its height is kept.
            label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
        }
    }

    // The count, current file, status, progress and Stop controls start hidden.
    for (int id : {IDC_FILES_COUNT_LABEL, IDC_FILES_COUNT, IDC_FILES_CURRENT, IDC_FILES_STATUS, IDC_FILES_PROGRESS,
                   IDC_FILES_STOP})
        Item(id)->ShowWindow(false);

    // Pointers to the page's controls for the list builder. It is built after m_listFiles, whose
    // pointer it takes.
    FileListControls controls;
    controls.page = GetSafeHwnd();
    controls.list = m_listFiles.get();
    controls.next = Item(IDC_FILES_NEXT);
    controls.stop = Item(IDC_FILES_STOP);
    controls.back = Item(IDC_BACK_BUTTON);
    controls.home = Item(IDC_FILES_HOME);
    controls.close = Item(IDCANCEL);
    controls.closeImage = Item(IDC_CLOSE_IMAGE_BUTTON);
    controls.statusText = Item(IDC_FILES_STATUS);
    controls.currentFile = Item(IDC_FILES_CURRENT);
    controls.countLabel = Item(IDC_FILES_COUNT_LABEL);
    controls.countText = Item(IDC_FILES_COUNT);
    controls.progress = Progress(IDC_FILES_PROGRESS);
    m_files = std::make_unique<FileListBuilder>(controls);

    // Published last, once the list and its builder both exist.
    AfxGetApp()->m_pFilesList = m_listFiles.get();
    return true;
}

int CTarnMultiplePowerpointFilesDlg::IsNotInList(const std::string& path)
{
    return m_files->IsNotInList(path);
}

int CTarnMultiplePowerpointFilesDlg::FindPptxFiles(std::string folder, std::string extension)
{
    return m_files->FindPptxFiles(std::move(folder), std::move(extension));
}

// The first column's texts in list order, which SaveRecovered hands to the batch.
std::vector<std::string> CTarnMultiplePowerpointFilesDlg::ListedFiles()
{
    return m_listFiles->GetColumnTexts(0);
}

// True means refuse. This happens when GuardRunning says a job runs, or when the list builder is
// busy, in which case the please-wait notice is shown. All four list buttons pass through here, so
// no list job starts while another runs.
bool CTarnMultiplePowerpointFilesDlg::GuardListWork()
{
    if (GuardRunning())
        return true;
    if (m_files->Busy()) {
        MessageBox(GetSafeHwnd(), kPleaseWaitText, MB_ICONINFORMATION);
        return true;
    }
    return false;
}

void CTarnMultiplePowerpointFilesDlg::OnAddFiles()
{
    if (!GuardListWork())
        m_files->StartAddFiles();
}

void CTarnMultiplePowerpointFilesDlg::OnSearchFiles()
{
    if (!GuardListWork())
        m_files->StartSearchFiles();
}

void CTarnMultiplePowerpointFilesDlg::OnRemoveFiles()
{
    if (GuardListWork())
        return;
    // Removal runs on this thread, so the wait cursor shows until it returns.
    WaitCursor wait;
    m_files->RemoveSelectedFiles();
}

void CTarnMultiplePowerpointFilesDlg::OnRemoveAll()
{
    if (!GuardListWork())
        m_files->RemoveAllFiles();
}

void CTarnMultiplePowerpointFilesDlg::OnNext()
{
    // An empty list cannot go on to saving.
    if (m_listFiles->GetItemCount() == 0) {
        MessageBox(GetSafeHwnd(), "Please add file(s) to continue the recovery process.", MB_ICONINFORMATION);
        return;
    }
    // CreateNextPage may give null, and then nothing is set. Otherwise the save page is told to
    // save through this page.
    if (CTarnSaveFilesDlg* save = CreateNextPage(m_pSaveFilesDlg))
        save->SetSaveProvider(this);
}

void CTarnMultiplePowerpointFilesDlg::OnStop()
{
    // Unlike the preview page, this asks even when nothing runs. Yes stores 0, the flag's value
    // for a requested stop.
    if (MessageBox(GetSafeHwnd(), "Are you sure to stop the running process?", MB_YESNO | MB_ICONINFORMATION) == IDYES)
        AfxGetApp()->m_bRunning.store(0);
}

void CTarnMultiplePowerpointFilesDlg::SaveRecovered(const SaveRequest& request)
{
    // Starts the batch on the list as it stands when the save page asks.
    m_batch.Start(request, ListedFiles());
}
