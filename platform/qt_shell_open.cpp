// The desktop's opener behind ShellOpenFile.
#include "platform/qt_shell_open.h"

#include "platform/qt_ui_thread.h"
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

void InstallQtShellOpener()
{
    SetShellOpener([](const std::string& path) {
        // The open runs on the UI thread while the caller waits; openUrl's result is dropped, so a
        // failed open goes unreported.
        RunOnUiThread([&] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
    });
}
