// Entry point of the program. The wizard pages are not part of this build yet.
#include "app/tarn_slidemend_dlg_proj_app.h"

#include <cstdio>

int main()
{
    AfxGetApp()->m_bRunning.store(0);
    std::fputs("Tarnwick Deckmender: the recovery wizard is not part of this build yet; "
               "build/tools/recover_file runs a recovery without it.\n",
               stderr);
    return 0;
}
