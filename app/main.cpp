// Entry point of the program: a display test, the Qt application, then the wizard's start-up.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/display.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (!GraphicalDisplayAvailable()) {
        std::fputs("Tarnwick Deckmender: no graphical display (DISPLAY is not set or the X server "
                   "cannot be reached); the wizard needs one.\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    app->InitInstance();
    return app->ExitInstance();
}
