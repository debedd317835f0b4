// Running a piece of work on the thread of a Qt object from any thread and waiting for its
// result, the way SendMessage hands a message to the window's thread: direct on that thread,
// a blocking queued call otherwise. And the wait on the UI thread that keeps taking such calls.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <type_traits>

// Runs the work on the thread that owns context (directly when there is no context) and
// returns its result once it has run.
template <typename F>
auto RunOnThreadOf(QObject* context, F&& work) -> decltype(work())
{
    // A blocking queued call to one's own thread would deadlock, hence the direct call.
    if (context == nullptr || QThread::currentThread() == context->thread())
        return work();
    if constexpr (std::is_void_v<decltype(work())>) {
        QMetaObject::invokeMethod(context, [&] { work(); }, Qt::BlockingQueuedConnection);
    } else {
        decltype(work()) result{};
        QMetaObject::invokeMethod(context, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

template <typename F>
auto RunOnUiThread(F&& work) -> decltype(work())
{
    return RunOnThreadOf(QCoreApplication::instance(), std::forward<F>(work));
}

// Returns once done() holds. On the UI thread it goes on delivering the calls other threads
// hand to it meanwhile, since the thread waited for may itself be waiting for one of them.
// Posted events are delivered directly too: when the wait begins inside the handler of a
// posted event, the event loop takes the calls posted just before that handler began as
// already seen and would never deliver them.
inline void WaitServingUiThread(const std::function<bool()>& done)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool uiThread = app != nullptr && QThread::currentThread() == app->thread();
    while (!done()) {
        if (uiThread) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QThread::msleep(1);
    }
}
