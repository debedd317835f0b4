// The late-bound call helper.
#include "app/tarn_slidemend_dlg_proj_app.h"
