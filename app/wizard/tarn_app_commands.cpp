// The application's Help and About commands, reached from every page's Help menu.
#include "app/wizard/tarn_about_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"

#include <unistd.h>

namespace {

constexpr char kHelpFileName[] = "Tarnwick Deckmender.chm";
constexpr char kHelpMissingText[] =
    "Tarnwick Deckmender help file not found, please re-install the software.";

}  // namespace

void CTarnSlidemendDlgProjApp::OnAppHelp()
{
    // The folder is the program's path up to and including its last separator.
    const std::string program = GetModuleFileName();
    const std::string folder = program.substr(0, program.rfind('/') + 1);
    const std::string helpFile = folder + kHelpFileName;
    if (::access(helpFile.c_str(), F_OK) != 0) {
        MessageBox(nullptr, kHelpMissingText, MB_ICONINFORMATION);
        return;
    }
    ShellOpenFile(helpFile);
}

void CTarnSlidemendDlgProjApp::OnAppAbout()
{
    CTarnAboutDlg about;
    about.DoModal(Qt::ApplicationModal);
}
