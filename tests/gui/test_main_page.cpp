// The main page: its start state, the two choices, Browse, the path test of Next and the
// recovery-mode page that Next opens and replaces.
#include "gui_fixture.h"

#include "app/wizard/tarn_recovery_mode_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"
#include "platform/file_system.h"

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

// Short names for the page's control ids; Click, Item and GetDlgItem take these ids, so each test
// reads as the clicks a user makes.
constexpr int kSingle = CTarnSlidemendDlgProjDlg::IDC_SINGLE_FILE;
constexpr int kMultiple = CTarnSlidemendDlgProjDlg::IDC_MULTIPLE_FILES;
constexpr int kPath = CTarnSlidemendDlgProjDlg::IDC_FILE_PATH;
constexpr int kNext = CTarnSlidemendDlgProjDlg::IDC_NEXT;
constexpr int kBrowse = CTarnSlidemendDlgProjDlg::IDC_BROWSE;
// The one notice Next shows for a refused path; invalid cases compare the whole list of box texts
// with exactly this, so a second box also fails the test.
constexpr char kInvalidPath[] = "Please select valid file path to continue the recovery process.";

// Each test gets a fresh temporary folder and a page built only when it calls Open, so files can
// be laid out before the page first looks at the disk.
class MainPage : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_files = std::make_unique<TempDir>();
        // Known starting values: selection 0 and a path no case ever types, so a refused Next can
        // be checked to have written neither.
        AfxGetApp()->m_nSelection = 0;
        AfxGetApp()->m_strFilePath = "untouched";
    }
    void TearDown() override
    {
        // The page goes before the base fixture's teardown, so its windows are destroyed while the
        // GUI the base set up still exists.
        m_page.reset();
        GuiTest::TearDown();
    }
    void Open()
    {
        m_page = std::make_unique<CTarnSlidemendDlgProjDlg>();
        m_page->Create();
    }
    void TypePath(const std::string& path)
    {
        // Clears the field and then sends real key presses, so the text arrives through the same
        // edit events a user makes; an empty path just leaves the field empty.
        auto* edit = static_cast<QLineEdit*>(m_page->GetDlgItem(kPath));
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(path));
    }
    // Creates a small file holding "deck", or a folder when asked, under the test's folder and
    // returns its full path, e.g. Made("deck.pptx") gives <folder>/deck.pptx.
    std::string Made(const std::string& name, bool folder = false)
    {
        const std::filesystem::path path = *m_files / name;
        if (folder)
            std::filesystem::create_directories(path);
        else
            std::ofstream(path) << "deck";
        return path.string();
    }

    std::unique_ptr<TempDir> m_files;
    std::unique_ptr<CTarnSlidemendDlgProjDlg> m_page;
};

TEST_F(MainPage, StartsWithSingleFileChosenAndTheWorkFolderOfAnEarlierRunDeleted)
{
    // The work folder is made before Open, so its absence afterwards shows that creating the page
    // deletes it.
    const std::string work = MakeWorkFolderWithAFile();
    Open();
    EXPECT_FALSE(PathExists(work));
    // Template 102 is visible on creation.
    EXPECT_TRUE(m_page->IsWindowVisible());
    EXPECT_EQ(m_page->Item(kSingle)->GetCheck(), 1);
    EXPECT_EQ(m_page->Item(kMultiple)->GetCheck(), 0);
    EXPECT_TRUE(m_page->Item(kPath)->IsWindowEnabled());
    EXPECT_TRUE(m_page->Item(kBrowse)->IsWindowEnabled());
    EXPECT_EQ(m_page->GetDlgItem(kBrowse)->toolTip(), "Browse PPTX file for recovery.");
    EXPECT_EQ(m_page->GetDlgItem(IDC_HELP_BUTTON)->toolTip(), "Help for Tarnwick Deckmender");
    EXPECT_EQ(m_page->GetWindow()->windowTitle().toStdString(), kMessageBoxCaption);
    EXPECT_EQ(m_page->GetDlgItem(kBrowse)->geometry(), QRect(654, 205, 47, 31));
}

