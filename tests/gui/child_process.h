// Child processes for the start-up tests: started with their own environment changes, waited
// for with a time limit, and killed with their process group if still running at the end.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Starts argv; env entries with an empty value are removed from the environment. Standard
    // output and error go to outputPath (nowhere when empty).
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& outputPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The wait status once the process has ended within the limit, nothing otherwise.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    void Kill();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// An X server of its own for a test: Xvfb on a free display number, ended with the test.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    // ":N", or empty when Xvfb could not be started.
    const std::string& Display() const { return m_display; }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
};
