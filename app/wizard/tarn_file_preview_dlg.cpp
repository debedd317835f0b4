// The slide-preview page on its template: the two thumbnail lists, the run's progress, status
// and summary, Stop while the run is busy, Next to the save page, and the run's own thread.
#include "app/wizard/tarn_file_preview_dlg.h"

#include "app/recovery/single_file_save.h"
#include "app/wizard/tarn_save_files_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/qt_list_view.h"

#include <QListWidget>
#include <QStyle>

namespace {

using Page = CTarnFilePreviewDlg;

const DialogTemplate kPreviewTemplate{130, 500, 300, false, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
    {Page::IDC_SLIDES_LIST, ControlKind::ListView, "", 11, 58, 315, 165},
    {IDC_STATIC, ControlKind::GroupBox, "Recovered images", 335, 47, 160, 180},
    {Page::IDC_IMAGES_LIST, ControlKind::ListView, "", 340, 58, 150, 165},
    {Page::IDC_PROGRESS, ControlKind::ProgressBar, "", 5, 264, 490, 11},
    {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 4, 277, 55, 18},
    {Page::IDC_HOME_BUTTON, ControlKind::PushButton, "Home", 65, 277, 55, 18},
    {Page::IDC_STATUS_TEXT, ControlKind::Static, "please wait while process is running....", 124, 282, 191, 13},
    {Page::IDC_STOP_BUTTON, ControlKind::PushButton, "Stop", 379, 277, 55, 18},
    {Page::IDC_NEXT_BUTTON, ControlKind::PushButton, "Next", 379, 276, 55, 18},
    {IDC_BACK_BUTTON, ControlKind::PushButton, "Back", 321, 277, 55, 18},
    {IDCANCEL, ControlKind::PushButton, "Close", 439, 277, 55, 18},
    {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
    {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
    {IDC_STATIC, ControlKind::GroupBox, "Recovered Slides", 5, 47, 327, 180},
    {Page::IDC_SUMMARY_TEXT, ControlKind::Static, "", 11, 232, 477, 25},
}};

constexpr int kThumbnailSide = 200;
constexpr char kStopQuestion[] = "Do you want to stop the running process?";

}  // namespace

CTarnFilePreviewDlg::CTarnFilePreviewDlg(QtDialog* parent)
    : CTarnWizardPage(kPreviewTemplate, parent)
{
    OnFrameCommands(true);
    OnCommand(IDC_BACK_BUTTON, &CTarnFilePreviewDlg::OnBack);
    ShowScanProgressOn(IDC_PROGRESS);
    OnCommand(IDC_HOME_BUTTON, &CTarnFilePreviewDlg::OnHome);
    OnCommand(IDC_STOP_BUTTON, &CTarnFilePreviewDlg::OnStop);
    OnCommand(IDC_NEXT_BUTTON, &CTarnFilePreviewDlg::OnNext);
    AfxGetApp()->m_bRunning = 0;
}

// A page that goes while its run still works (the program ending) stops the run and waits
// for it, taking the run's calls on the page meanwhile.
CTarnFilePreviewDlg::~CTarnFilePreviewDlg()
{
    m_worker.StopAndWait();
    m_pSaveFilesDlg.reset();
}

bool CTarnFilePreviewDlg::OnInitDialog()
{
    SetUpFrame(IDC_NEXT_BUTTON, IDC_HOME_BUTTON);
    ProgressBar* progress = Progress(IDC_PROGRESS);
    progress->ShowWindow(false);
    progress->SetPos(0);
    Item(IDC_STOP_BUTTON)->ShowWindow(false);
    Item(IDC_STATUS_TEXT)->ShowWindow(false);
    SetButtonLook(IDC_STOP_BUTTON, 157, 158, "Click Stop button to stop the running process.");
    ShowAsIconView(IDC_SLIDES_LIST);
    ShowAsIconView(IDC_IMAGES_LIST);
    StartRun();
    return true;
}

// Both lists are icon views aligned left: the 200 x 200 thumbnails in columns from the left,
// each with its name below it.
void CTarnFilePreviewDlg::ShowAsIconView(int id)
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(id));
    if (list == nullptr)
        return;
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    list->setSpacing(4);
    // Every item is a thumbnail of the same size with a short name below it: laid out by that
    // one size, a list of tens of thousands of pictures does not measure every item again each
    // time one is added and scrolled to.
    list->setUniformItemSizes(true);
    // The thumbnails are added with white as their mask colour, so the list must be white
    // behind them, as a list control is, or white slides would show the dark page through.
    list->setProperty("thumbnails", true);
    list->style()->unpolish(list);
    list->style()->polish(list);
}

void CTarnFilePreviewDlg::StartRun()
{
    m_filePath = AfxGetApp()->m_strFilePath;
    RecoveryPage page;
    page.window = GetSafeHwnd();
    page.statusText = Item(IDC_STATUS_TEXT);
    page.summaryText = Item(IDC_SUMMARY_TEXT);
    page.progress = Progress(IDC_PROGRESS);
    page.stop = Item(IDC_STOP_BUTTON);
    page.next = Item(IDC_NEXT_BUTTON);
    page.back = Item(IDC_BACK_BUTTON);
    page.home = Item(IDC_HOME_BUTTON);
    page.close = Item(IDCANCEL);
    page.closeImage = Item(IDC_CLOSE_IMAGE_BUTTON);
    page.imagesList = List(IDC_IMAGES_LIST);
    page.imageThumbnails = &m_imageThumbnails;
    page.slidesList = List(IDC_SLIDES_LIST);
    page.slideThumbnails = &m_slideThumbnails;
    m_worker.Start([this, page] { m_end = RecoveryThread(page, &m_results); });
}

void CTarnFilePreviewDlg::OnBack()
{
    if (GuardRunning())
        return;
    AfxGetApp()->DeleteWorkDir();
    BackToParent();
}

void CTarnFilePreviewDlg::OnStop()
{
    if (AfxGetApp()->m_bRunning.load() != 1)
        return;
    if (MessageBox(GetSafeHwnd(), kStopQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES)
        AfxGetApp()->m_bRunning = 0;
}

void CTarnFilePreviewDlg::OnNext()
{
    if (CTarnSaveFilesDlg* savePage = CreateNextPage(m_pSaveFilesDlg))
        savePage->SetSaveProvider(this);
}

void CTarnFilePreviewDlg::SaveRecovered(const SaveRequest& request)
{
    SaveSingleFile(request, m_filePath, m_results);
}
