// The one application object, in static storage, and its accessor.
#include "app/state/tarn_slidemend_dlg_proj_app.h"

CTarnSlidemendDlgProjApp::CTarnSlidemendDlgProjApp() = default;
CTarnSlidemendDlgProjApp::~CTarnSlidemendDlgProjApp() = default;

namespace {
CTarnSlidemendDlgProjApp theApp;
}

CTarnSlidemendDlgProjApp* AfxGetApp()
{
    return &theApp;
}
