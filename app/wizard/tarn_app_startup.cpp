// Start-up and exit of the wizard: the look, the single-instance test and the main page's
// modal run, which lasts as long as the program.
#include "app/wizard/single_instance.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"
#include "platform/message_box.h"
#include "platform/qt_message_box.h"
#include "platform/qt_shell_dialogs.h"
#include "platform/qt_shell_open.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>

namespace {

// Taken during static initialisation, held until the process ends.
CSingleInstance theSingleInstance;

constexpr char kAnotherInstanceText[] = "Another instance of application is already running.";

void SetUpLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/art/icon/128-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    QFile style(QStringLiteral(":/style/deckmender.qss"));
    if (style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
}

}  // namespace

bool CTarnSlidemendDlgProjApp::InitInstance()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick Deckmender"));
    QCoreApplication::setOrganizationName(QStringLiteral("TarnwickDeckfixDemov2.0"));
    InstallQtMessageBoxPresenter();
    InstallQtShellDialogPresenters();
    InstallQtShellOpener();
    // The look comes first, so that even the notice below is drawn in it.
    SetUpLook();
    if (theSingleInstance.m_dwCreateError == ERROR_ALREADY_EXISTS) {
        MessageBox(nullptr, kAnotherInstanceText, MB_ICONINFORMATION);
        return false;
    }
    {
        CTarnSlidemendDlgProjDlg mainPage;
        m_pMainWnd = &mainPage;
        mainPage.DoModal();
        m_pMainWnd = nullptr;
    }
    return false;
}

int CTarnSlidemendDlgProjApp::ExitInstance()
{
    return 0;
}
