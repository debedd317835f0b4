// Runs a child program for the end-to-end tests: its own process group, its own temporary
// folder, a time limit after which the whole group is killed, so nothing is left behind.
#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

struct ProcessResult {
    bool timedOut = false;
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
};

// Starts argv in a process group of its own with TMPDIR set to tmpDir (when not empty); output
// goes to logPath (or nowhere). Returns the child's id, or -1.
inline pid_t StartProcess(const std::vector<std::string>& argv, const std::string& tmpDir,
                          const std::string& logPath = "/dev/null")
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
