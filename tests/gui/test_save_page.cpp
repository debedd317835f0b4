// The save page: its start state, the same-folder option, the folder browser, Home three
// pages up, Back, Stop, the scanner's progress messages and what Save hands to its creator.
#include "gui_fixture.h"

#include "app/wizard/tarn_save_files_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "scanner/zip.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kImages = CTarnSaveFilesDlg::IDC_SAVE_IMAGES;
constexpr int kImagesInfo = CTarnSaveFilesDlg::IDC_IMAGES_INFO;
constexpr int kSameFolderInfo = CTarnSaveFilesDlg::IDC_SAME_FOLDER_INFO;
constexpr int kStop = CTarnSaveFilesDlg::IDC_STOP;
constexpr int kBack = IDC_BACK_BUTTON;
constexpr int kBrowse = CTarnSaveFilesDlg::IDC_BROWSE;
constexpr int kSameFolder = CTarnSaveFilesDlg::IDC_SAME_FOLDER;
constexpr int kSecondText = CTarnSaveFilesDlg::IDC_SECOND_TEXT;
constexpr int kScanProgress = CTarnSaveFilesDlg::IDC_SCAN_PROGRESS;
constexpr int kFirstText = CTarnSaveFilesDlg::IDC_FIRST_TEXT;
constexpr int kDestination = CTarnSaveFilesDlg::IDC_DESTINATION;
constexpr int kFilesProgress = CTarnSaveFilesDlg::IDC_FILES_PROGRESS;
constexpr int kHome = CTarnSaveFilesDlg::IDC_HOME;
constexpr int kStatus = CTarnSaveFilesDlg::IDC_STATUS;
constexpr int kSave = CTarnSaveFilesDlg::IDC_SAVE;
// The confirmation text Stop shows, and only while a run is going.
constexpr char kStopQuestion[] = "Are you sure to stop the running process?";

const DialogTemplate kPlainTemplate{901, 500, 300, false, {{2, ControlKind::PushButton, "Close", 439, 277, 55, 18}}};

// Stands for the pages before the save page; the last of them also saves.
class PlainPage : public QtDialog, public SaveProvider {
public:
    explicit PlainPage(QtDialog* parent) : QtDialog(kPlainTemplate, parent) {}
    void SaveRecovered(const SaveRequest& request) override { requests.push_back(request); }
    std::vector<SaveRequest> requests;
};

class SavePage : public GuiTest {
protected:
    // Builds the chain main, mode, preview, save, each page created with the one before it as
    // parent. Home therefore has three pages to climb to m_main, and Back returns to m_preview,
    // which is also set as the save provider.
    void SetUp() override
    {
        GuiTest::SetUp();
        m_main = std::make_unique<PlainPage>(nullptr);
        m_mode = std::make_unique<PlainPage>(m_main.get());
        m_preview = std::make_unique<PlainPage>(m_mode.get());
        for (PlainPage* page : {m_main.get(), m_mode.get(), m_preview.get()})
            page->Create();
        m_save = std::make_unique<CTarnSaveFilesDlg>(m_preview.get());
        m_save->Create();
        m_save->SetSaveProvider(m_preview.get());
        m_save->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // Torn down in reverse order, so each page goes before its parent.
        m_save.reset();
        m_preview.reset();
        m_mode.reset();
        m_main.reset();
        GuiTest::TearDown();
    }
    bool Shown(int id) { return m_save->Item(id)->IsWindowVisible(); }

    std::unique_ptr<PlainPage> m_main, m_mode, m_preview;
    std::unique_ptr<CTarnSaveFilesDlg> m_save;
};

// Save and Stop share one geometry, so only one of them is meant to show at a time. The status
// text is preset, with two dots, even though the status is hidden.
TEST_F(SavePage, OpensEmptyWithSaveWhereStopWouldBeAndTheProgressHidden)
{
    EXPECT_EQ(m_save->Item(kDestination)->GetWindowText(), "");
    EXPECT_EQ(m_save->Item(kImages)->GetCheck(), 0);
    EXPECT_EQ(m_save->Item(kSameFolder)->GetCheck(), 0);
    EXPECT_TRUE(Shown(kSave));
    EXPECT_EQ(m_save->GetDlgItem(kSave)->geometry(), m_save->GetDlgItem(kStop)->geometry());
    for (int hidden : {kStop, kScanProgress, kFilesProgress, kStatus, kFirstText})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    EXPECT_TRUE(Shown(kSecondText));
    EXPECT_EQ(m_save->Item(kSecondText)->GetWindowText(), "");
    EXPECT_EQ(m_save->Progress(kScanProgress)->GetPos(), 0);
    EXPECT_EQ(m_save->GetDlgItem(kSave)->toolTip(), "Click Save button to save repair file.");
    EXPECT_EQ(m_save->GetDlgItem(kStop)->toolTip(), "Click Stop button to stop the running process.");
    EXPECT_EQ(m_save->GetDlgItem(kHome)->toolTip(), "Click home button to get on the home page of the software");
    EXPECT_EQ(m_save->GetDlgItem(kBrowse)->toolTip(), "Browse folder to save output file.");
    EXPECT_EQ(m_save->GetDlgItem(kImagesInfo)->toolTip(),
              "Select this option to save extracted images from corrupt file.");
    EXPECT_EQ(m_save->GetDlgItem(kSameFolderInfo)->toolTip(),
              "Select this option to save repaired file in its original file folder.");
    EXPECT_EQ(m_save->Item(kStatus)->GetWindowText(), "Please wait while process is running..");
}