TEST_F(MainPage, TheRadioButtonsStayExclusiveAndMultipleFilesDisablesThePath)
{
    Open();
    Click(*m_page, kMultiple);
    EXPECT_EQ(m_page->Item(kSingle)->GetCheck(), 0);
    EXPECT_EQ(m_page->Item(kMultiple)->GetCheck(), 1);
    EXPECT_FALSE(m_page->Item(kPath)->IsWindowEnabled());
    EXPECT_FALSE(m_page->Item(kBrowse)->IsWindowEnabled());
    // Clicking a checked radio button leaves it checked.
    Click(*m_page, kMultiple);
    EXPECT_EQ(m_page->Item(kMultiple)->GetCheck(), 1);
    Click(*m_page, kSingle);
    EXPECT_EQ(m_page->Item(kSingle)->GetCheck(), 1);
    EXPECT_EQ(m_page->Item(kMultiple)->GetCheck(), 0);
    EXPECT_TRUE(m_page->Item(kPath)->IsWindowEnabled());
    EXPECT_TRUE(m_page->Item(kBrowse)->IsWindowEnabled());
}

struct PathCase {
    const char* name;
    std::string made;   // what stands at the path; empty for nothing
    // True makes the made path a folder, so a folder named like a deck is checked too.
    bool folder;
    std::string typed;  // relative to the test's folder; "" types nothing
    // Whether Next should accept the typed path and open the recovery-mode page.
    bool valid;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainPagePath : public MainPage, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MainPagePath, NextAcceptsAnExistingPathWithPptxAndRefusesEveryOther)
{
    const PathCase& c = GetParam();
    // An empty name creates nothing, which is how the missing-file and empty-field cases get a
    // path with nothing behind it.
    if (!c.made.empty())
        Made(c.made, c.folder);
    Open();
    // An empty typed value stays empty instead of becoming the test folder itself; otherwise it is
    // joined to the folder, e.g. "deck.ppt" becomes <folder>/deck.ppt.
    const std::string typed = c.typed.empty() ? std::string() : (*m_files / c.typed).string();
    TypePath(typed);
    Click(*m_page, kNext);
    if (c.valid) {
        // An accepted path: no box, selection 1, the path stored exactly as typed, and the
        // recovery-mode page shown in place of this one.
        EXPECT_TRUE(m_boxes.Boxes().empty());
        EXPECT_EQ(AfxGetApp()->m_nSelection, 1);
        EXPECT_EQ(AfxGetApp()->m_strFilePath, typed);
        ASSERT_NE(m_page->RecoveryModePage(), nullptr);
        EXPECT_TRUE(m_page->RecoveryModePage()->IsWindowVisible());
        EXPECT_FALSE(m_page->IsWindowVisible());
    } else {
        // A refused path: one information box owned by the page, the app state left at its
        // starting values and no recovery-mode page made.
        ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{kInvalidPath});
        EXPECT_EQ(m_boxes.Boxes()[0].owner, m_page->GetSafeHwnd());
        EXPECT_EQ(m_boxes.Boxes()[0].style, MB_ICONINFORMATION);
        EXPECT_EQ(AfxGetApp()->m_nSelection, 0);
        EXPECT_EQ(AfxGetApp()->m_strFilePath, "untouched");
        EXPECT_EQ(m_page->RecoveryModePage(), nullptr);
        EXPECT_TRUE(m_page->IsWindowVisible());
    }
}

