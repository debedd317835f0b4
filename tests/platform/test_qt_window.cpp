// Window messages sent from a worker run on the receiver's thread, and the sender waits.
#include "platform/qt_window.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

TEST(QtWindow, SendFromAWorkerRunsOnTheOwnerThreadAndReturnsTheResult)
{
    const QCoreApplication& app = *QCoreApplication::instance();
    QThread* handlerThread = nullptr;
    QtWindow window([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        handlerThread = QThread::currentThread();
        return static_cast<LRESULT>(message + wParam + static_cast<WPARAM>(lParam));
    });

    std::atomic<bool> done{false};
    LRESULT fromWorker = 0;
    std::thread worker([&] {
        fromWorker = SendMessage(&window, WM_USER + 1, 2, 3);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();

    EXPECT_EQ(fromWorker, static_cast<LRESULT>(WM_USER + 6));
    EXPECT_EQ(handlerThread, app.thread());

    // On the owner's own thread the call is direct (a queued call would deadlock).
    handlerThread = nullptr;
    EXPECT_EQ(SendMessage(&window, 1, 1, 1), 3);
    EXPECT_EQ(handlerThread, app.thread());
    EXPECT_EQ(SendMessage(nullptr, 1, 1, 1), 0);
}
