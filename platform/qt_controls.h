// The control stand-ins on Qt widgets: callable from any thread, every call runs on the UI
// thread and the caller waits. A control whose widget has gone does nothing and gives 0.
#pragma once

#include "platform/controls.h"

#include <QPointer>
#include <QWidget>

class QProgressBar;

// A tooltip whose text looks like markup would be shown as markup; this one shows the text as
// written, on one line per line of the text.
QString PlainToolTip(const std::string& text);

class QtControl : public Control {
public:
    explicit QtControl(QWidget* widget);

    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() override;
    void ShowWindow(bool show) override;
    void EnableWindow(bool enable) override;
    bool IsWindowVisible() override;
    bool IsWindowEnabled() override;
    int GetCheck() override;
    void SetCheck(int state) override;

    QWidget* Widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};

class QtProgressBar : public ProgressBar {
public:
    explicit QtProgressBar(QProgressBar* bar);

    void SetRange32(int lower, int upper) override;
    void SetPos(int position) override;
    void ShowWindow(bool show) override;
    int GetPos();

private:
    QPointer<QProgressBar> m_bar;
};
