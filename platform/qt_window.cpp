// Blocking delivery of window messages to the thread that owns the receiver.
#include "platform/qt_window.h"

#include <QMetaObject>
#include <QThread>

QtWindow::QtWindow(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

LRESULT QtWindow::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_handler)
        return 0;
    if (QThread::currentThread() == thread())
        return m_handler(message, wParam, lParam);
    // A blocking queued call to one's own thread would deadlock, hence the test above.
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        this, [&] { result = m_handler(message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}
