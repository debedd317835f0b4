// Running a piece of work on the UI thread from any thread and waiting for its result, the way
// SendMessage hands a message to the window's thread: direct on the UI thread, queued otherwise.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>

template <typename F>
auto RunOnUiThread(F&& work) -> decltype(work())
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would deadlock, hence the direct call.
    if (app == nullptr || QThread::currentThread() == app->thread())
        return work();
    if constexpr (std::is_void_v<decltype(work())>) {
        QMetaObject::invokeMethod(app, [&] { work(); }, Qt::BlockingQueuedConnection);
    } else {
        decltype(work()) result{};
        QMetaObject::invokeMethod(app, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