// The accepted cases show that an upper-case name, text after ".pptx" and even a folder pass as
// long as something exists there; the refused ones cover a missing file, another extension, "pptx"
// without a dot and an empty field. The last argument names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainPagePath,
    ::testing::Values(PathCase{"lower_case", "deck.pptx", false, "deck.pptx", true},
                      PathCase{"capitals_kept", "DECK.PPTX", false, "DECK.PPTX", true},
                      PathCase{"pptx_inside_the_name", "deck.pptx.bak", false, "deck.pptx.bak", true},
                      PathCase{"folder_with_pptx", "folder.pptx", true, "folder.pptx", true},
                      PathCase{"missing_file", "", false, "missing.pptx", false},
                      PathCase{"no_pptx", "deck.ppt", false, "deck.ppt", false},
                      PathCase{"pptx_without_dot", "deckpptx", false, "deckpptx", false},
                      PathCase{"empty_field", "", false, "", false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// With multiple files chosen Next does not test the field: a path that does not exist still
// passes, the stored path is cleared and the field keeps what was typed.
TEST_F(MainPage, MultipleFilesStoresNoPathAndKeepsTheFieldsText)
{
    Open();
    TypePath("/no/such/thing.txt");
    Click(*m_page, kMultiple);
    Click(*m_page, kNext);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(AfxGetApp()->m_nSelection, 2);
    EXPECT_EQ(AfxGetApp()->m_strFilePath, "");
    EXPECT_EQ(m_page->Item(kPath)->GetWindowText(), "/no/such/thing.txt");
    ASSERT_NE(m_page->RecoveryModePage(), nullptr);
}

TEST_F(MainPage, BrowsePutsTheChosenFileIntoTheFieldAndCancelKeepsIt)
{
    Open();
    TypePath("typed");
    // With no answer queued, this first dialog returns nothing and the typed text stays.
    Click(*m_page, kBrowse);
    EXPECT_EQ(m_page->Item(kPath)->GetWindowText(), "typed");
    m_dialogs.AnswerFiles({"/home/user/Broken deck.pptx"});
    Click(*m_page, kBrowse);
    EXPECT_EQ(m_page->Item(kPath)->GetWindowText(), "/home/user/Broken deck.pptx");
    ASSERT_EQ(m_dialogs.FileDialogs().size(), 2u);
    // Index 1 is the second dialog, the one that returned a file.
    const FileDialogRequest request = m_dialogs.FileDialogs()[1];
    EXPECT_EQ(request.owner, m_page->GetSafeHwnd());
    EXPECT_EQ(request.filter, ".PPTX Files (*.pptx)|*pptx||");
    EXPECT_FALSE(request.multiSelect);
}

TEST_F(MainPage, EnterInThePathFieldDoesNotPressNext)
{
    const std::string deck = Made("deck.pptx");
    Open();
    TypePath(deck);
    // Return goes to the path field itself; the page must not treat it as a press of Next, so no
    // page opens and the selection stays 0.
    QTest::keyClick(m_page->GetDlgItem(kPath), Qt::Key_Return);
    EXPECT_EQ(m_page->RecoveryModePage(), nullptr);
    EXPECT_EQ(AfxGetApp()->m_nSelection, 0);
}

TEST_F(MainPage, NextAfterBackReplacesTheRecoveryModePage)
{
    const std::string deck = Made("deck.pptx");
    Open();
    TypePath(deck);
    Click(*m_page, kNext);
    CTarnRecoveryModeDlg* first = m_page->RecoveryModePage();
    ASSERT_NE(first, nullptr);
    Click(*first, IDC_BACK_BUTTON);
    // Lets queued events run before checking that the first recovery-mode page's window is gone
    // and only the main page remains.
    ProcessEvents();
    EXPECT_TRUE(m_page->IsWindowVisible());
    EXPECT_FALSE(first->IsWindow());
    EXPECT_EQ(TopLevelWindowCount(), 1);
    Click(*m_page, kNext);
    ASSERT_NE(m_page->RecoveryModePage(), nullptr);
    EXPECT_TRUE(m_page->RecoveryModePage()->IsWindowVisible());
    ProcessEvents();
    // Two top-level windows, the main page and one recovery-mode page, show that the second Next
    // replaced the first page instead of adding to it.
    EXPECT_EQ(TopLevelWindowCount(), 2);
}

}  // namespace