// Checking the same-folder option disables the destination and Browse. Unchecking it enables them
// again and keeps the text typed before.
TEST_F(SavePage, SameFolderDisablesTheDestinationAndBrowseAndKeepsTheText)
{
    QTest::keyClicks(m_save->GetDlgItem(kDestination), "/somewhere");
    Click(*m_save, kSameFolder);
    EXPECT_FALSE(m_save->Item(kDestination)->IsWindowEnabled());
    EXPECT_FALSE(m_save->Item(kBrowse)->IsWindowEnabled());
    Click(*m_save, kSameFolder);
    EXPECT_TRUE(m_save->Item(kDestination)->IsWindowEnabled());
    EXPECT_TRUE(m_save->Item(kBrowse)->IsWindowEnabled());
    EXPECT_EQ(m_save->Item(kDestination)->GetWindowText(), "/somewhere");
}

// Only the first '$' is replaced, by expand below, with the temporary folder's path.
struct BrowseCase {
    const char* name;
    std::string answer;  // "$" stands for the test's folder
    std::string shown;   // the edit box afterwards; "$" as above
};

void PrintTo(const BrowseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavePageBrowse : public SavePage, public ::testing::WithParamInterface<BrowseCase> {};

// The folder holds a subdirectory "out" and a regular file "file". The destination starts as
// "before", so any rejected answer leaves "before" in place.
TEST_P(SavePageBrowse, ABrowsedFolderBecomesTheDestinationAnythingElseLeavesIt)
{
    const BrowseCase& c = GetParam();
    TempDir folder;
    std::filesystem::create_directory(folder / "out");
    std::ofstream((folder / "file").string()) << "x";
    auto expand = [&](std::string text) {
        if (const auto at = text.find('$'); at != std::string::npos)
            text.replace(at, 1, folder.path().string());
        return text;
    };
    m_save->Item(kDestination)->SetWindowText("before");
    m_dialogs.AnswerFolder(expand(c.answer));
    Click(*m_save, kBrowse);
    EXPECT_EQ(m_save->Item(kDestination)->GetWindowText(), expand(c.shown));
    // Exactly one folder browser opens, owned by the page and carrying its title. No box is shown,
    // even for a rejected answer.
    ASSERT_EQ(m_dialogs.FolderBrowsers().size(), 1u);
    EXPECT_EQ(m_dialogs.FolderBrowsers()[0].owner, m_save->GetSafeHwnd());
    EXPECT_EQ(m_dialogs.FolderBrowsers()[0].title, "Select location to select file(s).");
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// For example, "  $/out \t" is trimmed to "$/out" and "/" keeps its slash. An empty answer, a file
// or a missing path all leave "before".
INSTANTIATE_TEST_SUITE_P(
    Cases, SavePageBrowse,
    ::testing::Values(BrowseCase{"folder", "$/out", "$/out"},
                      BrowseCase{"root_keeps_its_slash", "/", "/"},
                      BrowseCase{"white_space_trimmed", "  $/out \t", "$/out"},
                      BrowseCase{"cancelled", "", "before"},
                      BrowseCase{"a_file_is_not_a_folder", "$/file", "before"},
                      BrowseCase{"missing", "$/gone", "before"}),
    [](const ::testing::TestParamInfo<BrowseCase>& info) { return std::string(info.param.name); });

// While the flag is set, each of the five controls only shows the wait notice (ending in one dot,
// unlike the status text), so five identical boxes appear. Nothing opens or switches, and the flag
// stays 1.
TEST_F(SavePage, WhileRunningHomeBackBrowseAndCloseOnlyAskToWait)
{
    AfxGetApp()->m_bRunning.store(1);
    for (int id : {kHome, kBack, kBrowse, IDCANCEL, IDC_CLOSE_IMAGE_BUTTON})
        Click(*m_save, id);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>(5, "Please wait while process is running."));
    for (const MessageBoxRequest& box : m_boxes.Boxes())
        EXPECT_EQ(box.owner, m_save->GetSafeHwnd());
    EXPECT_TRUE(m_dialogs.FolderBrowsers().empty());
    EXPECT_TRUE(m_save->IsWindowVisible());
    EXPECT_FALSE(m_main->IsWindowVisible());
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 1);
}

