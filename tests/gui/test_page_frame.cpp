// The page frame on real widgets: template layout, keyboard, dragging, Close, Home, Back, Next
// with page ownership, the Help menu, and controls and message boxes driven from a worker.
#include "gui_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "app/wizard/tarn_wizard_page.h"
#include "platform/file_system.h"
#include "platform/qt_dialog.h"
#include "platform/qt_list_view.h"
#include "platform/qt_message_box.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Control ids for the template below. A control's Qt object name is its id written in decimal, so
// Next is found as "1008", as the first test checks.
constexpr int kEdit = 1002;
constexpr int kNext = 1008;
constexpr int kHome = 1016;
constexpr int kFreeText = 1003;
// A private message id that only FramePage's OnMessage handler answers. Adding it to WM_USER keeps
// it out of the system's own message range.
constexpr UINT kTestMessage = WM_USER + 7;

// A 500 by 300 dialog-unit page, not visible on creation, then one row per control: id, kind, text
// and x, y, width, height in dialog units. The first test converts these units: 500 by 300 becomes
// 750 by 488 pixels. So one unit is 1.5 pixels across and 1.625 down (300 × 1.625 = 487.5, rounded
// to 488).
const DialogTemplate kFrameTemplate{900, 500, 300, false, {
    {IDC_STATIC, ControlKind::Bitmap, ":/art/bitmap/174.png", 0, 0, 500, 44},
    {kEdit, ControlKind::Edit, "", 35, 127, 397, 17},
    {kFreeText, ControlKind::Static, "free text", 40, 200, 300, 10},
    {IDC_HELP_BUTTON, ControlKind::MenuButton, "Help", 5, 277, 55, 18},
    {kHome, ControlKind::PushButton, "Home", 65, 277, 55, 18},
    {IDC_BACK_BUTTON, ControlKind::PushButton, "Back", 322, 277, 55, 18},
    {kNext, ControlKind::PushButton, "Next", 378, 277, 55, 18},
    {IDCANCEL, ControlKind::PushButton, "Close", 439, 277, 55, 18},
    {IDC_MINIMIZE_BUTTON, ControlKind::ImageButton, "", 463, 0, 18, 14},
    {IDC_CLOSE_IMAGE_BUTTON, ControlKind::ImageButton, "", 481, 0, 18, 14},
}};

// A page with every frame control, wired as the wizard pages wire them.
class FramePage : public CTarnWizardPage {
public:
    // guardedClose picks the handler that Close and the close image button share. The guarded one
    // refuses with a please-wait box while the app's running flag is set; the plain one asks
    // regardless, as the PageFrameClose cases show.
    explicit FramePage(QtDialog* parent, bool guardedClose = false)
        : CTarnWizardPage(kFrameTemplate, parent)
    {
        // Each command is routed to a member by control id. Back, Home, Help, Minimize and both
        // close handlers belong to the base page, so these tests exercise the shared frame
        // behaviour rather than test code.
        OnCommand(kNext, &FramePage::OnNext);
        OnCommand(IDC_BACK_BUTTON, &FramePage::BackToParent);
        OnCommand(kHome, &FramePage::OnHome);
        OnCommand(IDC_HELP_BUTTON, &FramePage::OnHelpMenu);
        OnCommand(IDC_MINIMIZE_BUTTON, &FramePage::OnMinimize);
        if (guardedClose) {
            OnCommand(IDCANCEL, &FramePage::OnCloseAppGuarded);
            OnCommand(IDC_CLOSE_IMAGE_BUTTON, &FramePage::OnCloseAppGuarded);
        } else {
            OnCommand(IDCANCEL, &FramePage::OnCloseApp);
            OnCommand(IDC_CLOSE_IMAGE_BUTTON, &FramePage::OnCloseApp);
        }
        // Answers wParam × 10 + lParam, so a message with 4 and 2 returns 42 and one with 1 and 2
        // returns 12. It also records the thread it ran on, so a test can prove that a message
        // sent from a worker was handled on the UI thread.
        OnMessage(kTestMessage, [this](WPARAM wParam, LPARAM lParam) {
            messageThread = QThread::currentThread();
            return static_cast<LRESULT>(wParam * 10 + static_cast<WPARAM>(lParam));
        });
    }

