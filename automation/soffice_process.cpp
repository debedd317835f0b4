// The guardian between the program and soffice: soffice hands its work to soffice.bin, a
// process of its own that a parent-death signal on soffice would not reach, so a guardian that
// gets that signal kills the whole process group instead.
#include "automation/soffice_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs in the guardian, after fork: async-signal-safe calls only.
void KillGroup(int)
{
    ::kill(0, SIGKILL);
}

[[noreturn]] void RunSoffice(char* const* argv, char* const* envp)
{
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

[[noreturn]] void Guard(pid_t parent, char* const* argv, char* const* envp)
{
    ::setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = &KillGroup;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the death signal was asked for.
    if (::getppid() != parent)
        ::_exit(127);
    const pid_t child = ::fork();
    if (child == 0)
        RunSoffice(argv, envp);
    if (child < 0)
        ::_exit(127);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::string FileUrl(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    auto escape = [](std::string& url, unsigned char c) {
        url += '%';
        url += hex[c >> 4];
        url += hex[c & 15];
    };
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else if (c < 0x80) {
            escape(url, c);
        } else {
            // The Latin-1 character of this byte, in UTF-8.
            escape(url, static_cast<unsigned char>(0xC0 | (c >> 6)));
            escape(url, static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    return url;
}

std::vector<std::string> SofficeEnvironment(const std::string& tmpDir, bool pathsPastAscii)
{
    std::vector<std::string> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TMPDIR=", 0) == 0 || (pathsPastAscii && entry.rfind("LC_ALL=", 0) == 0))
            continue;
        environment.push_back(entry);
    }
    environment.push_back("TMPDIR=" + tmpDir);
    if (pathsPastAscii)
        environment.push_back("LC_ALL=C");
    return environment;
}

pid_t StartGuardedSoffice(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    // Everything the two children need is made before fork: after it, in a program with
    // threads, only async-signal-safe calls are allowed.
    std::vector<std::string> args = argv, env = environment;
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    const pid_t parent = ::getpid();
    const pid_t guardian = ::fork();
    if (guardian == 0)
        Guard(parent, argp.data(), envp.data());
    if (guardian < 0)
        return -1;
    // Also here, so that the group exists before the caller may kill it.
    ::setpgid(guardian, guardian);
    return guardian;
}
