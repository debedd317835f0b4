// The About box: the program's picture and an OK button, dragged by any point.
#pragma once

#include "platform/qt_dialog.h"

class CTarnAboutDlg : public QtDialog {
public:
    explicit CTarnAboutDlg(QtDialog* parent = nullptr);

protected:
    bool OnInitDialog() override;
    QString WindowObjectName() const override { return QStringLiteral("AboutBox"); }
    Qt::WindowType WindowType() const override { return Qt::Dialog; }

private:
    void OnOK();
};
