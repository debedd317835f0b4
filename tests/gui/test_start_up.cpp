// Start-up: the machine-wide name between real processes, the program without a display, and
// the real program run twice on its own X server.
#include "app/wizard/single_instance.h"
#include "child_process.h"
#include "platform/single_instance.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string(DECKMENDER_BUILD_DIR) + "/app/deckmender";

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A forked process that takes the name, says so through a pipe and waits to be killed.
pid_t ForkHolder(const std::string& name)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        MachineWideName held;
        const char taken = held.Take(name) ? 'y' : 'n';
        (void)!::write(fds[1], &taken, 1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    char taken = 0;
    const bool ok = ::read(fds[0], &taken, 1) == 1 && taken == 'y';
    ::close(fds[0]);
    return ok ? pid : -1;
}

TEST(MachineWideName, OneProcessHoldsItAndAKilledHolderLeavesNoStaleName)
{
    const std::string name = "deckmender-test-" + std::to_string(::getpid());
    const pid_t holder = ForkHolder(name);
    ASSERT_GT(holder, 0);

    MachineWideName second;
    EXPECT_FALSE(second.Take(name));
    EXPECT_TRUE(second.AlreadyHeld());
    EXPECT_FALSE(second.Held());

    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(second.Take(name));
    EXPECT_FALSE(second.AlreadyHeld());

    // A program started by the holder does not keep the name once the holder lets it go. It
    // speaks once its start is complete: the descriptors marked close-on-exec are closed only
    // after the process shows the new program, so that alone does not say it.
    TempDir tmp;
    const std::string said = (tmp / "said.txt").string();
    ChildProcess started({"sh", "-c", "echo started; exec sleep 30"}, {}, said);
    for (const auto giveUp = std::chrono::steady_clock::now() + 1min;
         ReadText(said) != "started\n" && std::chrono::steady_clock::now() < giveUp;)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ReadText(said), "started\n");
    second.Release();
    MachineWideName third;
    EXPECT_TRUE(third.Take(name));
}

TEST(MachineWideName, ANameTooLongForTheAddressIsRefusedWithoutBeingHeld)
{
    MachineWideName name;
    EXPECT_FALSE(name.Take(std::string(200, 'x')));
    EXPECT_FALSE(name.AlreadyHeld());
    EXPECT_FALSE(name.Take(""));
}

// The size of a window as "WIDTHxHEIGHT", empty when there is no such window.
std::string WindowSize(const std::string& display, const std::string& id)
{
    const std::string geometry =
        CommandOutput("DISPLAY=" + display + " xdotool getwindowgeometry " + id + " 2>/dev/null");
    const auto at = geometry.find("Geometry: ");
    return at == std::string::npos ? std::string() : geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
}

