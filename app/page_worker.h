// The worker thread of a page: one at a time, started only once the last one has made its
// last call on the page, and joined when the page goes.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class PageWorker {
public:
    PageWorker() = default;
    // The page is destroyed only while its worker makes no more calls on it (its Back, Home
    // and Close refuse until then), so the join cannot wait on the page's own thread.
    ~PageWorker() { Join(); }
    PageWorker(const PageWorker&) = delete;
    PageWorker& operator=(const PageWorker&) = delete;

    // False, and nothing started, while the last worker has not returned yet.
    bool Start(std::function<void()> work)
    {
        if (!m_done.load())
            return false;
        Join();
        m_done.store(false);
        m_thread = std::thread([this, work = std::move(work)] {
            work();
            m_done.store(true);
        });
        return true;
    }
    // True once the last worker has returned (also when none was started).
    bool Done() const { return m_done.load(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{true};
};
