// The About box on its template: bitmap 171 under an OK button that ends the box.
#include "app/wizard/tarn_about_dlg.h"

#include "app/wizard/tarn_wizard_page.h"
#include "platform/message_box.h"

namespace {

const DialogTemplate kAboutTemplate{100, 220, 124, false, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/171.png", 0, 0, 220, 124},
    {IDOK, ControlKind::PushButton, "OK", 90, 98, 50, 14},
}};

}  // namespace

CTarnAboutDlg::CTarnAboutDlg(QtDialog* parent)
    : QtDialog(kAboutTemplate, parent)
{
    OnCommand(IDOK, &CTarnAboutDlg::OnOK);
}

bool CTarnAboutDlg::OnInitDialog()
{
    SetButtonImages(IDOK, PngImage(154), PngImage(154));
    SetToolTip(IDOK, "OK");
    return true;
}

void CTarnAboutDlg::OnOK()
{
    EndDialog(IDOK);
}
