// The shared handlers of the wizard pages and the look of their frame controls.
#include "app/wizard/tarn_wizard_page.h"

#include "app/page_worker.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "platform/shell_open.h"
#include "scanner/zip.h"

#include <filesystem>

// The number is only formatted into the path; for example, PngImage(152) gives
// ":/art/png/152.png".
QString PngImage(int number)
{
    return QStringLiteral(":/art/png/%1.png").arg(number);
}

QString IconImage(int number)
{
    return QStringLiteral(":/art/icon/%1.png").arg(number);
}

QString BitmapImage(int number)
{
    return QStringLiteral(":/art/bitmap/%1.png").arg(number);
}

CTarnWizardPage::CTarnWizardPage(const DialogTemplate& dialogTemplate, QtDialog* parent)
    : QtDialog(dialogTemplate, parent)
{
    // Every page's Help button gets the two entries whose command ids OnHelpMenu switches on.
    SetButtonMenu(IDC_HELP_BUTTON, {{ID_HELP_COMMAND, "Help"}, {ID_ABOUT_COMMAND, "About"}});
}

void CTarnWizardPage::SetUpFrame(int nextId, int homeId)
{
    // Each look is skipped for an id the template lacks. That is why pages pass 0 for a Next or
    // Home they do not have.
    SetButtonLook(IDC_HELP_BUTTON, 144, 146, "Help for Tarnwick Deckmender");
    SetButtonLook(IDCANCEL, 141, 142, "Close the application");
    SetButtonLook(nextId, 152, 153, "Click next button to continue the application");
    SetButtonLook(IDC_BACK_BUTTON, 135, 136, "Click back button to get on the previous page");
    SetButtonLook(homeId, 147, 148, "Click home button to get on the home page of the software");
    SetImageButtonLook(IDC_MINIMIZE_BUTTON, 150, 151, "Minimize the application");
    SetImageButtonLook(IDC_CLOSE_IMAGE_BUTTON, 139, 140, "Close the application");
    SetWindowText(kMessageBoxCaption);
}

void CTarnWizardPage::SetButtonLook(int id, int png, int hotPng, const std::string& toolTip)
{
    // A missing control gets neither images nor a tooltip.
    if (GetDlgItem(id) == nullptr)
        return;
    SetButtonImages(id, PngImage(png), PngImage(hotPng));
    SetToolTip(id, toolTip);
}

void CTarnWizardPage::SetImageButtonLook(int id, int icon, int hotIcon, const std::string& toolTip)
{
    if (GetDlgItem(id) == nullptr)
        return;
    SetButtonImages(id, IconImage(icon), IconImage(hotIcon));
    SetToolTip(id, toolTip);
}

void CTarnWizardPage::OnFrameCommands(bool guardedClose)
{
    // Both close controls share one handler, chosen once here from guardedClose.
    const auto close = guardedClose ? &CTarnWizardPage::OnCloseAppGuarded : &CTarnWizardPage::OnCloseApp;
    OnCommand(IDC_HELP_BUTTON, &CTarnWizardPage::OnHelpMenu);
    OnCommand(IDC_MINIMIZE_BUTTON, &CTarnWizardPage::OnMinimize);
    OnCommand(IDCANCEL, close);
    OnCommand(IDC_CLOSE_IMAGE_BUTTON, close);
}

void CTarnWizardPage::ShowScanProgressOn(int progressId)
{
    // A new range first resets the position to 0. For example, lower 0 and upper 250 leave the bar
    // at 0 of 250.
    OnMessage(WM_SCAN_SETRANGE, [this, progressId](WPARAM lower, LPARAM upper) {
        QtProgressBar* progress = Progress(progressId);
        progress->SetPos(0);
        progress->SetRange32(static_cast<int>(lower), static_cast<int>(upper));
        return LRESULT{1};
    });
    OnMessage(WM_SCAN_SETPOS, [this, progressId](WPARAM position, LPARAM) {
        // Position 0 is ignored, so the bar goes back to zero only through the range message.
        if (position != 0)
            Progress(progressId)->SetPos(static_cast<int>(position));
        return LRESULT{1};
    });
}

bool CTarnWizardPage::GuardRunning()
{
    // Only the value 1 counts as running; any other value lets the action go ahead.
    if (AfxGetApp()->m_bRunning.load() != 1)
        return false;
    MessageBox(GetSafeHwnd(), kPleaseWaitText, MB_ICONINFORMATION);
    return true;
}

void CTarnWizardPage::OnHelpMenu()
{
    switch (GetMenuCommand(IDC_HELP_BUTTON)) {
    case ID_HELP_COMMAND:
        AfxGetApp()->OnAppHelp();
        break;
    case ID_ABOUT_COMMAND:
        AfxGetApp()->OnAppAbout();
        break;
    // Any other menu result does nothing.
    default:
        break;
    }
}

void CTarnWizardPage::OnMinimize()
{
    ShowWindow(SW_MINIMIZE);
}

void CTarnWizardPage::OnCloseApp()
{
    // The window manager's close reaches here even while Close is disabled. A worker that has
    // not returned (one that was stopped, or that shows its last message) still uses the pages
    // and the work folder: the program waits for it as the disabled button does.
    if (PageWorker::AnyAlive()) {
        MessageBox(GetSafeHwnd(), kPleaseWaitText, MB_ICONINFORMATION);
        return;
    }
    // The question is asked only once no worker is alive. Answering No keeps the application
    // running.
    if (MessageBox(GetSafeHwnd(), kCloseQuestionText, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The work folder is deleted first. Then the product page next to the executable is opened,
    // and the quit is posted last.
    AfxGetApp()->DeleteWorkDir();
    ShellOpenFile((std::filesystem::path(GetModuleFileName()).parent_path() / kProductPageName).string());
    PostQuitMessage(0);
}

void CTarnWizardPage::OnCloseAppGuarded()
{
    if (GuardRunning())
        return;
    OnCloseApp();
}

void CTarnWizardPage::OnHome()
{
    if (GuardRunning())
        return;
    // The shared Home deletes the work folder, ends this page with 1, and shows the page two
    // creators up.
    AfxGetApp()->DeleteWorkDir();
    EndDialog(1);
    ShowAncestor(2);
}

void CTarnWizardPage::OnBackGuarded()
{
    if (GuardRunning())
        return;
    BackToParent();
}

void CTarnWizardPage::BackToParent()
{
    // The creator is moved to this page's place and shown before this window is destroyed.
    ShowAncestor(1);
    DestroyWindow();
}

void CTarnWizardPage::ShowAncestor(int levels)
{
    QtDialog* page = this;
    // The walk stops at a null creator. When fewer than levels creators exist, nothing is shown.
    for (int level = 0; level < levels && page != nullptr; ++level)
        page = page->GetParent();
    if (page == nullptr)
        return;
    page->MoveToWindowOf(*this);
    page->ShowWindow(SW_SHOW);
}
