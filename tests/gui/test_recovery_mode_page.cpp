// The recovery-mode page: the modes and their explanations, Back, and Next's probe for a
// PowerPoint window on a real X server with windows of the probed classes.
#include "gui_fixture.h"

#include "app/wizard/tarn_recovery_mode_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"
#include "child_process.h"
#include "platform/find_window.h"
#include "tests/support/commands.h"
#include "x11_test_window.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Short names for the page's control ids. kNext is also clicked on the main page in SetUp, so the
// same id serves both pages' Next buttons.
constexpr int kStandard = CTarnRecoveryModeDlg::IDC_STANDARD;
constexpr int kAdvanced = CTarnRecoveryModeDlg::IDC_ADVANCED;
constexpr int kStandardInfo = CTarnRecoveryModeDlg::IDC_STANDARD_INFO;
constexpr int kAdvancedInfo = CTarnRecoveryModeDlg::IDC_ADVANCED_INFO;
constexpr int kNext = CTarnRecoveryModeDlg::IDC_NEXT;
// The notice the probe test expects once for each PowerPoint window class it finds, matched
// exactly.
constexpr char kPowerPointRunning[] =
    "Powerpoint instance is running, please close all the instances of powerpoint to continue the process.";

// Opens the recovery-mode page through the main page, as a user would, with DISPLAY unset so that
// Next's window probe reaches no X server unless a test points it at one.
class RecoveryModePage : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The old DISPLAY is kept so TearDown can restore it. With DISPLAY unset,
        // FindTopLevelWindowByClass returns 0 (see the last test), so Next in the plain tests
        // finds no PowerPoint window and shows no notice.
        if (const char* display = std::getenv("DISPLAY"))
            m_oldDisplay = display;
        ::unsetenv("DISPLAY");
        AfxGetApp()->m_nSelection = 1;
        // The mode starts at 0, so a stored 1 or 2 after Next can only have come from the page.
        AfxGetApp()->m_nRecoveryMode = 0;
        // Reached as the user reaches it: Next of the main page with multiple files chosen.
        m_main = std::make_unique<CTarnSlidemendDlgProjDlg>();
        m_main->Create();
        Click(*m_main, CTarnSlidemendDlgProjDlg::IDC_MULTIPLE_FILES);
        Click(*m_main, kNext);
        // The multiple-files road: its page starts no run when it opens (the single-file road's
        // slide-preview page is tested with its run in test_file_preview_page.cpp).
        AfxGetApp()->m_nSelection = 2;
        // Page() dereferences this pointer without a check, so every test relies on the page
        // having been opened here.
        ASSERT_NE(m_main->RecoveryModePage(), nullptr);
    }
    void TearDown() override
    {
        // The pages go first, before DISPLAY is restored and before the base fixture tears down.
        m_main.reset();
        if (!m_oldDisplay.empty())
            ::setenv("DISPLAY", m_oldDisplay.c_str(), 1);
        GuiTest::TearDown();
    }
    // The page object outlives its window: after Back, Page().IsWindow() is still callable and
    // returns false.
    CTarnRecoveryModeDlg& Page() { return *m_main->RecoveryModePage(); }

    std::unique_ptr<CTarnSlidemendDlgProjDlg> m_main;
    std::string m_oldDisplay;
};

TEST_F(RecoveryModePage, NextWithoutTouchingTheModesStoresStandard)
{
    // Standard is checked from the start. Next then stores 1 for standard, while advanced stores 2
    // in the next test. No box appears because the probe has no display.
    EXPECT_EQ(Page().Item(kStandard)->GetCheck(), 1);
    EXPECT_EQ(Page().Item(kAdvanced)->GetCheck(), 0);
    EXPECT_EQ(Page().GetDlgItem(kNext)->toolTip(), "Click next button to continue the application");
    EXPECT_EQ(Page().GetDlgItem(IDC_BACK_BUTTON)->toolTip(), "Click back button to get on the previous page");
    Click(Page(), kNext);
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(RecoveryModePage, TheModesStayExclusiveAndTheLastChoiceIsStored)
{
    // The two modes act as radio buttons: choosing advanced clears standard, and clicking advanced
    // again keeps it checked rather than toggling it off.
    Click(Page(), kAdvanced);
    EXPECT_EQ(Page().Item(kStandard)->GetCheck(), 0);
    EXPECT_EQ(Page().Item(kAdvanced)->GetCheck(), 1);
    Click(Page(), kAdvanced);
    EXPECT_EQ(Page().Item(kAdvanced)->GetCheck(), 1);
    Click(Page(), kNext);
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, 2);
    Click(Page(), kStandard);
    EXPECT_EQ(Page().Item(kStandard)->GetCheck(), 1);
    EXPECT_EQ(Page().Item(kAdvanced)->GetCheck(), 0);
    // The selection is set back to the multiple-files value, as in SetUp, before the second Next.
    // The stored mode then follows the last choice: 2 after advanced, 1 after standard.
    AfxGetApp()->m_nSelection = 2;
    Click(Page(), kNext);
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, 1);
}

