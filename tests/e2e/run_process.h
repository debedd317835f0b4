// Runs a child program for the end-to-end tests: its own process group, its own temporary
// folder, a time limit after which the whole group is killed, so nothing is left behind.
#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

struct ProcessResult {
    bool timedOut = false;
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
};

// Starts argv in a process group of its own with TMPDIR set to tmpDir (when not empty); output
// goes to logPath (or nowhere), standard output to outputFd instead when one is given. Returns
// the child's id, or -1.
inline pid_t StartProcess(const std::vector<std::string>& argv, const std::string& tmpDir,
                          const std::string& logPath = "/dev/null", int outputFd = -1)
{
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::setpgid(0, 0);
        if (!tmpDir.empty())
            ::setenv("TMPDIR", tmpDir.c_str(), 1);
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        if (outputFd >= 0)
            ::dup2(outputFd, 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Waits for a child of StartProcess; after the time limit its whole group is killed.
inline ProcessResult WaitForProcess(pid_t pid, std::chrono::seconds limit)
{
    ProcessResult result;
    if (pid < 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever the child started in its group (soffice forks) goes with it.
    ::kill(-pid, SIGKILL);
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (!result.timedOut && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

// Runs argv with TMPDIR set to tmpDir (when not empty); output goes to logPath (or nowhere).
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& tmpDir,
                                std::chrono::seconds limit, const std::string& logPath = "/dev/null")
{
    return WaitForProcess(StartProcess(argv, tmpDir, logPath), limit);
}

// A child's standard output that holds the child once it has written `through`, byte for byte:
// a pipe of one page, filled beforehand so that `through` is exactly what still fits. The
// child's next write waits until this side reads, so the child can get no further than that
// write, however fast or slow it runs. Each line the driver prints is one write.
class HeldOutput {
public:
    explicit HeldOutput(std::string through) : m_through(std::move(through))
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_read = fds[0];
        m_write = fds[1];
        const long page = ::sysconf(_SC_PAGESIZE);
        if (::fcntl(m_write, F_SETPIPE_SZ, page) != page || m_through.size() >= static_cast<std::size_t>(page))
            return;
        m_filler = static_cast<std::size_t>(page) - m_through.size();
        m_ready = ::write(m_write, std::string(m_filler, '.').data(), m_filler) == static_cast<ssize_t>(m_filler);
    }
    ~HeldOutput()
    {
        CloseWriteEnd();
        if (m_read >= 0)
            ::close(m_read);
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    // Starts argv as StartProcess does, with this pipe as its standard output.
    pid_t Start(const std::vector<std::string>& argv, const std::string& tmpDir, const std::string& logPath)
    {
        const pid_t pid = m_ready ? StartProcess(argv, tmpDir, logPath, m_write) : -1;
        // Only the child writes from here on, so the pipe ends when the child does.
        CloseWriteEnd();
        return pid;
    }

    // Waits until the child is held: all it may write is in the pipe and it is in a write to its
    // standard output, which cannot complete. False when it ended first or the time ran out.
    bool WaitUntilHeld(pid_t pid, std::chrono::seconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid)
                return false;
            int queued = 0;
            if (::ioctl(m_read, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) == m_filler + m_through.size() &&
                WritingToOutput(pid))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Lets the child go on and reads its standard output to the end (or until the time runs
    // out): everything it wrote, `through` first when it was held where the test meant.
    std::string ReadToTheEnd(std::chrono::seconds limit)
    {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_read, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            const ssize_t got = ::read(m_read, buffer, sizeof buffer);
            if (got <= 0)
                break;
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all.size() >= m_filler ? all.substr(m_filler) : std::string();
    }

private:
    // True while the process's main thread is in a write to its standard output.
    static bool WritingToOutput(pid_t pid)
    {
        std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        std::string fd;
        syscall >> number >> fd;
        return number == SYS_write && fd == "0x1";
    }
    void CloseWriteEnd()
    {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
    }

    std::string m_through;
    int m_read = -1, m_write = -1;
    std::size_t m_filler = 0;
    bool m_ready = false;
};
