// The exclusive hold a recovery run keeps on the user's work folder, so that two runs of one
// user never empty, fill or read each other's "tmp45DF".
#pragma once

#include <string>

// What a run says, and does nothing else, when another run holds the work folder.
inline constexpr char kAnotherRecoveryRunningMessage[] =
    "Another recovery process is running. Please wait until it has finished, then try again.";

// An exclusive lock on a lock file beside the work folder ("tmp45DF.lock" in the user's
// temporary folder), not on the folder itself: a run deletes and re-creates "tmp45DF" many
// times and must keep its hold across all of them. The system releases the lock when the
// process ends in any way, so a killed run never blocks the next one. Two objects conflict
// even inside one process; HeldInThisProcess tells this process's own hold from another's.
class WorkDirLock {
public:
    WorkDirLock() = default;
    ~WorkDirLock();  // releases
    WorkDirLock(const WorkDirLock&) = delete;
    WorkDirLock& operator=(const WorkDirLock&) = delete;

    // Takes the lock without waiting. True when this object holds it (also when it already
    // did); false when another run holds it or the lock file cannot be had (see Busy).
    bool TryAcquire();
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // After a failed TryAcquire: true when another run holds the lock, false when the lock
    // file could not be opened (the reason is then in Error, an errno value).
    bool Busy() const { return m_busy; }
    int Error() const { return m_error; }

    // The lock file's path for the current temporary folder.
    static std::string LockFilePath();
    // True while any object of this process, on any thread, holds the lock: no other process
    // can hold it then.
    static bool HeldInThisProcess();

private:
    int m_fd = -1;
    bool m_busy = false;
    int m_error = 0;
};
