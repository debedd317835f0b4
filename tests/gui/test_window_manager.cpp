// A page on a real X server with a real window manager (Xvfb and openbox): a quick click on a
// free point leaves the page where it is, a drag moves it, and minimise and restore work.
#include "child_process.h"
#include "platform/qt_dialog.h"
#include "tests/support/commands.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

const DialogTemplate kTemplate{903, 500, 300, false, {{2, ControlKind::PushButton, "Close", 439, 277, 55, 18}}};

// Keeps the UI thread's events going for a while, as the user's desktop would.
void Pump(std::chrono::milliseconds duration)
{
    for (auto end = std::chrono::steady_clock::now() + duration; std::chrono::steady_clock::now() < end;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
}

class UnderWindowManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ProgramOnPath("Xvfb") || !ProgramOnPath("openbox") || !ProgramOnPath("xdotool") || !ProgramOnPath("xprop"))
            return;
        s_x = std::make_unique<XvfbServer>();
        if (s_x->Display().empty())
            return;
        s_wm = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"},
                                              std::map<std::string, std::string>{{"DISPLAY", s_x->Display()}});
        std::this_thread::sleep_for(1s);
        // The one QApplication of this test program talks to that server.
        ::setenv("DISPLAY", s_x->Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "gui-test-window-manager";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite()
    {
        s_app.reset();
        s_wm.reset();
        s_x.reset();
    }

    void SetUp() override
    {
        if (!s_app)
            GTEST_SKIP() << "Xvfb, openbox, xdotool and xprop are needed";
        m_page = std::make_unique<QtDialog>(kTemplate, nullptr);
        m_page->Create();
        m_page->ShowWindow(SW_SHOW);
        Pump(800ms);
    }
    void TearDown() override { m_page.reset(); }

    // The page's place on the screen as the X server has it.
    QPoint Place()
    {
        Pump(300ms);
        std::istringstream geometry(CommandOutput("DISPLAY=" + s_x->Display() + " xdotool getwindowgeometry " +
                                                  std::to_string(m_page->GetWindow()->winId())));
        std::string word;
        int x = -1;
        int y = -1;
        while (geometry >> word) {
            if (word == "Position:") {
                char comma = 0;
                geometry >> x >> comma >> y;
            }
        }
        return QPoint(x, y);
    }
    // xdotool commands, given while the program is busy elsewhere: a click's press and release
    // both wait in the queue before the page sees the press.
    void Pointer(const std::string& commands)
    {
        CommandOutput("DISPLAY=" + s_x->Display() + " xdotool " + commands);
    }

    static std::unique_ptr<XvfbServer> s_x;
    static std::unique_ptr<ChildProcess> s_wm;
    static std::unique_ptr<QApplication> s_app;
    std::unique_ptr<QtDialog> m_page;
};

std::unique_ptr<XvfbServer> UnderWindowManager::s_x;
std::unique_ptr<ChildProcess> UnderWindowManager::s_wm;
std::unique_ptr<QApplication> UnderWindowManager::s_app;

TEST_F(UnderWindowManager, AQuickClickOnAFreePointLeavesThePageAndADragMovesIt)
{
    const QPoint start = Place();
    ASSERT_NE(start, QPoint(-1, -1));
    const QPoint free = start + QPoint(300, 300);

    Pointer("mousemove " + std::to_string(free.x()) + " " + std::to_string(free.y()) + " click 1");
    Pump(300ms);
    Pointer("mousemove " + std::to_string(free.x() + 120) + " " + std::to_string(free.y() + 80));
    EXPECT_EQ(Place(), start) << "the page followed the pointer after a click";

    Pointer("mousemove " + std::to_string(free.x()) + " " + std::to_string(free.y()) + " mousedown 1");
    Pump(200ms);
    for (int step = 1; step <= 10; ++step) {
        Pointer("mousemove " + std::to_string(free.x() + step * 10) + " " + std::to_string(free.y() + step * 5));
        Pump(50ms);
    }
    Pointer("mouseup 1");
    const QPoint moved = Place() - start;
    EXPECT_GT(moved.x(), 50);
    EXPECT_GT(moved.y(), 25);
}

TEST_F(UnderWindowManager, MinimiseAndRestoreShowTheSamePage)
{
    // The state the window manager gives the page's window.
    auto state = [this] {
        Pump(500ms);
        const std::string said = CommandOutput("DISPLAY=" + s_x->Display() + " xprop -id " +
                                               std::to_string(m_page->GetWindow()->winId()) + " WM_STATE");
        return said.find("Iconic") != std::string::npos ? "iconic" : said.find("Normal") != std::string::npos ? "normal" : "?";
    };
    ASSERT_EQ(std::string(state()), "normal");
    m_page->ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(std::string(state()), "iconic");
    EXPECT_TRUE(m_page->GetWindow()->isMinimized());
    m_page->ShowWindow(SW_SHOWNORMAL);
    EXPECT_EQ(std::string(state()), "normal");
    EXPECT_FALSE(m_page->GetWindow()->isMinimized());
    EXPECT_TRUE(m_page->IsWindowVisible());
}

}  // namespace
