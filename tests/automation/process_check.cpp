// Finding processes by their command line, to check that no soffice outlives a test.
#include "tests/automation/process_check.h"

#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Processes whose command line mentions text, other than this one.
std::vector<std::string> ProcessesMentioning(const std::string& text)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::string cmdline;
        try {
            cmdline = ReadFileBytes(entry.path() / "cmdline");
        } catch (...) {
            continue;
        }
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        if (cmdline.find(text) != std::string::npos)
            found.push_back(pid + ": " + cmdline);
    }
    return found;
}

// Killed processes can take a while to leave the process table on a busy machine: only one
// still there after a minute survived.
std::vector<std::string> SurvivorsMentioning(const std::string& text)
{
    std::vector<std::string> found = ProcessesMentioning(text);
    for (const auto giveUp = std::chrono::steady_clock::now() + 1min;
         !found.empty() && std::chrono::steady_clock::now() < giveUp;) {
        std::this_thread::sleep_for(100ms);
        found = ProcessesMentioning(text);
    }
    return found;
}
