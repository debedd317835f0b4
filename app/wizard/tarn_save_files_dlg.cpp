// The save page on template 131: destination, images option, folder browser, Home three pages
// up, and the scanner's progress on its hidden progress bar.
#include "app/wizard/tarn_save_files_dlg.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/shell_dialogs.h"

#include <QString>
#include <filesystem>
#include <system_error>

namespace {

using Page = CTarnSaveFilesDlg;

// Save and Stop share one rectangle at the bottom right. OnInitDialog hides Stop, so Save is what
// shows at first.
const DialogTemplate kSaveTemplate{131, 500, 300, false, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
    {IDC_STATIC, ControlKind::GroupBox, "Select destination path to save files", 10, 76, 484, 78},
    {Page::IDC_SAME_FOLDER, ControlKind::CheckBox, "Save output files in original files folder", 17, 93, 137, 10},
    {Page::IDC_SAME_FOLDER_INFO, ControlKind::IconButton, "", 182, 90, 16, 16},
    {Page::IDC_DESTINATION, ControlKind::Edit, "", 18, 110, 431, 16},
    {Page::IDC_BROWSE, ControlKind::PushButton, "....", 456, 109, 31, 18},
    {Page::IDC_SAVE_IMAGES, ControlKind::CheckBox, "Save Extracted Images", 20, 134, 91, 10},
    {Page::IDC_IMAGES_INFO, ControlKind::IconButton, "", 119, 131, 16, 16},
    {Page::IDC_SCAN_PROGRESS, ControlKind::ProgressBar, "", 8, 170, 485, 11},
    {Page::IDC_FIRST_TEXT, ControlKind::Static, "", 10, 187, 481, 16},
    {Page::IDC_FILES_PROGRESS, ControlKind::ProgressBar, "", 8, 211, 486, 11},
    {Page::IDC_SECOND_TEXT, ControlKind::Static, "", 11, 228, 239, 16},
    {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
    {Page::IDC_HOME, ControlKind::PushButton, "Home", 65, 277, 55, 18},
    {Page::IDC_STATUS, ControlKind::Static, "Please wait while process is running..", 133, 276, 180, 17},
    {IDC_BACK_BUTTON, ControlKind::PushButton, "Back", 322, 277, 55, 18},
    {Page::IDC_SAVE, ControlKind::PushButton, "Save", 381, 277, 55, 18},
    {Page::IDC_STOP, ControlKind::PushButton, "Stop", 381, 277, 55, 18},
    {IDCANCEL, ControlKind::PushButton, "Close", 440, 277, 55, 18},
    {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
    {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
}};

constexpr char kImagesInfoText[] = "Select this option to save extracted images from corrupt file.";
constexpr char kSameFolderInfoText[] = "Select this option to save repaired file in its original file folder.";
constexpr char kStopQuestionText[] = "Are you sure to stop the running process?";

}  // namespace

CTarnSaveFilesDlg::CTarnSaveFilesDlg(QtDialog* parent)
    : CTarnWizardPage(kSaveTemplate, parent)
{
    // Each construction clears the shared running flag, so the guards on this page start out open.
    AfxGetApp()->m_bRunning.store(0);
    OnCommand(IDC_HOME, &CTarnSaveFilesDlg::OnHomeButton);
    // With true, Close and the close image button first pass GuardRunning and then OnCloseApp's
    // check for live workers.
    OnFrameCommands(true);
    // While the running flag is 1, Back, Browse and Home each refuse with the please-wait notice.
    OnCommand(IDC_BACK_BUTTON, &CTarnSaveFilesDlg::OnBackGuarded);
    OnCommand(IDC_SAVE, &CTarnSaveFilesDlg::OnSave);
    OnCommand(IDC_SAME_FOLDER_INFO, &CTarnSaveFilesDlg::OnSameFolderInfo);
    OnCommand(IDC_SAME_FOLDER, &CTarnSaveFilesDlg::OnSameFolder);
    OnCommand(IDC_IMAGES_INFO, &CTarnSaveFilesDlg::OnImagesInfo);
    OnCommand(IDC_BROWSE, &CTarnSaveFilesDlg::OnBrowse);
    OnCommand(IDC_STOP, &CTarnSaveFilesDlg::OnStop);
    // The scanner's range and position messages sent to this window move the scan bar, which
    // OnInitDialog hides and sets to zero.
    ShowScanProgressOn(IDC_SCAN_PROGRESS);
}

CTarnSaveFilesDlg::~CTarnSaveFilesDlg() = default;

bool CTarnSaveFilesDlg::OnInitDialog()
{
    // The page has no Next. Next's look is skipped for id 0, and Home gets the shared look.
    SetUpFrame(0, IDC_HOME);
    SetButtonLook(IDC_SAVE, 168, 169, "Click Save button to save repair file.");
    SetButtonLook(IDC_STOP, 157, 158, "Click Stop button to stop the running process.");
    SetImageButtonLook(IDC_IMAGES_INFO, 143, 143, kImagesInfoText);
    SetImageButtonLook(IDC_SAME_FOLDER_INFO, 143, 143, kSameFolderInfoText);
    SetToolTip(IDC_BROWSE, "Browse folder to save output file.");
    // The status text, Stop, both progress bars and the first text start hidden. The progress bars
    // also start at position 0.
    Item(IDC_STATUS)->ShowWindow(false);
    Item(IDC_STOP)->ShowWindow(false);
    Progress(IDC_SCAN_PROGRESS)->SetPos(0);
    Progress(IDC_SCAN_PROGRESS)->ShowWindow(false);
    Progress(IDC_FILES_PROGRESS)->SetPos(0);
    Progress(IDC_FILES_PROGRESS)->ShowWindow(false);
    Item(IDC_FIRST_TEXT)->ShowWindow(false);
    return true;
}

void CTarnSaveFilesDlg::OnSameFolder()
{
    // Checking "original folder" disables both the destination edit and its browse button. The
    // edit's text is kept and still goes into the SaveRequest.
    const bool sameFolder = Item(IDC_SAME_FOLDER)->GetCheck() == 1;
    Item(IDC_DESTINATION)->EnableWindow(!sameFolder);
    Item(IDC_BROWSE)->EnableWindow(!sameFolder);
}

void CTarnSaveFilesDlg::OnSameFolderInfo()
{
    SetToolTip(IDC_SAME_FOLDER_INFO, kSameFolderInfoText);
}

void CTarnSaveFilesDlg::OnImagesInfo()
{
    SetToolTip(IDC_IMAGES_INFO, kImagesInfoText);
}

void CTarnSaveFilesDlg::OnBrowse()
{
    if (GuardRunning())
        return;
    FolderBrowseRequest request;
    request.owner = GetSafeHwnd();
    request.title = "Select location to select file(s).";
    // The chosen path is trimmed. An empty result leaves the destination text unchanged.
    const QString chosen = QString::fromStdString(BrowseForFolder(request)).trimmed();
    if (chosen.isEmpty())
        return;
    std::error_code error;
    // The error_code overload stops a failing check from throwing. A path that is not an existing
    // folder is dropped without any notice.
    if (std::filesystem::is_directory(chosen.toStdString(), error))
        Item(IDC_DESTINATION)->SetWindowText(chosen.toStdString());
}

void CTarnSaveFilesDlg::OnHomeButton()
{
    if (GuardRunning())
        return;
    // This page ends with 1 and shows the page three creators up. On the single-file road that is
    // save, then preview, then recovery-mode, then the main page. Unlike the shared OnHome, this
    // handler does not delete the work folder.
    EndDialog(1);
    ShowAncestor(3);
}

void CTarnSaveFilesDlg::OnStop()
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    // Stop acts only while the flag is exactly 1. Answering Yes sets it to 0, and that store is
    // the only stop step this page takes.
    if (app->m_bRunning.load() != 1)
        return;
    if (MessageBox(GetSafeHwnd(), kStopQuestionText, MB_YESNO | MB_ICONINFORMATION) == IDYES)
        app->m_bRunning.store(0);
}

void CTarnSaveFilesDlg::OnSave()
{
    // Until SetSaveProvider has been called, Save does nothing.
    if (m_pSaveProvider == nullptr)
        return;
    SaveRequest request;
    // The option values are read at the moment Save is clicked. Handles to every control that
    // takes part in the save go with them, because Item and Progress may be used from any thread.
    request.saveInOriginalFolder = Item(IDC_SAME_FOLDER)->GetCheck() == 1;
    request.destinationFolder = Item(IDC_DESTINATION)->GetWindowText();
    request.saveImages = Item(IDC_SAVE_IMAGES)->GetCheck() == 1;
    request.page = GetSafeHwnd();
    request.save = Item(IDC_SAVE);
    request.stop = Item(IDC_STOP);
    request.back = Item(IDC_BACK_BUTTON);
    request.home = Item(IDC_HOME);
    request.close = Item(IDCANCEL);
    request.closeImage = Item(IDC_CLOSE_IMAGE_BUTTON);
    request.browse = Item(IDC_BROWSE);
    request.scanProgress = Progress(IDC_SCAN_PROGRESS);
    request.filesProgress = Progress(IDC_FILES_PROGRESS);
    request.statusText = Item(IDC_STATUS);
    request.firstText = Item(IDC_FIRST_TEXT);
    request.secondText = Item(IDC_SECOND_TEXT);
    m_pSaveProvider->SaveRecovered(request);
}