    // Counts presses so tests can tell whether a key or click reached Next. It then hands m_pNext
    // to the base, which fills it with the following page; a later press replaces what m_pNext
    // held.
    void OnNext()
    {
        ++nextPresses;
        CreateNextPage(m_pNext);
    }

    // Owns the page this page's Next created. Since each page owns its successor, resetting the
    // main page destroys the whole chain.
    std::unique_ptr<FramePage> m_pNext;
    int nextPresses = 0;
    QThread* messageThread = nullptr;

protected:
    // Runs when the window is created; SetUpFrame is told which ids act as Next and Home on this
    // page.
    bool OnInitDialog() override
    {
        SetUpFrame(kNext, kHome);
        return true;
    }
};

class PageFrame : public GuiTest {
protected:
    // Main page shown, as start-up leaves it, then Next twice: main -> second -> third.
    void OpenThreePages()
    {
        // Built without a parent, as the first page is. The template is not visible on creation,
        // so the page must be shown explicitly.
        m_main = std::make_unique<FramePage>(nullptr);
        m_main->Create();
        m_main->ShowWindow(SW_SHOW);
        Click(*m_main, kNext);
        // ASSERT only returns from this helper, but it stops it before the next click dereferences
        // a null pointer.
        ASSERT_NE(m_main->m_pNext, nullptr);
        Click(*m_main->m_pNext, kNext);
        ASSERT_NE(m_main->m_pNext->m_pNext, nullptr);
    }
    // Both accessors dereference without checks and rely on OpenThreePages having filled the
    // chain.
    FramePage& Second() { return *m_main->m_pNext; }
    FramePage& Third() { return *m_main->m_pNext->m_pNext; }

    // Destroys the main page, and with it every page reached through m_pNext, before the base
    // fixture's own teardown runs.
    void TearDown() override
    {
        m_main.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<FramePage> m_main;
};

TEST_F(PageFrame, ControlsStandAtTheirTemplateRectanglesAndAreFoundById)
{
    FramePage page(nullptr);
    ASSERT_TRUE(page.Create());
    // A second Create on the same object fails, so creation happens once per page.
    EXPECT_FALSE(page.Create());
    // 750 by 488 is the template's 500 by 300 units at 1.5 and 1.625 pixels per unit.
    EXPECT_EQ(page.GetWindow()->size(), QSize(750, 488));
    EXPECT_EQ(page.GetWindow()->objectName(), "WizardPage");
    EXPECT_TRUE(page.GetWindow()->windowFlags() & Qt::FramelessWindowHint);
    // A window of its own, with its own task-bar entry.
    EXPECT_EQ(page.GetWindow()->windowType(), Qt::Window);
    EXPECT_EQ(page.GetWindow()->windowTitle().toStdString(), kMessageBoxCaption);
    // 378, 277, 55, 18 dialog units.
    EXPECT_EQ(page.GetDlgItem(kNext)->geometry(), QRect(567, 450, 83, 29));
    EXPECT_EQ(page.GetDlgItem(kNext)->objectName(), "1008");
    EXPECT_EQ(page.GetWindow()->findChild<QWidget*>("1007"), page.GetDlgItem(IDC_CLOSE_IMAGE_BUTTON));
    // An unknown id yields null from both the widget lookup and the Control lookup rather than
    // failing.
    EXPECT_EQ(page.GetDlgItem(4242), nullptr);
    EXPECT_EQ(page.Item(4242), nullptr);
    EXPECT_EQ(page.GetDlgItem(kNext)->toolTip(), "Click next button to continue the application");
    EXPECT_EQ(page.GetDlgItem(IDC_MINIMIZE_BUTTON)->property("imageButton").toBool(), true);
    // A template not visible on creation leaves the window hidden until its creator shows it.
    EXPECT_FALSE(page.IsWindowVisible());
}

TEST_F(PageFrame, TabWalksTemplateOrderSpacePressesAndEnterOrEscapeDoNothing)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    QApplication::setActiveWindow(page.GetWindow());
    page.GetDlgItem(kEdit)->setFocus();
    // Tab starts from the edit and visits the focusable controls in template order, skipping the
    // bitmap and the static text, then wraps back to the edit.
    const std::vector<int> order{IDC_HELP_BUTTON, kHome, IDC_BACK_BUTTON, kNext, IDCANCEL,
                                 IDC_MINIMIZE_BUTTON, IDC_CLOSE_IMAGE_BUTTON, kEdit};
    for (int id : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), page.GetDlgItem(id)) << "after Tab, expected " << id;
    }

    // Each key is tried on the edit, on a focused Next and on the window itself. None of them may
    // press Next, close the page or raise a box.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(page.GetDlgItem(kEdit), key);
        page.GetDlgItem(kNext)->setFocus();
        QTest::keyClick(page.GetDlgItem(kNext), key);
        QTest::keyClick(page.GetWindow(), key);
    }
    EXPECT_EQ(page.nextPresses, 0);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // Space on a focused push button clicks it, so Next runs once, shows the new page and hides
    // this one.
    QTest::keyClick(page.GetDlgItem(kNext), Qt::Key_Space);
    EXPECT_EQ(page.nextPresses, 1);
    ASSERT_NE(page.m_pNext, nullptr);
    EXPECT_TRUE(page.m_pNext->IsWindowVisible());
    EXPECT_FALSE(page.IsWindowVisible());
}

