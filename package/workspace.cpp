// Work folder and file operations.
#include "app/tarn_slidemend_dlg_proj_app.h"