std::vector<std::string> VisibleProgramWindowIds(const std::string& display)
{
    std::istringstream listed(CommandOutput("DISPLAY=" + display +
                                            " xdotool search --onlyvisible --class 'Tarnwick Deckmender' 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; listed >> id;)
        ids.push_back(id);
    return ids;
}

// The program's windows on the display, as "WIDTHxHEIGHT" of each visible one.
std::vector<std::string> VisibleProgramWindows(const std::string& display)
{
    std::vector<std::string> sizes;
    for (const std::string& id : VisibleProgramWindowIds(display))
        if (const std::string size = WindowSize(display, id); !size.empty())
            sizes.push_back(size);
    return sizes;
}

// The size of the program's window that has the keyboard focus, empty when none of them has it.
std::string FocusedProgramWindow(const std::string& display)
{
    std::istringstream focus(CommandOutput("DISPLAY=" + display + " xdotool getwindowfocus 2>/dev/null"));
    std::string id;
    focus >> id;
    const std::vector<std::string> ids = VisibleProgramWindowIds(display);
    return std::find(ids.begin(), ids.end(), id) != ids.end() ? WindowSize(display, id) : std::string();
}

bool WaitForWindows(const std::string& display, const std::vector<std::string>& expected)
{
    for (auto deadline = std::chrono::steady_clock::now() + 2min; std::chrono::steady_clock::now() < deadline;) {
        std::vector<std::string> shown = VisibleProgramWindows(display);
        std::sort(shown.begin(), shown.end());
        if (shown == expected)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Everything that runs the real program is one test: the program takes the machine-wide name,
// so two of these running side by side would see each other.
TEST(StartUp, OneInstanceAtATimeAndNoDisplayRefusedWithOneLine)
{
    TempDir tmp;
    const std::string log = (tmp / "out.txt").string();
    {
        CSingleInstance first;
        if (first.m_dwCreateError == ERROR_ALREADY_EXISTS)
            GTEST_SKIP() << "another Tarnwick Deckmender runs on this machine";
        ASSERT_TRUE(first.m_hMutex.Held());
        // The abstract socket's name as the system lists it.
        EXPECT_NE(ReadText("/proc/net/unix").find("@Global\\{TARNWICK_DECKMENDER_V2.0}"), std::string::npos);
        CSingleInstance second;
        EXPECT_EQ(second.m_dwCreateError, ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(second.m_hMutex.Held());
    }

    // No display at all: one line on stderr and a non-zero exit, no crash.
    ChildProcess headless({kProgram}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
                                       {"TMPDIR", tmp.path().string()}}, log);
    const std::optional<int> status = headless.Wait(2min);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_NE(WEXITSTATUS(*status), 0);
    const std::string said = ReadText(log);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("display"), std::string::npos) << said;

    if (!ProgramOnPath("Xvfb") || !ProgramOnPath("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed to run the program itself";
    XvfbServer x;
    ASSERT_FALSE(x.Display().empty());
    // Under the leak checker: fontconfig keeps its cache once text is drawn, and D-Bus its
    // connection data; neither is the program's.
    std::ofstream((tmp / "lsan.supp").string()) << "leak:libfontconfig\nleak:libdbus-1\n";
    const std::map<std::string, std::string> env{{"DISPLAY", x.Display()}, {"QT_QPA_PLATFORM", ""},
                                                 {"TMPDIR", tmp.path().string()},
                                                 {"LSAN_OPTIONS", "suppressions=" + (tmp / "lsan.supp").string()}};

    // The first instance shows the main page (750 x 488).
    const std::string firstLog = (tmp / "first.txt").string();
    auto first = std::make_unique<ChildProcess>(std::vector<std::string>{kProgram}, env, firstLog);
    if (!WaitForWindows(x.Display(), {"750x488"})) {
        const std::vector<std::string> shown = VisibleProgramWindows(x.Display());
        const bool ended = first->Wait(0ms).has_value();
        first.reset();
        // The name is machine-wide: a copy started elsewhere meanwhile makes ours the second.
        CSingleInstance other;
        if (other.m_dwCreateError == ERROR_ALREADY_EXISTS)
            GTEST_SKIP() << "another Tarnwick Deckmender started on this machine meanwhile";
        FAIL() << "no main page; windows shown: " << shown.size() << "; the program "
               << (ended ? "ended" : "still ran") << " and said:\n" << ReadText(firstLog);
    }

    // The second shows only the notice, and ends normally once it is answered.
    ChildProcess second({kProgram}, env);
    std::vector<std::string> shown;
    for (auto deadline = std::chrono::steady_clock::now() + 2min;
         shown.size() < 2 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
        shown = VisibleProgramWindows(x.Display());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "750x488"), 1);
    EXPECT_FALSE(second.Wait(300ms).has_value());
    // The key goes to the window with the focus, which the notice takes only once its program
    // has handled its showing; pressed before, Return would reach the main page.
    std::string focused;
    for (auto deadline = std::chrono::steady_clock::now() + 2min;
         ((focused = FocusedProgramWindow(x.Display())).empty() || focused == "750x488") &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(focused.empty() || focused == "750x488") << "the notice never took the focus: " << focused;
    CommandOutput("DISPLAY=" + x.Display() + " xdotool key Return");
    const std::optional<int> secondStatus = second.Wait(2min);
    ASSERT_TRUE(secondStatus.has_value());
    EXPECT_TRUE(WIFEXITED(*secondStatus));
    EXPECT_EQ(WEXITSTATUS(*secondStatus), 0);
    EXPECT_TRUE(WaitForWindows(x.Display(), {"750x488"}));

    // A killed first instance leaves no stale name: the next start is a first instance again.
    first.reset();
    ASSERT_TRUE(WaitForWindows(x.Display(), {}));
    ChildProcess third({kProgram}, env);
    EXPECT_TRUE(WaitForWindows(x.Display(), {"750x488"}));
}

}  // namespace