TEST_F(PageFrame, DraggingByAFreePointMovesThePageAndAClickStillClicks)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    page.GetWindow()->move(100, 100);
    QWidget* window = page.GetWindow();
    // A press at (300, 400) followed by a release 40 right and 25 down moves the window from (100,
    // 100) to (140, 125).
    const QPoint from(300, 400);  // no control there
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + QPoint(40, 25));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 25));
    EXPECT_EQ(window->pos(), QPoint(140, 125));

    // The banner takes no click: pressing on it drags too.
    QWidget* banner = window->childAt(10, 10);
    ASSERT_NE(banner, nullptr);
    QTest::mousePress(banner, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // A move from (10, 10) to (-10, 10) is 20 to the left, taking the window from (140, 125) to
    // (120, 125).
    QTest::mouseMove(window, QPoint(10, 10) + QPoint(-20, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(-10, 10));
    EXPECT_EQ(window->pos(), QPoint(120, 125));

    // After two drags, a real click on Next must still count once and leave the window where it
    // is.
    Click(page, kNext);
    EXPECT_EQ(page.nextPresses, 1);
    EXPECT_EQ(window->pos(), QPoint(120, 125));
}

// One Close scenario. guarded picks the page's close handler and running is stored into the app's
// running flag. answer is what the faked box returns, and texts and styles are the expected boxes
// in order. ends says whether the modal run finishes with 0, the work folder is deleted and the
// html page is opened.
struct CloseCase {
    const char* name;
    bool guarded;
    int running;
    int answer;
    std::vector<std::string> texts;
    std::vector<UINT> styles;
    bool ends;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class PageFrameClose : public PageFrame, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PageFrameClose, AsksOrRefusesAndOnlyYesEndsEverything)
{
    const CloseCase& c = GetParam();
    // The Close button and the close image button must behave alike, so each case runs once per
    // button on a fresh page.
    for (int button : {IDCANCEL, IDC_CLOSE_IMAGE_BUTTON}) {
        // Clears the previous button's boxes so Texts holds only this round's boxes.
        m_boxes.Clear();
        FramePage page(nullptr, c.guarded);
        page.Create();
        const std::string work = MakeWorkFolderWithAFile();
        AfxGetApp()->m_bRunning.store(c.running);
        m_boxes.Answer(c.answer);
        // Counting opened files before the click lets the test check that a round opened exactly
        // one more, or none.
        const size_t openedBefore = m_opened.Opened().size();
        // A quit posted by the click comes before anything posted after the click and ends the
        // modal run with that round of events; without one, the fallback a round later ends it
        // with 77. (Events posted while a round runs wait for the next round.)
        Later([&] {
            Click(page, button);
            QMetaObject::invokeMethod(
                page.GetWindow(),
                [&page] {
                    QMetaObject::invokeMethod(page.GetWindow(), [&page] { page.EndDialog(77); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
        // 0 means the click ended the run; 77 means the fallback ended it because nothing else
        // did.
        const int modalResult = page.DoModal();
        EXPECT_EQ(modalResult == 0, c.ends) << c.name << " result " << modalResult;
        EXPECT_EQ(m_boxes.Texts(), c.texts) << c.name;
        // The bounds guard against fewer boxes than expected, a case the Texts comparison above
        // already reports.
        for (size_t i = 0; i < c.styles.size() && i < m_boxes.Boxes().size(); ++i) {
            EXPECT_EQ(m_boxes.Boxes()[i].style, c.styles[i]) << c.name;
            EXPECT_EQ(m_boxes.Boxes()[i].owner, page.GetSafeHwnd()) << c.name;
            EXPECT_EQ(m_boxes.Boxes()[i].caption, kMessageBoxCaption);
        }
        // The work folder survives exactly when the run did not end.
        EXPECT_EQ(PathExists(work), !c.ends) << c.name;
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), c.running) << c.name;
        if (c.ends) {
            // This ASSERT keeps back() off an empty list.
            ASSERT_EQ(m_opened.Opened().size(), openedBefore + 1);
            const std::filesystem::path opened = m_opened.Opened().back();
            EXPECT_EQ(opened.filename(), "Tarnwick Deckmender.html");
            // The opened page lies beside the running executable.
            EXPECT_EQ(opened.parent_path(), std::filesystem::path(GetModuleFileName()).parent_path());
        } else {
            EXPECT_EQ(m_opened.Opened().size(), openedBefore) << c.name;
        }
        // Resets the flag for the next round and drains queued calls, such as a leftover fallback
        // EndDialog, while page still exists.
        AfxGetApp()->m_bRunning.store(0);
        ProcessEvents();
    }
}

// Unguarded pages ask whether the running flag is 0 or 1. A guarded page asks only when idle;
// otherwise it shows the please-wait notice and stays open. In every case only Yes ends the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageFrameClose,
    ::testing::Values(
        CloseCase{"ask_no", false, 0, IDNO, {kCloseQuestionText}, {MB_YESNO | MB_ICONQUESTION}, false},
        CloseCase{"ask_yes", false, 0, IDYES, {kCloseQuestionText}, {MB_YESNO | MB_ICONQUESTION}, true},
        CloseCase{"unguarded_running_asks_at_once", false, 1, IDYES, {kCloseQuestionText},
                  {MB_YESNO | MB_ICONQUESTION}, true},
        CloseCase{"guarded_idle_yes", true, 0, IDYES, {kCloseQuestionText}, {MB_YESNO | MB_ICONQUESTION}, true},
        CloseCase{"guarded_running", true, 1, IDYES, {kPleaseWaitText}, {MB_ICONINFORMATION}, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(PageFrame, CloseWithYesOnALaterPageEndsTheMainPagesModalRun)
{
    m_main = std::make_unique<FramePage>(nullptr);
    m_main->Create();
    m_boxes.Answer(IDYES);
    // All three clicks run inside the main page's modal run. The final Close on the third page is
    // answered Yes and ends the run that DoModal started on the main page.
    Later([&] {
        Click(*m_main, kNext);
        Click(*m_main->m_pNext, kNext);
        Click(Third(), IDCANCEL);
    });
    EXPECT_EQ(m_main->DoModal(), 0);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    // The question is owned by the page where Close was pressed, not by the page running modally.
    EXPECT_EQ(m_boxes.Boxes()[0].owner, Third().GetSafeHwnd());
}

TEST_F(PageFrame, NextReplacesTheOldPageObjectWithItsWindowAndTheWindowsAfterIt)
{
    OpenThreePages();
    // Each page is a top-level window of its own, so three pages make three windows, with only the
    // latest visible.
    EXPECT_EQ(TopLevelWindowCount(), 3);
    EXPECT_TRUE(Third().IsWindowVisible());
    EXPECT_FALSE(Second().IsWindowVisible());
    EXPECT_FALSE(m_main->IsWindowVisible());
    // A later page is a window of its own whose Qt parent is its creator's window.
    EXPECT_TRUE(Third().GetWindow()->isWindow());
    EXPECT_EQ(Third().GetWindow()->parentWidget(), Second().GetWindow());
    // The new page opens where the main page stands.
    EXPECT_EQ(Third().GetWindow()->pos(), m_main->GetWindow()->pos());
    // Its native window leaves its creator's controls, its Qt siblings, without native windows
    // of their own: the pages stay one window each for the window system.
    for (FramePage* page : {m_main.get(), &Second()}) {
        // Direct children that are windows themselves, such as the next page, are skipped; only
        // ordinary controls must lack a native id.
        for (const QWidget* control : page->GetWindow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isWindow()) {
                EXPECT_EQ(control->internalWinId(), WId{0}) << control->objectName().toStdString();
            }
        }
    }

    // Home returns to the main page but leaves the other pages' windows in place, so they can
    // still be watched through QPointer.
    Click(Third(), kHome);
    ASSERT_TRUE(m_main->IsWindowVisible());
    QPointer<QWidget> oldSecond = Second().GetWindow();
    QPointer<QWidget> oldThird = Third().GetWindow();
    // A fresh Next from the main page replaces its m_pNext, and destroying the old second page
    // takes its third page with it.
    Click(*m_main, kNext);
    // Lets any deferred deletion run before the QPointers are checked.
    ProcessEvents();
    EXPECT_TRUE(oldSecond.isNull());
    EXPECT_TRUE(oldThird.isNull());
    EXPECT_EQ(TopLevelWindowCount(), 2);
    EXPECT_EQ(m_main->m_pNext->m_pNext, nullptr);
    EXPECT_TRUE(Second().IsWindowVisible());
}

TEST_F(PageFrame, HomeDeletesTheWorkFolderAndShowsTheMainPageWithTheOthersHidden)
{
    OpenThreePages();
    static_cast<QLineEdit*>(m_main->GetDlgItem(kEdit))->setText("kept");
    const std::string work = MakeWorkFolderWithAFile();

    // While the running flag is set, Home only shows the please-wait box and changes nothing.
    AfxGetApp()->m_bRunning.store(1);
    Click(Third(), kHome);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kPleaseWaitText});
    EXPECT_TRUE(PathExists(work));
    EXPECT_TRUE(Third().IsWindowVisible());

    AfxGetApp()->m_bRunning.store(0);
    // Once idle, Home deletes the work folder, shows the main page and hides the others.
    Click(Third(), kHome);
    EXPECT_FALSE(PathExists(work));
    EXPECT_TRUE(m_main->IsWindowVisible());
    // The main page is the same object as before, so the text typed earlier is still there.
    EXPECT_EQ(m_main->Item(kEdit)->GetWindowText(), "kept");
    EXPECT_FALSE(Second().IsWindowVisible());
    EXPECT_TRUE(Second().IsWindow());
    // Home hides its page; the window and the object stay.
    EXPECT_FALSE(Third().IsWindowVisible());
    EXPECT_TRUE(Third().IsWindow());
    // The second Home raised no box; only the first Home's please-wait box is counted.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(PageFrame, BackShowsTheCreatorAndDestroysOnlyItsOwnWindow)
{
    OpenThreePages();
    Click(Third(), IDC_BACK_BUTTON);
    // Gives the destroyed window a round of events before its state and the window count are
    // checked.
    ProcessEvents();
    EXPECT_FALSE(Third().IsWindow());
    EXPECT_TRUE(Second().IsWindowVisible());
    EXPECT_EQ(TopLevelWindowCount(), 2);
    // The object stays with its creator until the creator's next Next; a message to the page
    // without its window does nothing.
    EXPECT_EQ(SendMessage(Third().GetSafeHwnd(), kTestMessage, 1, 2), 0);
    // The second page's Next fills its m_pNext again, so Third() names a visible page and there
    // are three windows once more.
    Click(Second(), kNext);
    EXPECT_TRUE(Third().IsWindowVisible());
    EXPECT_EQ(TopLevelWindowCount(), 3);
}

TEST_F(PageFrame, TheSystemsCloseCommandIsTheCloseButton)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    // A close request through Qt is refused (close returns false). It raises the same question as
    // the Close button, and the page stays up.
    EXPECT_FALSE(page.GetWindow()->close());
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kCloseQuestionText});
    EXPECT_TRUE(page.IsWindowVisible());
}

TEST_F(PageFrame, FrameButtonsShowTheirImageAndTheHotOneUnderThePointer)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    auto* next = static_cast<QPushButton*>(page.GetDlgItem(kNext));
    // PngImage(152) probes the built art. When it cannot be loaded, the buttons have no images to
    // compare, so the test is skipped rather than failed.
    if (QPixmap(PngImage(152)).isNull())
        GTEST_SKIP() << "the program's art is not built";
    // cacheKey identifies an icon. A new key on Enter shows another image was set, and the old key
    // on Leave shows the normal one came back.
    const qint64 normal = next->icon().cacheKey();
    EXPECT_FALSE(next->icon().isNull());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(next, &enter);
    EXPECT_NE(next->icon().cacheKey(), normal);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(next, &leave);
    EXPECT_EQ(next->icon().cacheKey(), normal);
    EXPECT_FALSE(static_cast<QPushButton*>(page.GetDlgItem(IDC_CLOSE_IMAGE_BUTTON))->icon().isNull());
}

TEST_F(PageFrame, MinimiseAndRestoreShowTheSamePage)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    Click(page, IDC_MINIMIZE_BUTTON);
    EXPECT_TRUE(page.GetWindow()->isMinimized());
    // SW_SHOWNORMAL brings the page back from minimised as the same visible window.
    page.ShowWindow(SW_SHOWNORMAL);
    EXPECT_FALSE(page.GetWindow()->isMinimized());
    EXPECT_TRUE(page.IsWindowVisible());
}

