// Tests of the work folder's lock between two real processes: one run holds it while the other
// is refused, and its work folder is not deleted, until the holder ends or is killed.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/work_dir_lock.h"
#include "tests/package/private_temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A second process that takes the lock, deletes and re-creates the work folder as a run
// does, reports on a pipe and then waits until it is killed or told to release.
class Holder {
public:
    Holder()
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            WorkDirLock lock;
            char held = lock.TryAcquire() ? 'y' : 'n';
            CTarnSlidemendDlgProjApp* app = AfxGetApp();
            app->DeleteWorkDir();
            app->GetWorkDir();
            app->DeleteWorkDir();
            (void)!::write(ready[1], &held, 1);
            char c;
            (void)!::read(go[0], &c, 1);  // returns when the test releases (or dies)
            lock.Release();
            (void)!::write(ready[1], &held, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_ready = ready[0];
        m_go = go[1];
        char held = 0;
        m_held = ::read(m_ready, &held, 1) == 1 && held == 'y';
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_ready);
        ::close(m_go);
    }
    bool Held() const { return m_held; }
    // Lets the holder release its lock and waits until it has (it stays alive).
    void Release()
    {
        char c = 'r';
        (void)!::write(m_go, &c, 1);
        (void)!::read(m_ready, &c, 1);
    }
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1, m_go = -1;
    bool m_held = false;
};

class WorkDirLockTest : public PrivateTempFolder {
protected:
    // A file of a run's in the work folder, as a deletion outside the run finds it.
    std::string PlantRunFile()
    {
        const std::string file = AfxGetApp()->GetWorkDir() + "Sample.pptx";
        WriteFileBytes(file, "the run's template");
        return file;
    }
    bool WorkDirExists() const { return fs::exists(fs::symlink_status(m_temp / "tmp45DF")); }
};

}  // namespace

TEST_F(WorkDirLockTest, ASecondProcessIsRefusedUntilTheHolderReleases)
{
    Holder holder;
    ASSERT_TRUE(holder.Held());
    // The holder has deleted the work folder since it took the lock: the hold is on the lock
    // file beside it, which the deletions leave alone.
    EXPECT_FALSE(fs::exists(m_temp / "tmp45DF"));
    EXPECT_TRUE(fs::exists(WorkDirLock::LockFilePath()));

    WorkDirLock lock;
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_TRUE(lock.Busy());
    EXPECT_FALSE(lock.IsHeld());

    holder.Release();
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(lock.TryAcquire()) << "taking a held lock again keeps it";
}

TEST_F(WorkDirLockTest, AKilledHolderReleasesTheLock)
{
    Holder holder;
    ASSERT_TRUE(holder.Held());
    WorkDirLock lock;
    EXPECT_FALSE(lock.TryAcquire());
    holder.Kill();
    EXPECT_TRUE(lock.TryAcquire());
}

TEST_F(WorkDirLockTest, TwoLocksInOneProcessConflictAndReleaseOnDestruction)
{
    WorkDirLock second;
    {
        WorkDirLock first;
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_TRUE(second.Busy());
    }
    EXPECT_TRUE(second.TryAcquire());
    second.Release();
    EXPECT_FALSE(second.IsHeld());
    WorkDirLock third;
    EXPECT_TRUE(third.TryAcquire());
}

TEST_F(WorkDirLockTest, APlantedLinkIsNotFollowedAndIsNoBusyRun)
{
    WriteFileBytes(m_temp / "target", "keep");
    fs::create_symlink(m_temp / "target", WorkDirLock::LockFilePath());
    WorkDirLock lock;
    EXPECT_FALSE(lock.TryAcquire());
    EXPECT_FALSE(lock.Busy()) << "a lock file that cannot be had is not another run";
    EXPECT_NE(lock.Error(), 0);
    EXPECT_EQ(ReadFileBytes(m_temp / "target"), "keep");
}

TEST_F(WorkDirLockTest, DeleteWorkDirLeavesAnotherProcesssRunAloneUntilItsLockIsGone)
{
    struct Case {
        const char* what;
        void (*end)(Holder&);
    };
    const Case cases[] = {
        {"the holder releases", [](Holder& holder) { holder.Release(); }},
        {"the holder is killed", [](Holder& holder) { holder.Kill(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Holder holder;
        ASSERT_TRUE(holder.Held());
        const std::string file = PlantRunFile();
        AfxGetApp()->DeleteWorkDir();
        EXPECT_EQ(ReadFileBytes(file), "the run's template");
        WorkDirLock probe;
        EXPECT_FALSE(probe.TryAcquire()) << "the other run still holds its lock";
        EXPECT_TRUE(probe.Busy());

        c.end(holder);
        AfxGetApp()->DeleteWorkDir();
        EXPECT_FALSE(WorkDirExists());
        EXPECT_FALSE(WorkDirLock::HeldInThisProcess()) << "the deletion let its own hold go";
        Holder next;
        EXPECT_TRUE(next.Held()) << "a run can start after the deletion";
    }
}

// A run deletes its own work folder while it holds the lock, and the wizard's window deletes it
// on its own thread while this process holds the lock on another one.
TEST_F(WorkDirLockTest, DeleteWorkDirGoesOnWhileThisProcessHoldsTheLock)
{
    {
        WorkDirLock lock;
        ASSERT_TRUE(lock.TryAcquire());
        PlantRunFile();
        AfxGetApp()->DeleteWorkDir();
        EXPECT_FALSE(WorkDirExists());
        EXPECT_TRUE(lock.IsHeld());
        Holder other;
        EXPECT_FALSE(other.Held()) << "the run's hold outlives its own deletions";
    }

    std::promise<bool> held;
    std::promise<void> done;
    std::thread run([&] {
        WorkDirLock lock;
        held.set_value(lock.TryAcquire());
        done.get_future().wait();
    });
    ASSERT_TRUE(held.get_future().get());
    PlantRunFile();
    AfxGetApp()->DeleteWorkDir();
    EXPECT_FALSE(WorkDirExists());
    Holder other;
    EXPECT_FALSE(other.Held()) << "the other thread still holds the lock";
    done.set_value();
    run.join();
    EXPECT_FALSE(WorkDirLock::HeldInThisProcess());
}
