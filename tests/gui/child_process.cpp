// Starting, waiting for and killing child processes, and a private Xvfb.
#include "child_process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env, const std::string& outputPath)
{
    // Everything the child needs is made before the fork: only async-signal-safe calls after.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : env) {
        if (value.empty())
            environment.erase(name);
        else
            environment[name] = value;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& arg : arguments)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const int fd = ::open(outputPath.empty() ? "/dev/null" : outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    m_pid = ::fork();
    if (m_pid != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    ::setpgid(0, 0);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
}

ChildProcess::~ChildProcess()
{
    Kill();
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    if (m_pid <= 0 || m_reaped)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::Kill()
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
}

XvfbServer::XvfbServer()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Xvfb picks a free display number and writes it to the descriptor it is given.
    const std::string fd = std::to_string(fds[1]);
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec Xvfb -displayfd " + fd + " -screen 0 1280x1024x24 -nolisten tcp"},
        std::map<std::string, std::string>{});
    ::close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

XvfbServer::~XvfbServer() = default;