// Opens the Help button's popup with a real click and returns it, looked up as a child of the
// button. It returns null when the button has no such child.
QMenu* OpenHelpMenu(QtDialog& page)
{
    // Drains pending events so earlier actions have settled before the click.
    GuiTest::ProcessEvents();
    auto* button = page.GetDlgItem(IDC_HELP_BUTTON);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return button->findChild<QMenu*>();
}

// Chooses a command of the Help menu as the user does: the menu closes, the command runs.
void ChooseHelpCommand(QtDialog& page, int index)
{
    QMenu* menu = OpenHelpMenu(page);
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->actions().at(index);
    // Closing the menu before triggering keeps the popup from staying open while the command runs,
    // for example while the About box runs modally.
    menu->close();
    action->trigger();
    // Runs whatever the command queued before the caller checks its effects.
    GuiTest::ProcessEvents();
}

TEST_F(PageFrame, HelpMenuDismissedDoesNothingAndHelpOpensTheHelpFileOrSaysItIsMissing)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);

    QMenu* menu = OpenHelpMenu(page);
    ASSERT_NE(menu, nullptr);
    // The menu has exactly two entries, Help then About.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Help");
    EXPECT_EQ(menu->actions()[1]->text(), "About");
    // Dismissing the menu without a choice must raise no box and open nothing.
    menu->close();
    ProcessEvents();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_opened.Opened().empty());

    // The help file beside the program: this test's own executable.
    const std::filesystem::path helpFile =
        std::filesystem::path(GetModuleFileName()).parent_path() / "Tarnwick Deckmender.chm";
    // Removed first, so the missing-file branch runs even if a previous run left the file behind.
    std::filesystem::remove(helpFile);
    ChooseHelpCommand(page, 0);
    ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{
        "Tarnwick Deckmender help file not found, please re-install the software."});
    EXPECT_EQ(m_boxes.Boxes()[0].owner, nullptr);
    EXPECT_EQ(m_boxes.Boxes()[0].style, MB_ICONINFORMATION);
    EXPECT_TRUE(m_opened.Opened().empty());

    // Writes a small file so that the help file exists for the second choice.
    std::ofstream(helpFile) << "help";
    ChooseHelpCommand(page, 0);
    // Removed at once so later tests and runs start without it.
    std::filesystem::remove(helpFile);
    // The second choice opened exactly the help file's path and raised no further box.
    EXPECT_EQ(m_opened.Opened(), std::vector<std::string>{helpFile.string()});
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(PageFrame, AboutBoxIgnoresEnterAndEscapeAndClosesByOk)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    // The user dragged the page away from the middle of the screen.
    page.GetWindow()->move(40, 60);
    QApplication::setActiveWindow(page.GetWindow());
    QString objectName;
    QSize size;
    QPoint centre;
    Qt::WindowType windowType = Qt::Window;
    bool stillOpenAfterKeys = false;
    QPoint moved;
    // The callback runs while the About box is up modally. Its findings are copied out and
    // asserted after ChooseHelpCommand returns.
    WhenModalShows([&](QWidget* about) {
        objectName = about->objectName();
        size = about->size();
        windowType = about->windowType();
        centre = about->geometry().center();
        // The OK button's object name is "1", the value of IDOK, following the id-as-name rule of
        // the page's controls.
        auto* ok = about->findChild<QPushButton*>("1");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->toolTip(), "OK");
        // Return and Escape, on the button and on the box, must all leave it open.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(ok, key);
            QTest::keyClick(about, key);
        }
        ProcessEvents();
        stillOpenAfterKeys = about->isVisible();
        // Dragged by any point, the picture included.
        const QPoint from = about->pos();
        // A press at (20, 20) on the child there, released at (50, 40), must move the box by (30,
        // 20).
        QTest::mousePress(about->childAt(20, 20), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::mouseMove(about, QPoint(50, 40));
        QTest::mouseRelease(about, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
        moved = about->pos() - from;
        // Only OK closes the box in this round, which lets ChooseHelpCommand return.
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ChooseHelpCommand(page, 1);
    EXPECT_EQ(objectName, "AboutBox");
    EXPECT_EQ(size, QSize(330, 202));
    // A box over the pages, not a window of its own: no task-bar entry of its own.
    EXPECT_EQ(windowType, Qt::Dialog);
    // It stands over the page the user is on.
    EXPECT_EQ(centre, page.GetWindow()->geometry().center());
    EXPECT_TRUE(stillOpenAfterKeys);
    EXPECT_EQ(moved, QPoint(30, 20));
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // The system's close command ends the box as its cancel.
    WhenModalShows([](QWidget* about) { about->close(); });
    ChooseHelpCommand(page, 1);
    // No modal widget remains, so the close request ended the box instead of being refused.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(PageFrame, ControlsAndMessagesFromAWorkerRunOnTheUiThreadWhileTheWorkerWaits)
{
    FramePage page(nullptr);
    page.Create();
    Control* edit = page.Item(kEdit);
    Control* next = page.Item(kNext);
    std::atomic<bool> done{false};
    std::string read;
    LRESULT result = 0;
    // The worker calls Control methods directly. Each call must run on the UI thread while the
    // worker waits, so the values it reads back are already the UI's.
    std::thread worker([&] {
        edit->SetWindowText("from the worker");
        read = edit->GetWindowText();
        next->EnableWindow(false);
        next->ShowWindow(false);
        result = SendMessage(page.GetSafeHwnd(), kTestMessage, 4, 2);
        done = true;
    });
    // The UI thread keeps pumping events in 10 ms slices until the worker is done, so the worker's
    // calls can be carried out there.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(read, "from the worker");
    EXPECT_EQ(static_cast<QLineEdit*>(page.GetDlgItem(kEdit))->text(), "from the worker");
    EXPECT_FALSE(next->IsWindowEnabled());
    EXPECT_FALSE(next->IsWindowVisible());
    // 4 × 10 + 2 from the page's message handler.
    EXPECT_EQ(result, 42);
    EXPECT_EQ(page.messageThread, QCoreApplication::instance()->thread());
    // A check state means nothing on a push button.
    next->SetCheck(1);
    EXPECT_EQ(next->GetCheck(), 0);
}

TEST_F(PageFrame, QtMessageBoxHasTheCaptionIconButtonsOwnerAndCheckBoxAndAnswersAWorker)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    // Swaps the current presenter for an empty one and installs the Qt presenter, so these are
    // real QMessageBoxes. The previous presenter is restored afterwards.
    MessageBoxPresenter previous = SetMessageBoxPresenter({});
    InstallQtMessageBoxPresenter();

    struct Seen {
        QString title, text, checkText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        int buttons = 0;
        int width = 0;
        int captionWidth = 0;
    };
    std::vector<Seen> seen;
    // Each box is looked at and answered once it is up: Yes, then OK with the box ticked.
    std::function<void(QWidget*)> lookAndAnswer = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // The caption is measured with a bold copy of the box's font for the width check at the
        // end.
        QFont captionFont = box->font();
        captionFont.setBold(true);
        seen.push_back(Seen{box->windowTitle(), box->text(),
                            box->checkBox() != nullptr ? box->checkBox()->text() : QString(),
                            box->icon(), box->parentWidget(), static_cast<int>(box->buttons().size()),
                            box->width(), QFontMetrics(captionFont).horizontalAdvance(box->windowTitle())});
        if (seen.size() == 1) {
            box->button(QMessageBox::Yes)->click();
            WhenModalShows(lookAndAnswer);
        } else {
            box->checkBox()->setChecked(true);
            box->button(QMessageBox::Ok)->click();
        }
    };
    WhenModalShows(lookAndAnswer);

    int question = 0;
    int notice = 0;
    int checkedButton = -1;
    std::atomic<bool> done{false};
    // Both boxes are requested from a worker thread. The first names the page as owner; the second
    // names none.
    std::thread worker([&] {
        question = MessageBox(page.GetSafeHwnd(), "Proceed?", MB_YESNO | MB_ICONQUESTION);
        // checkedButton starts at -1 so the test can see it was written. With the box ticked and
        // OK pressed, it comes back as IDOK.
        notice = MessageBoxDoNotShowAgain("Noted.", &checkedButton);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Restored before the ASSERT below can leave the test early, so later tests keep the previous
    // presenter.
    SetMessageBoxPresenter(previous);

    EXPECT_EQ(question, IDYES);
    EXPECT_EQ(notice, IDOK);
    EXPECT_EQ(checkedButton, IDOK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title.toStdString(), kMessageBoxCaption);
    EXPECT_EQ(seen[0].text, "Proceed?");
    EXPECT_EQ(seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(seen[0].parent, page.GetWindow());
    EXPECT_EQ(seen[0].buttons, 2);
    EXPECT_EQ(seen[1].icon, QMessageBox::Information);
    EXPECT_EQ(seen[1].parent, nullptr);
    EXPECT_EQ(seen[1].buttons, 1);
    EXPECT_EQ(seen[1].checkText, "Do not show again");
    // A short text still leaves the caption bar room for the whole caption.
    for (const Seen& box : seen)
        EXPECT_GE(box.width, box.captionWidth + 100) << box.text.toStdString();
}

// What a label shows, as a screen reader reads it out: the text a markup label renders.
void ExpectShownAsWritten(QLabel* label, const QString& text)
{
    // The label's accessible Name is the text it renders. If markup were interpreted, the tags
    // would be missing from it.
    ASSERT_NE(label, nullptr);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name).toStdString(), text.toStdString());
}

TEST_F(PageFrame, TextsThatLookLikeMarkupAreShownAsWritten)
{
    FramePage page(nullptr);
    page.Create();
    page.ShowWindow(SW_SHOW);
    // Texts with tags, an entity and a doctype; each must appear character for character rather
    // than as rich text.
    const std::vector<std::string> texts = {"x<h1>BIG<img src=x.pptx", "<b>bold</b> &amp; <i>deck</i>.pptx",
                                            "<!DOCTYPE html><p>deck</p>"};
    for (const std::string& text : texts) {
        page.Item(kFreeText)->SetWindowText(text);
        ExpectShownAsWritten(qobject_cast<QLabel*>(page.GetDlgItem(kFreeText)), QString::fromStdString(text));
    }

    MessageBoxPresenter previous = SetMessageBoxPresenter({});
    InstallQtMessageBoxPresenter();
    for (const std::string& text : texts) {
        const QString wanted = QString::fromStdString(text);
        bool looked = false;
        WhenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            QLabel* label = nullptr;
            // A box holds several labels; the one whose text equals the message is checked.
            for (QLabel* candidate : box->findChildren<QLabel*>())
                if (candidate->text() == wanted)
                    label = candidate;
            ExpectShownAsWritten(label, wanted);
            looked = true;
            box->button(QMessageBox::Ok)->click();
        });
        // The callback clicks OK, so each box must answer IDOK.
        EXPECT_EQ(MessageBox(page.GetSafeHwnd(), text, MB_ICONINFORMATION), IDOK);
        EXPECT_TRUE(looked) << text;
    }
    SetMessageBoxPresenter(previous);
}

}  // namespace
