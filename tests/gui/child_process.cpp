// Starting, waiting for and killing child processes, and a private Xvfb.
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when a Unix socket of this address listens. /proc/net/unix shows a bound socket at
// once, and marks it as accepting connections only once it listens; a client that connects
// in between is refused.
bool Listening(const std::string& address)
{
    constexpr unsigned long kAcceptingConnections = 0x10000;
    std::istringstream table(ReadFile("/proc/net/unix"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        if (fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path && path == address &&
            (std::strtoul(flags.c_str(), nullptr, 16) & kAcceptingConnections) != 0)
            return true;
    }
    return false;
}

}  // namespace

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
    // A polite end first: Xvfb removes its lock file and socket on SIGTERM, and a lock left
    // behind would keep its display number taken for every later test.
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    if (Wait(std::chrono::seconds(3)).has_value())
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_reaped = true;
}

XvfbServer::XvfbServer()
{
    // A display number no live server uses, by its lock file or as an abstract socket (X
    // clients try the abstract one first, and it is shared beyond this file system).
    const std::string sockets = ReadFile("/proc/net/unix");
    for (int number = 100 + ::getpid() % 400; number < 600; ++number) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        // A lock file whose server has died is stale: Xvfb takes such a number over itself.
        const int holder = std::atoi(ReadFile("/tmp/.X" + std::to_string(number) + "-lock").c_str());
        if ((holder > 0 && (::kill(holder, 0) == 0 || errno == EPERM)) ||
            sockets.find("@" + name + "\n") != std::string::npos)
            continue;
        // -noreset: by default the server starts over whenever its last client leaves, and a
        // client connecting in that moment is refused (xdotool polling while the program starts).
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", ":" + std::to_string(number), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"},
            std::map<std::string, std::string>{});
        // Ours once the lock file names our server and it listens; another server that took
        // the number first makes ours end. A busy machine can take long to start it.
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             std::chrono::steady_clock::now() < giveUp;) {
            if (m_process->Wait(std::chrono::milliseconds(25)).has_value())
                break;
            const int locker = std::atoi(ReadFile("/tmp/.X" + std::to_string(number) + "-lock").c_str());
            if (locker == m_process->Pid() && Listening("@" + name)) {
                m_display = ":" + std::to_string(number);
                return;
            }
        }
        m_process.reset();
    }
}

XvfbServer::~XvfbServer() = default;
