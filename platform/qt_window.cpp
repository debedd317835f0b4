// Blocking delivery of window messages to the thread that owns the receiver.
#include "platform/qt_window.h"

#include "platform/qt_ui_thread.h"

QtWindow::QtWindow(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

LRESULT QtWindow::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_handler)
        return 0;
    return RunOnThreadOf(this, [&] { return m_handler(message, wParam, lParam); });
}
