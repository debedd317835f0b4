// The recovery-mode page on template 178: the two modes, their explanations and the probe for
// a running PowerPoint before Next goes on.
#include "app/wizard/tarn_recovery_mode_dlg.h"

#include "app/wizard/tarn_file_preview_dlg.h"
#include "app/wizard/tarn_multiple_powerpoint_files_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/find_window.h"

// Every class in this list is probed on each Next. A window of any one of them holds the page.
const std::vector<std::string> kPowerPointWindowClasses{
    "Microsoft PowerPoint", "PP12FrameClass", "PP11FrameClass",
    "PP10FrameClass",       "PP9FrameClass",  "PP97FrameClass"};

namespace {

using Page = CTarnRecoveryModeDlg;

// Standard and Advanced get no grouping from the template; OnStandard and OnAdvanced keep exactly
// one of them checked.
const DialogTemplate kRecoveryModeTemplate{178, 500, 300, false, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
    {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
    {IDC_BACK_BUTTON, ControlKind::PushButton, "Back", 322, 277, 55, 18},
    {IDCANCEL, ControlKind::PushButton, "Close", 440, 277, 55, 18},
    {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
    {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
    {IDC_STATIC, ControlKind::GroupBox, "Select Recovery mode", 82, 107, 332, 106},
    {Page::IDC_STANDARD, ControlKind::RadioButton, "Standard Mode", 100, 135, 65, 10},
    {Page::IDC_ADVANCED, ControlKind::RadioButton, "Advanced Mode", 100, 164, 67, 10},
    {Page::IDC_STANDARD_INFO, ControlKind::IconButton, "", 175, 133, 16, 16},
    {Page::IDC_ADVANCED_INFO, ControlKind::IconButton, "", 175, 161, 16, 16},
    {Page::IDC_NEXT, ControlKind::PushButton, "Next", 380, 277, 55, 18},
}};

constexpr char kStandardInfoText[] =
    "Select this option to extract data and images from corrupt pptx file(Preview is available).";
constexpr char kAdvancedInfoText[] =
    "Select this option to scan corrupt pptx file in deep mode and to extract data and images from "
    "pptx file(Preview is not available).";
constexpr char kPowerPointRunningText[] =
    "Powerpoint instance is running, please close all the instances of powerpoint to continue the process.";

}  // namespace

CTarnRecoveryModeDlg::CTarnRecoveryModeDlg(QtDialog* parent)
    : CTarnWizardPage(kRecoveryModeTemplate, parent)
{
    // Each construction clears the shared running flag, so GuardRunning on this page and on the
    // pages it creates starts out returning false.
    AfxGetApp()->m_bRunning.store(0);
    OnCommand(IDC_STANDARD, &CTarnRecoveryModeDlg::OnStandard);
    OnCommand(IDC_ADVANCED, &CTarnRecoveryModeDlg::OnAdvanced);
    OnCommand(IDC_STANDARD_INFO, &CTarnRecoveryModeDlg::OnStandardInfo);
    OnCommand(IDC_ADVANCED_INFO, &CTarnRecoveryModeDlg::OnAdvancedInfo);
    // With false, Close and the close image button go to OnCloseApp without the running-flag
    // check, though OnCloseApp still waits for live workers.
    OnFrameCommands(false);
    // Back here is the plain BackToParent; the save and multiple-files pages use the guarded one.
    OnCommand(IDC_BACK_BUTTON, &CTarnRecoveryModeDlg::OnBack);
    OnCommand(IDC_NEXT, &CTarnRecoveryModeDlg::OnNext);
}

CTarnRecoveryModeDlg::~CTarnRecoveryModeDlg() = default;

bool CTarnRecoveryModeDlg::OnInitDialog()
{
    // The page has no Home control. Passing 0 makes SetUpFrame skip the Home look, because
    // SetButtonLook returns when GetDlgItem finds no control.
    SetUpFrame(IDC_NEXT, 0);
    SetImageButtonLook(IDC_STANDARD_INFO, 143, 143, kStandardInfoText);
    SetImageButtonLook(IDC_ADVANCED_INFO, 143, 143, kAdvancedInfoText);
    // Standard is checked again each time the page initialises.
    OnStandard();
    return true;
}

void CTarnRecoveryModeDlg::OnStandard()
{
    Item(IDC_STANDARD)->SetCheck(1);
    Item(IDC_ADVANCED)->SetCheck(0);
}

void CTarnRecoveryModeDlg::OnAdvanced()
{
    Item(IDC_STANDARD)->SetCheck(0);
    Item(IDC_ADVANCED)->SetCheck(1);
}

void CTarnRecoveryModeDlg::OnStandardInfo()
{
    // Clicking an info button sets the same tooltip text that OnInitDialog already gave it.
    SetToolTip(IDC_STANDARD_INFO, kStandardInfoText);
}

void CTarnRecoveryModeDlg::OnAdvancedInfo()
{
    SetToolTip(IDC_ADVANCED_INFO, kAdvancedInfoText);
}

void CTarnRecoveryModeDlg::OnBack()
{
    BackToParent();
}

// The loop does not stop at the first hit. With two PowerPoint versions open, two notices appear,
// and then the page returns without storing the mode.
void CTarnRecoveryModeDlg::OnNext()
{
    bool powerPointRunning = false;
    for (const std::string& windowClass : kPowerPointWindowClasses) {
        if (FindTopLevelWindowByClass(windowClass) != 0) {
            MessageBox(GetSafeHwnd(), kPowerPointRunningText, MB_ICONINFORMATION);
            powerPointRunning = true;
        }
    }
    if (powerPointRunning)
        return;
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    // Mode 1 is Standard and 2 is Advanced. If neither box is checked, the earlier m_nRecoveryMode
    // stays.
    if (Item(IDC_STANDARD)->GetCheck() == 1)
        app->m_nRecoveryMode = 1;
    if (Item(IDC_ADVANCED)->GetCheck() == 1)
        app->m_nRecoveryMode = 2;
    // The selection was stored by the main page's Next. Any value other than 1 or 2 opens nothing
    // and leaves this page shown.
    if (app->m_nSelection == 1)
        OpenPreviewPage();
    if (app->m_nSelection == 2)
        OpenMultipleFilesPage();
}

void CTarnRecoveryModeDlg::OpenPreviewPage()
{
    // CreateNextPage destroys any preview page made by an earlier Next before it builds a new one,
    // then hides this page.
    CreateNextPage(m_pPreviewDlg);
}

void CTarnRecoveryModeDlg::OpenMultipleFilesPage()
{
    CreateNextPage(m_pMultiplePowerpointFilesDlg);
}
