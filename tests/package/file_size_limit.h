// Test helper: a file-size limit that stands in for a full disk, for as long as the object lives.
#pragma once

#include <csignal>
#include <sys/resource.h>

// A file-size limit stands in for a full disk: a write past it fails (SIGXFSZ is ignored
// meanwhile). The old limit and signal handler come back when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        if (m_oldHandler != SIG_ERR)
            std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return m_active; }

private:
    struct rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_ERR;
    bool m_active = false;
};
