// A page on a real X server with a real window manager (Xvfb and openbox): a quick click on a
// free point leaves the page where it is, a drag moves it, and minimise and restore work.
#include "child_process.h"
#include "platform/qt_dialog.h"
#include "tests/support/commands.h"
#include "tests/support/test_main.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <thread>
#include <xcb/xcb.h>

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

// Keeps the UI thread's events going until done() holds; false if it still does not after a
// limit that only a hang reaches (X servers and window managers are slow on a busy machine).
template <typename Done>
bool PumpUntil(Done done)
{
    for (auto end = std::chrono::steady_clock::now() + 2min; !done();) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(20ms);
    }
    return true;
}

// Counts the mouse presses, releases and moves a window receives from the X server.
class MouseCounter : public QObject {
public:
    int presses = 0;
    int releases = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        releases += event->type() == QEvent::MouseButtonRelease;
        moves += event->type() == QEvent::MouseMove;
        return false;
    }
};

// An X server of the test program's own with openbox managing it, started before the
// application object, which then talks to it; or what kept it from starting.
struct Desktop {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<XvfbServer> x;
    std::unique_ptr<ChildProcess> wm;
    std::string problem;
};

Desktop* g_desktop = nullptr;

std::shared_ptr<Desktop> StartDesktop()
{
    if (!ProgramOnPath("Xvfb") || !ProgramOnPath("openbox") || !ProgramOnPath("xdotool") || !ProgramOnPath("xprop"))
        return nullptr;
    auto desktop = std::make_shared<Desktop>();
    desktop->x = std::make_unique<XvfbServer>();
    if (desktop->x->Display().empty())
        return nullptr;
    // openbox runs its start-up command once it manages windows; a window mapped before
    // then can be lost (never mapped, never managed).
    desktop->dir = std::make_unique<TempDir>();
    const std::filesystem::path ready = *desktop->dir / "openbox-ready";
    desktop->wm = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable", "--startup", "touch '" + ready.string() + "'"},
        std::map<std::string, std::string>{{"DISPLAY", desktop->x->Display()}});
    g_desktop = desktop.get();
    for (auto end = std::chrono::steady_clock::now() + 2min; !std::filesystem::exists(ready);) {
        if (std::chrono::steady_clock::now() > end) {
            desktop->problem = "openbox did not start on " + desktop->x->Display();
            return desktop;
        }
        std::this_thread::sleep_for(50ms);
    }
    ::setenv("DISPLAY", desktop->x->Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return desktop;
}

const bool kDesktopStarted = RunBeforeTheApplication([] {
    std::shared_ptr<Desktop> desktop = StartDesktop();
    return std::shared_ptr<void>(desktop, desktop.get());
});

class UnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (g_desktop == nullptr)
            GTEST_SKIP() << "Xvfb, openbox, xdotool and xprop are needed";
        if (!g_desktop->problem.empty())
            FAIL() << g_desktop->problem;
        m_page = std::make_unique<QtDialog>(kTemplate, nullptr);
        m_page->Create();
        m_page->ShowWindow(SW_SHOW);
        // On the window itself: the page's widget is not told of moves without a button held.
        m_page->GetWindow()->windowHandle()->installEventFilter(&m_mouse);
        ASSERT_EQ(AwaitState("normal"), "normal") << "the window manager did not show the page";
    }
    void TearDown() override { m_page.reset(); }

    // The state the window manager gives the page's window: "normal", "iconic" or "?".
    std::string State()
    {
        const std::string said = CommandOutput("DISPLAY=" + g_desktop->x->Display() + " xprop -id " +
                                               std::to_string(m_page->GetWindow()->winId()) + " WM_STATE");
        return said.find("Iconic") != std::string::npos ? "iconic" : said.find("Normal") != std::string::npos ? "normal" : "?";
    }
    // The state once it is the one expected, or the last one seen when it never became that.
    std::string AwaitState(const std::string& expected)
    {
        std::string state;
        PumpUntil([&] { return (state = State()) == expected; });
        return state;
    }

    // The page's place on the screen as the X server has it.
    QPoint Place()
    {
        std::istringstream geometry(CommandOutput("DISPLAY=" + g_desktop->x->Display() + " xdotool getwindowgeometry " +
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
    // Waits until the window manager has handled all that the page's connection sent it so
    // far (a move asked for on a press, say) and the input that came before: it reads that
    // connection in order, and answers a request for the frame extents of a window not shown
    // yet by setting them on it. False only when that answer never came.
    bool WindowManagerCaughtUp()
    {
        xcb_connection_t* x = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const auto atom = [x](const char* name) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
            free(reply);
            return atom;
        };
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const xcb_window_t asking = xcb_generate_id(x);
        xcb_create_window(x, XCB_COPY_FROM_PARENT, asking, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = asking;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(x, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(x);
        const bool answered = PumpUntil([&] {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(x, xcb_get_property(x, 0, asking, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool set = reply != nullptr && xcb_get_property_value_length(reply) > 0;
            free(reply);
            return set;
        });
        xcb_destroy_window(x, asking);
        xcb_flush(x);
        return answered;
    }

    // xdotool commands, given while the program is busy elsewhere: a click's press and release
    // both wait in the queue before the page sees the press.
    void Pointer(const std::string& commands)
    {
        CommandOutput("DISPLAY=" + g_desktop->x->Display() + " xdotool " + commands);
    }

    std::unique_ptr<QtDialog> m_page;
    MouseCounter m_mouse;
};

TEST_F(UnderWindowManager, AQuickClickOnAFreePointLeavesThePageAndADragMovesIt)
{
    const QPoint start = Place();
    ASSERT_NE(start, QPoint(-1, -1));
    const QPoint free = start + QPoint(300, 300);

    Pointer("mousemove " + std::to_string(free.x()) + " " + std::to_string(free.y()) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return m_mouse.releases == 1; })) << "the page never saw the click";
    // A window manager asked to move the page on the press has taken the pointer by now, and
    // the page would not see it move.
    ASSERT_TRUE(WindowManagerCaughtUp()) << "the window manager did not answer";
    const int movesBefore = m_mouse.moves;
    Pointer("mousemove " + std::to_string(free.x() + 120) + " " + std::to_string(free.y() + 80));
    ASSERT_TRUE(PumpUntil([&] { return m_mouse.moves > movesBefore; })) << "the page never saw the pointer move";
    // A window manager that took the click for a move has had the motion by now, and has
    // moved the page.
    ASSERT_TRUE(WindowManagerCaughtUp()) << "the window manager did not answer";
    EXPECT_EQ(Place(), start) << "the page followed the pointer after a click";

    Pointer("mousemove " + std::to_string(free.x()) + " " + std::to_string(free.y()) + " mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return m_mouse.presses == 2; })) << "the page never saw the press";
    for (int step = 1; step <= 10; ++step) {
        Pointer("mousemove " + std::to_string(free.x() + step * 10) + " " + std::to_string(free.y() + step * 5));
        Pump(50ms);
    }
    // The window manager takes the move over when it gets round to it; the pointer shakes at
    // the last point until the page has followed it there.
    const QPoint last = free + QPoint(100, 50);
    int shake = 0;
    const bool followed = PumpUntil([&] {
        const QPoint moved = Place() - start;
        if (moved.x() > 50 && moved.y() > 25)
            return true;
        Pointer("mousemove " + std::to_string(last.x() + shake % 2) + " " + std::to_string(last.y()));
        ++shake;
        return false;
    });
    Pointer("mouseup 1");
    EXPECT_TRUE(followed) << "the page moved by " << (Place() - start).x() << ", " << (Place() - start).y();
}

TEST_F(UnderWindowManager, MinimiseAndRestoreShowTheSamePage)
{
    ASSERT_EQ(State(), "normal");
    m_page->ShowWindow(SW_MINIMIZE);
    EXPECT_EQ(AwaitState("iconic"), "iconic");
    EXPECT_TRUE(PumpUntil([&] { return m_page->GetWindow()->isMinimized(); }));
    m_page->ShowWindow(SW_SHOWNORMAL);
    EXPECT_EQ(AwaitState("normal"), "normal");
    EXPECT_TRUE(PumpUntil([&] { return !m_page->GetWindow()->isMinimized(); }));
    EXPECT_TRUE(m_page->IsWindowVisible());
}

}  // namespace