// Each info button carries its explanation as a tooltip. Clicking either one changes no tooltip or
// check, keeps the page shown and opens no box.
TEST_F(RecoveryModePage, InfoButtonsExplainTheModesAndChangeNothing)
{
    const std::string standard =
        "Select this option to extract data and images from corrupt pptx file(Preview is available).";
    const std::string advanced =
        "Select this option to scan corrupt pptx file in deep mode and to extract data and images from "
        "pptx file(Preview is not available).";
    EXPECT_EQ(Page().GetDlgItem(kStandardInfo)->toolTip().toStdString(), standard);
    EXPECT_EQ(Page().GetDlgItem(kAdvancedInfo)->toolTip().toStdString(), advanced);
    Click(Page(), kStandardInfo);
    Click(Page(), kAdvancedInfo);
    EXPECT_EQ(Page().GetDlgItem(kStandardInfo)->toolTip().toStdString(), standard);
    EXPECT_EQ(Page().GetDlgItem(kAdvancedInfo)->toolTip().toStdString(), advanced);
    EXPECT_EQ(Page().Item(kStandard)->GetCheck(), 1);
    EXPECT_TRUE(Page().IsWindowVisible());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(RecoveryModePage, BackShowsTheMainPageWithoutAskingEvenWhileRunning)
{
    const std::string work = MakeWorkFolderWithAFile();
    // The running flag is set, yet Back still asks nothing. The main page shows, the page's window
    // is destroyed and the work folder is left on disk.
    AfxGetApp()->m_bRunning.store(1);
    Click(Page(), IDC_BACK_BUTTON);
    // Lets queued events run so the page switch and the window's destruction are done before the
    // checks.
    ProcessEvents();
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_main->IsWindowVisible());
    EXPECT_FALSE(Page().IsWindow());
    EXPECT_TRUE(std::filesystem::exists(work));
}

// windows lists the class and title pairs to create on the Xvfb server; framed is passed to each
// X11TestWindow; notices is the number of boxes Next must show.
struct ProbeCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> windows;  // class, title
    bool framed;
    int notices;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecoveryModeProbe : public RecoveryModePage, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(RecoveryModeProbe, OneNoticePerPowerPointClassFoundAndNothingStored)
{
    const ProbeCase& c = GetParam();
    if (!ProgramOnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed for the window probe";
    // The test windows are made on a private Xvfb server, and DISPLAY is pointed at it only after
    // they exist, so the probe sees exactly these windows.
    XvfbServer x;
    ASSERT_FALSE(x.Display().empty());
    std::vector<std::unique_ptr<X11TestWindow>> windows;
    for (const auto& [windowClass, title] : c.windows)
        windows.push_back(std::make_unique<X11TestWindow>(x.Display(), windowClass, title, c.framed));
    ::setenv("DISPLAY", x.Display().c_str(), 1);

    Click(Page(), kNext);
    // One notice per distinct class found. two_of_one_class gives 1, not 2. A caption that merely
    // reads like PowerPoint, or a class differing only in letter case, gives none. The mode is
    // stored only when no notice is shown; otherwise it stays at SetUp's 0.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>(static_cast<size_t>(c.notices), kPowerPointRunning));
    for (const MessageBoxRequest& box : m_boxes.Boxes()) {
        EXPECT_EQ(box.owner, Page().GetSafeHwnd());
        EXPECT_EQ(box.style, MB_ICONINFORMATION);
    }
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, c.notices == 0 ? 1 : 0);

    // With the windows gone, the same page goes on.
    windows.clear();
    // The windows are destroyed and the recorded boxes cleared, so the second Next on the same
    // page must pass silently and store standard.
    m_boxes.Clear();
    Click(Page(), kNext);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, 1);
}

// Test names end in each case's name, which therefore has to be a valid gtest name: letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryModeProbe,
    ::testing::Values(
        ProbeCase{"one_pp12", {{"PP12FrameClass", "Deck - PowerPoint"}}, false, 1},
        ProbeCase{"pp11_and_pp12", {{"PP11FrameClass", "a"}, {"PP12FrameClass", "b"}}, false, 2},
        ProbeCase{"all_six", {{"Microsoft PowerPoint", "a"}, {"PP12FrameClass", "b"}, {"PP11FrameClass", "c"},
                              {"PP10FrameClass", "d"}, {"PP9FrameClass", "e"}, {"PP97FrameClass", "f"}},
                  false, 6},
        ProbeCase{"two_of_one_class", {{"PP9FrameClass", "a"}, {"PP9FrameClass", "b"}}, false, 1},
        ProbeCase{"inside_a_window_manager_frame", {{"PP97FrameClass", "a"}}, true, 1},
        ProbeCase{"caption_is_not_class", {{"Other", "Microsoft PowerPoint"}}, false, 0},
        ProbeCase{"class_case_differs", {{"pp12frameclass", "a"}}, false, 0}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The lookup returns 0 both with DISPLAY unset and with a display no server answers. The old value
// is restored afterwards, and the variable is unset if it was empty or absent.
TEST(FindTopLevelWindowByClass, FindsNothingWithoutADisplay)
{
    const char* old = std::getenv("DISPLAY");
    const std::string kept = old != nullptr ? old : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(FindTopLevelWindowByClass("PP12FrameClass"), 0u);
    ::setenv("DISPLAY", ":999999", 1);
    EXPECT_EQ(FindTopLevelWindowByClass("PP12FrameClass"), 0u);
    if (kept.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", kept.c_str(), 1);
}

}  // namespace
