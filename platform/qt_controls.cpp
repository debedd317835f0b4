// Show, enable, text and check state of a page control, and a progress bar's range and position.
#include "platform/qt_controls.h"

#include "platform/qt_fitted_label.h"
#include "platform/qt_ui_thread.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextDocument>
#include <algorithm>

QString PlainToolTip(const std::string& text)
{
    const QString plain = QString::fromStdString(text);
    // Text that Qt would not take for markup is used as it is.
    if (!Qt::mightBeRichText(plain))
        return plain;
    // Escaping shows markup characters literally, and pre white-space keeps each line of the text
    // on its own line.
    return QStringLiteral("<p style='white-space:pre'>") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

QtControl::QtControl(QWidget* widget)
    : m_widget(widget)
{
}

void QtControl::SetWindowText(const std::string& text)
{
    // The lambda captures `text` by reference, which holds only because RunOnUiThread waits for it
    // to finish.
    RunOnUiThread([&] {
        const QString value = QString::fromStdString(text);
        // The first matching kind wins: button, label, line edit, group box. Any other widget
        // ignores the text.
        if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
            button->setText(value);
        else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
            label->setText(value);
            // A text too long for a page's label is elided; the whole one becomes its tooltip.
            if (auto* fitted = qobject_cast<QtFittedLabel*>(label))
                fitted->Refit();
        } else if (auto* edit = qobject_cast<QLineEdit*>(m_widget))
            edit->setText(value);
        else if (auto* group = qobject_cast<QGroupBox*>(m_widget))
            group->setTitle(value);
    });
}

std::string QtControl::GetWindowText()
{
    return RunOnUiThread([&] {
        QString value;
        if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
            value = button->text();
        else if (auto* label = qobject_cast<QLabel*>(m_widget))
            value = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(m_widget))
            value = edit->text();
        else if (auto* group = qobject_cast<QGroupBox*>(m_widget))
            value = group->title();
        // A widget of another kind, or one that has gone, gives an empty string.
        return value.toStdString();
    });
}

void QtControl::ShowWindow(bool show)
{
    RunOnUiThread([&] {
        // m_widget is a QPointer, so it reads null once the widget is destroyed and the call does
        // nothing.
        if (m_widget)
            m_widget->setVisible(show);
    });
}

void QtControl::EnableWindow(bool enable)
{
    RunOnUiThread([&] {
        if (m_widget)
            m_widget->setEnabled(enable);
    });
}

bool QtControl::IsWindowVisible()
{
    // isHidden reports only the widget's own hidden state, so a control on a page that is not
    // shown still counts as visible unless it was hidden itself.
    return RunOnUiThread([&] { return m_widget && !m_widget->isHidden(); });
}

bool QtControl::IsWindowEnabled()
{
    return RunOnUiThread([&] { return m_widget && m_widget->isEnabled(); });
}

int QtControl::GetCheck()
{
    return RunOnUiThread([&] {
        auto* button = qobject_cast<QAbstractButton*>(m_widget);
        // A button that is not checkable, or any other widget, reads 0.
        return button && button->isCheckable() && button->isChecked() ? 1 : 0;
    });
}

void QtControl::SetCheck(int state)
{
    RunOnUiThread([&] {
        auto* button = qobject_cast<QAbstractButton*>(m_widget);
        // Any nonzero state checks the button, so 2 checks it as 1 does.
        if (button && button->isCheckable())
            button->setChecked(state != 0);
    });
}

QtProgressBar::QtProgressBar(QProgressBar* bar)
    : m_bar(bar)
{
}

void QtProgressBar::SetRange32(int lower, int upper)
{
    RunOnUiThread([&] {
        if (m_bar)
            m_bar->setRange(lower, upper);
    });
}

void QtProgressBar::SetPos(int position)
{
    RunOnUiThread([&] {
        // Out of range, the bar clamps as PBM_SETPOS does (QProgressBar would ignore it).
        if (m_bar)
            m_bar->setValue(std::clamp(position, m_bar->minimum(), m_bar->maximum()));
    });
}

void QtProgressBar::ShowWindow(bool show)
{
    RunOnUiThread([&] {
        if (m_bar)
            m_bar->setVisible(show);
    });
}

int QtProgressBar::GetPos()
{
    // A bar that has gone reads 0. For SetPos on a range of 0 to 100, a request of 150 was stored
    // as 100.
    return RunOnUiThread([&] { return m_bar ? m_bar->value() : 0; });
}
