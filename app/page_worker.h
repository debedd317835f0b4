// The worker thread of a page: one at a time, started only once the last one has made its
// last call on the page, and stopped and waited for, without blocking its calls, when it goes.
#pragma once

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/qt_ui_thread.h"

#include <atomic>
#include <functional>
#include <thread>

class PageWorker {
public:
    PageWorker() = default;
    ~PageWorker() { StopAndWait(); }
    PageWorker(const PageWorker&) = delete;
    PageWorker& operator=(const PageWorker&) = delete;

    // False, and nothing started, while the last worker has not returned yet.
    bool Start(std::function<void()> work)
    {
        if (!m_done.load())
            return false;
        Wait();
        m_done.store(false);
        s_alive.fetch_add(1);
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            s_alive.fetch_sub(1);
            m_done.store(true);
        });
        return true;
    }
    // True once the last worker has returned (also when none was started).
    bool Done() const { return m_done.load(); }
    // True while a worker of any page has not returned yet: it may still use the pages and
    // the work folder, even when it has already cleared the running flag.
    static bool AnyAlive() { return s_alive.load() > 0; }

    // Returns once the last worker has returned. The worker makes its calls on the pages on
    // the UI thread and waits for them, so a wait on the UI thread goes on taking those calls.
    void Wait()
    {
        WaitServingUiThread([this] { return Done(); });
        if (m_thread.joinable())
            m_thread.join();
    }
    // The running flag cleared for a worker that has not returned, which then ends at its
    // next test of the flag; then the wait.
    void StopAndWait()
    {
        if (!Done())
            AfxGetApp()->m_bRunning.store(0);
        Wait();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    inline static std::atomic<int> s_alive{0};
};