// Home shows the main page three levels up and hides the pages between, but it keeps the save
// page's window alive, unlike Back, and leaves the work folder in place.
TEST_F(SavePage, HomeShowsTheMainPageKeepsTheWorkFolderAndTheOthersHidden)
{
    const std::string work = MakeWorkFolderWithAFile();
    Click(*m_save, kHome);
    EXPECT_TRUE(m_main->IsWindowVisible());
    EXPECT_FALSE(m_mode->IsWindowVisible());
    EXPECT_FALSE(m_preview->IsWindowVisible());
    EXPECT_FALSE(m_save->IsWindowVisible());
    EXPECT_TRUE(m_save->IsWindow());
    EXPECT_TRUE(PathExists(work));
}

// Back shows the creator, m_preview, destroys the page's window and leaves the running flag at 0.
TEST_F(SavePage, BackShowsItsCreatorAndDestroysItsWindow)
{
    const std::string work = MakeWorkFolderWithAFile();
    Click(*m_save, kBack);
    ProcessEvents();
    EXPECT_TRUE(m_preview->IsWindowVisible());
    EXPECT_FALSE(m_save->IsWindow());
    EXPECT_TRUE(PathExists(work));
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
}

TEST_F(SavePage, StopAsksOnlyWhileRunningAndOnlyYesClearsTheFlag)
{
    // Stop is hidden; its handler is reached through the button all the same.
    m_save->Item(kStop)->ShowWindow(true);
    // With no run going, Stop shows no box at all.
    Click(*m_save, kStop);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // While running, the answer decides: No keeps the flag at 1 and Yes clears it to 0, with the
    // same question asked both times.
    AfxGetApp()->m_bRunning.store(1);
    m_boxes.Answer(IDNO);
    Click(*m_save, kStop);
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 1);
    m_boxes.Answer(IDYES);
    Click(*m_save, kStop);
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>(2, kStopQuestion));
    EXPECT_EQ(m_boxes.Boxes()[0].style, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(m_boxes.Boxes()[0].owner, m_save->GetSafeHwnd());
}

// Each scan message returns 1. SETRANGE resets the position to 0, and SETPOS 400 moves the bar to
// 400, but a SETPOS of 0 leaves it at 400. None of these shows the hidden bar.
TEST_F(SavePage, ScanMessagesMoveTheFirstProgressBar)
{
    HWND page = m_save->GetSafeHwnd();
    QtProgressBar* bar = m_save->Progress(kScanProgress);
    EXPECT_EQ(SendMessage(page, WM_SCAN_SETRANGE, 0, 1000), 1);
    EXPECT_EQ(SendMessage(page, WM_SCAN_SETPOS, 400, 0), 1);
    EXPECT_EQ(bar->GetPos(), 400);
    EXPECT_EQ(SendMessage(page, WM_SCAN_SETPOS, 0, 0), 1);
    EXPECT_EQ(bar->GetPos(), 400);
    EXPECT_EQ(SendMessage(page, WM_SCAN_SETRANGE, 0, 1000), 1);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_FALSE(m_save->Item(kScanProgress)->IsWindowVisible());
}

// Save passes both options, the destination text, the page's handle and its controls. Some of
// these are checked by identity, the rest only to be non-null.
TEST_F(SavePage, SaveHandsTheOptionsAndThePagesControlsToItsCreator)
{
    Click(*m_save, kImages);
    Click(*m_save, kSameFolder);
    m_save->Item(kDestination)->SetWindowText("/dest");
    Click(*m_save, kSave);
    ASSERT_EQ(m_preview->requests.size(), 1u);
    const SaveRequest& request = m_preview->requests[0];
    EXPECT_TRUE(request.saveImages);
    EXPECT_TRUE(request.saveInOriginalFolder);
    EXPECT_EQ(request.destinationFolder, "/dest");
    EXPECT_EQ(request.page, m_save->GetSafeHwnd());
    EXPECT_EQ(request.stop, m_save->Item(kStop));
    EXPECT_EQ(request.save, m_save->Item(kSave));
    EXPECT_EQ(request.scanProgress, m_save->Progress(kScanProgress));
    EXPECT_EQ(request.filesProgress, m_save->Progress(kFilesProgress));
    EXPECT_EQ(request.statusText, m_save->Item(kStatus));
    EXPECT_EQ(request.secondText, m_save->Item(kSecondText));
    for (Control* control : {request.back, request.home, request.close, request.closeImage, request.browse,
                             request.firstText})
        EXPECT_NE(control, nullptr);

    // With no provider, Save records nothing and shows no box.
    m_save->SetSaveProvider(nullptr);
    Click(*m_save, kSave);
    EXPECT_EQ(m_preview->requests.size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

}  // namespace
