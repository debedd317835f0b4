// The main page on template 102: the file choice, its path test and the first Next.
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/shell_dialogs.h"

#include <QIcon>
#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace {

using Page = CTarnSlidemendDlgProjDlg;

const DialogTemplate kMainPageTemplate{102, 500, 300, true, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
    {IDC_STATIC, ControlKind::GroupBox, "", 23, 98, 450, 58},
    {Page::IDC_SINGLE_FILE, ControlKind::RadioButton, "Select single file", 31, 110, 67, 10},
    {Page::IDC_FILE_PATH, ControlKind::Edit, "", 35, 127, 397, 17},
    {Page::IDC_BROWSE, ControlKind::PushButton, "....", 436, 126, 31, 19},
    {IDC_STATIC, ControlKind::GroupBox, "", 23, 165, 450, 35},
    {Page::IDC_MULTIPLE_FILES, ControlKind::RadioButton, "Select multiple files", 30, 179, 76, 10},
    {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
    {Page::IDC_NEXT, ControlKind::PushButton, "Next", 378, 277, 55, 18},
    {IDCANCEL, ControlKind::PushButton, "Close", 439, 277, 55, 18},
    {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
    {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
}};

constexpr char kInvalidPathText[] = "Please select valid file path to continue the recovery process.";

// Each char is cast through unsigned char, because std::toupper with a negative value is
// undefined. For example, "deck.PptX" becomes "DECK.PPTX".
std::string ToUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

CTarnSlidemendDlgProjDlg::CTarnSlidemendDlgProjDlg()
    : CTarnWizardPage(kMainPageTemplate, nullptr)
{
    // Each construction clears the shared running flag.
    AfxGetApp()->m_bRunning.store(0);
    OnCommand(IDC_NEXT, &CTarnSlidemendDlgProjDlg::OnNext);
    OnFrameCommands(false);
    OnCommand(IDC_BROWSE, &CTarnSlidemendDlgProjDlg::OnBrowse);
    OnCommand(IDC_SINGLE_FILE, &CTarnSlidemendDlgProjDlg::OnSingleFile);
    OnCommand(IDC_MULTIPLE_FILES, &CTarnSlidemendDlgProjDlg::OnMultipleFiles);
}

CTarnSlidemendDlgProjDlg::~CTarnSlidemendDlgProjDlg() = default;

bool CTarnSlidemendDlgProjDlg::OnInitDialog()
{
    // The window icon is built with IconImage, so 128 becomes ":/art/icon/128.png".
    GetWindow()->setWindowIcon(QIcon(IconImage(128)));
    // The first page has no Home, so 0 skips the Home look.
    SetUpFrame(IDC_NEXT, 0);
    SetToolTip(IDC_BROWSE, "Browse PPTX file for recovery.");
    // Single file is the starting choice, with the path edit and browse button enabled.
    OnSingleFile();
    // Every start begins without the left-overs of an earlier run.
    AfxGetApp()->DeleteWorkDir();
    return true;
}

void CTarnSlidemendDlgProjDlg::OnSingleFile()
{
    Item(IDC_SINGLE_FILE)->SetCheck(1);
    Item(IDC_FILE_PATH)->EnableWindow(true);
    Item(IDC_BROWSE)->EnableWindow(true);
    Item(IDC_MULTIPLE_FILES)->SetCheck(0);
}

void CTarnSlidemendDlgProjDlg::OnMultipleFiles()
{
    Item(IDC_SINGLE_FILE)->SetCheck(0);
    // Choosing multiple files disables the path edit and browse button. Their text stays, but
    // OnNext no longer reads it.
    Item(IDC_FILE_PATH)->EnableWindow(false);
    Item(IDC_BROWSE)->EnableWindow(false);
    Item(IDC_MULTIPLE_FILES)->SetCheck(1);
}

void CTarnSlidemendDlgProjDlg::OnBrowse()
{
    FileDialogRequest request;
    request.owner = GetSafeHwnd();
    // The pattern has no dot, so every file whose name ends in "pptx" is listed.
    request.filter = ".PPTX Files (*.pptx)|*pptx||";
    // Only the first chosen file is used. An empty result keeps whatever path was already typed.
    const std::vector<std::string> chosen = ShowOpenFileDialog(request);
    if (!chosen.empty())
        Item(IDC_FILE_PATH)->SetWindowText(chosen.front());
}

void CTarnSlidemendDlgProjDlg::OnNext()
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    if (Item(IDC_SINGLE_FILE)->GetCheck() == 1) {
        const std::string path = Item(IDC_FILE_PATH)->GetWindowText();
        // The path passes if ".PPTX" appears anywhere in its uppercase form and access finds the
        // file. For example, an existing "deck.PptX" uppercases to "DECK.PPTX" and passes.
        const bool valid = ToUpper(path).find(".PPTX") != std::string::npos && ::access(path.c_str(), F_OK) == 0;
        if (!valid) {
            MessageBox(GetSafeHwnd(), kInvalidPathText, MB_ICONINFORMATION);
            return;
        }
        // Selection 1, together with the stored path, sends the recovery-mode page's Next to the
        // preview page.
        app->m_nSelection = 1;
        app->m_strFilePath = path;
    }
    if (Item(IDC_MULTIPLE_FILES)->GetCheck() == 1) {
        app->m_nSelection = 2;
        // Selection 2 clears the stored path, so a path from an earlier single-file Next does not
        // carry over.
        app->m_strFilePath.clear();
    }
    // Every Next that reaches this line rebuilds the recovery-mode page. The one from an earlier
    // Next goes, along with all the pages it created.
    CreateNextPage(m_pRecoveryModeDlg);
}
