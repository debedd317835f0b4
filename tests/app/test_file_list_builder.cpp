// The multiple-files list work on a real report list and real files and folders: what the add
// and search workers list, their notices, the silence flag, stops, link cycles and removals.
#include "app/file_list_builder.h"
#include "app/tarn_slidemend_dlg_proj_app.h"
#include "platform/message_box.h"
#include "platform/qt_file_list.h"
#include "platform/qt_image_list.h"
#include "platform/shell_dialogs.h"
#include "tests/app/state_controls.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh builder wired to a real Qt table list and state-keeping controls; message
// boxes, file dialogs and folder browsers go to presenters that record each request and reply from
// the test's answer, chosen paths or folder.
class FileListBuilderTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite; argc and argv are static because QApplication needs
    // them to stay valid for its lifetime.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_file_list_builder";
        static char* argv[] = {name, nullptr};
        s_app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    void SetUp() override
    {
        // The running flag is cleared first, so a test never starts with a flag left set by an
        // earlier one.
        AfxGetApp()->m_bRunning.store(0);
        m_list.InsertColumn(0, "File Name", 600);
        QImage icon(16, 16, QImage::Format_RGB32);
        icon.fill(qRgb(200, 80, 20));
        m_images.Add(icon, qRgb(0, 0, 0));
        m_list.SetImageList(&m_images);
        m_controls = {&m_window, &m_list, &next, &stop, &back, &home, &close, &closeImage,
                      &status, &currentFile, &countLabel, &countText, &progress};
        m_builder = std::make_unique<FileListBuilder>(m_controls);
        // Every message box is recorded; when no answer is set, it gets a default-constructed
        // reply.
        SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer ? answer(request) : MessageBoxReply{};
        });
    }

    void TearDown() override
    {
        // A test must leave the worker finished. The presenters are reset only after the builder
        // is gone, so no lambda capturing this is left installed past the fixture.
        EXPECT_TRUE(m_builder->WorkerDone());
        m_builder.reset();
        SetMessageBoxPresenter(nullptr);
        SetFileDialogPresenter(nullptr);
        SetFolderBrowsePresenter(nullptr);
        AfxGetApp()->m_bRunning.store(0);
    }

    void Wait()
    {
        // qWaitFor keeps processing Qt events while it polls, for up to 20000 ms; the worker is
        // joined only once it reports done, and the assert fails the test if it never does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_builder->WorkerDone(); }, 20000));
        m_builder->JoinWorker();
    }

    void Add(const std::vector<std::string>& chosen)
    {
        // The file dialog presenter returns chosen as the user's selection, and an empty vector
        // acts as a cancel; only then is the add worker started and waited for.
        SetFileDialogPresenter([chosen, this](const FileDialogRequest& request) {
            fileDialogs.push_back(request);
            return chosen;
        });
        ASSERT_TRUE(m_builder->StartAddFiles());
        Wait();
    }

    void Search(const std::string& folder)
    {
        // The folder browser returns folder, which a test may make empty or a file path to reach
        // the early end of the search.
        SetFolderBrowsePresenter([folder, this](const FolderBrowseRequest& request) {
            folderBrowses.push_back(request);
            return folder;
        });
        ASSERT_TRUE(m_builder->StartSearchFiles());
        Wait();
    }

    std::vector<std::string> Listed()
    {
        // Texts of column 0 for every row, top to bottom: the order the workers inserted them in,
        // after any removals.
        std::vector<std::string> rows;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            rows.push_back(m_list.GetItemText(i, 0));
        return rows;
    }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    std::string Touch(const fs::path& path)
    {
        // Parent folders are made as needed and the file gets placeholder bytes; the returned
        // string is what tests compare with the list rows.
        fs::create_directories(path.parent_path());
        WriteFileBytes(path, "deck");
        return path.string();
    }

    // The idle state as the end of every worker leaves it.
    void ExpectIdle()
    {
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
        EXPECT_FALSE(stop.visible);
        EXPECT_FALSE(status.visible);
        EXPECT_FALSE(currentFile.visible);
        EXPECT_FALSE(progress.visible);
        for (StateControl* c : {&next, &back, &home, &close, &closeImage})
            EXPECT_TRUE(c->enabled);
        // The count label and text are shown only when rows remain, and the text is then the row
        // count, for example "5" after five decks; with no rows it is empty.
        const bool any = m_list.GetItemCount() > 0;
        EXPECT_EQ(countLabel.visible, any);
        EXPECT_EQ(countText.visible, any);
        EXPECT_EQ(countText.text, any ? std::to_string(m_list.GetItemCount()) : "");
    }

    static QApplication* s_app;
    TempDir dir;
    // The page window answers 0 to every message; tests only compare its address as the owner of
    // dialogs and boxes.
    struct : Window {
        LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    } m_window;
    QTableWidget m_table;
    QtFileList m_list{&m_table};
    QtImageList m_images;
    // stop, status, currentFile and both count controls start hidden, as on an idle page; every
    // control starts enabled.
    StateControl next, stop{false}, back, home, close, closeImage, status{false}, currentFile{false},
        countLabel{false}, countText{false};
    StateProgress progress;
    FileListControls m_controls;
    std::unique_ptr<FileListBuilder> m_builder;
    std::vector<MessageBoxRequest> boxes;
    std::function<MessageBoxReply(const MessageBoxRequest&)> answer;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<FolderBrowseRequest> folderBrowses;
};

QApplication* FileListBuilderTest::s_app = nullptr;

TEST_F(FileListBuilderTest, AddedFilesAreListedInDialogOrderAndMissingOnesGetANotice)
{
    // b lies in a subfolder, and gone is never created.
    const std::string a = Touch(dir / "a.pptx"), b = Touch(dir / "deep" / "b.pptx");
    const std::string gone = (dir / "gone.pptx").string();
    // Dialog order b, gone, a: the list keeps that order, and gone is skipped with one notice.
    Add({b, gone, a});

    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].owner, &m_window);  // modal to the page: no second worker meanwhile
    EXPECT_TRUE(fileDialogs[0].multiSelect);
    EXPECT_EQ(fileDialogs[0].filter, "All PPTX files (*.pptx)|*.pptx;|All files (*.*)|*.*||");
    EXPECT_EQ(Listed(), (std::vector<std::string>{b, a}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Selected file is not valid.");
    EXPECT_EQ(boxes[0].owner, &m_window);
    EXPECT_EQ(boxes[0].style, MB_ICONINFORMATION);
    // The position is the batch place of the last path added; the range the batch size.
    EXPECT_EQ(progress.range, (std::vector<int>{0, 3}));
    // Traced: 0 at the start, 1 after b, nothing for gone, 3 after a, and a final 3.
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 1, 3, 3}));
    // currentFile still holds the last path shown, a, although the control is hidden again.
    EXPECT_EQ(currentFile.text, a);
    ExpectIdle();
}

TEST_F(FileListBuilderTest, DuplicatesInAnyLetterCaseGiveTheNoticeUntilSilencedForTheRun)
{
    const std::string a = Touch(dir / "Deck.pptx"), b = Touch(dir / "b.pptx"), c = Touch(dir / "c.pptx");
    Add({a, b, c});
    ASSERT_EQ(boxes.size(), 0u);

    // Three listed paths, the first in other letters: three notices without a tick.
    std::string upper = (dir / "DECK.PPTX").string();
    Add({upper, b, c});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{upper + "already exist in the list.",
                                                    b + "already exist in the list.",
                                                    c + "already exist in the list."}));
    for (const auto& box : boxes) {
        EXPECT_TRUE(box.doNotShowAgain);
        // Duplicate notices have no owner, unlike the invalid-file notice, and each offers the
        // do-not-show-again tick.
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, MB_ICONINFORMATION);
    }
    // None of the duplicates is listed, the upper-case path included.
    EXPECT_EQ(Listed().size(), 3u);

    // Ticked in the first notice: the others of that run are silent; the next run asks again.
    boxes.clear();
    // Every reply is OK with the tick set, so only the first notice of this run appears.
    answer = [](const MessageBoxRequest&) { return MessageBoxReply{IDOK, true}; };
    Add({a, b, c});
    EXPECT_EQ(boxes.size(), 1u);
    answer = nullptr;
    boxes.clear();
    // With the answer cleared, the default reply has no tick, and the new run shows both notices:
    // the silence lasts only for the run it was ticked in.
    Add({b, c});
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{a, b, c}));
    ExpectIdle();
}

TEST_F(FileListBuilderTest, IsNotInListComparesTheTextIgnoringLetterCaseOnly)
{
    const std::string a = Touch(dir / "Ärger" / "Deck.pptx");
    Add({a});
    // 0 means a listed row matches the text ignoring letter case (Ä must fold to ä as well), and 1
    // means no match; a trailing space, a bare name or an extra . component counts as a different
    // path, because the text is compared rather than the file it names.
    const std::map<std::string, int> cases = {
        {a, 0},
        {(dir / "ärger" / "DECK.pptx").string(), 0},
        {a + " ", 1},
        {"Deck.pptx", 1},
        {(dir / "Ärger" / "." / "Deck.pptx").string(), 1},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(m_builder->IsNotInList(path), expected) << path;
}

TEST_F(FileListBuilderTest, SearchFindsPptxInAnyCaseDepthFirstAndNothingElse)
{
    std::vector<std::string> expected = {
        Touch(dir / "top.pptx"), Touch(dir / "UPPER.PPTX"), Touch(dir / "one" / "x.PpTx"),
        Touch(dir / "one" / "y.pptx"), Touch(dir / "one" / "inner" / "z.pptx"), Touch(dir / "two" / "w.pptx"),
        Touch(dir / ".hidden" / "h.pptx")};
    // Near misses: .pptx not at the end, another extension, a name that is only pptx with no dot,
    // a longer extension, and a text file inside a searched folder.
    for (const char* other : {"deck.pptx.bak", "deck.ppt", "pptx", "deck.pptxx", "one/notes.txt"})
        Touch(dir / other);
    // The folder is given with spaces around it, and finding all seven decks shows they were
    // trimmed.
    Search(" " + dir.path().string() + " ");

    ASSERT_EQ(folderBrowses.size(), 1u);
    EXPECT_EQ(folderBrowses[0].title, "Select folder to search file(s)");
    EXPECT_EQ(folderBrowses[0].owner, &m_window);
    std::vector<std::string> listed = Listed();
    // The rows and the builder's found-files vector must match row for row.
    EXPECT_EQ(listed, m_builder->m_arrFoundFiles);
    std::vector<std::string> sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedListed, expected);
    // Depth first: everything under a folder comes in one run, before its parent goes on.
    for (const std::string folder : {"/one/", "/two/", "/one/inner/", "/.hidden/"}) {
        std::vector<int> at;
        for (int i = 0; i < static_cast<int>(listed.size()); ++i)
            if (listed[i].find(dir.path().string() + folder) == 0)
                at.push_back(i);
        ASSERT_FALSE(at.empty()) << folder;
        // Contiguity check: rows 2, 3 and 4 give 4 - 2 + 1 = 3, equal to their count; a gap such
        // as 2 and 4 gives 3 against a count of 2.
        EXPECT_EQ(at.back() - at.front() + 1, static_cast<int>(at.size())) << folder;
    }
    EXPECT_TRUE(boxes.empty());
    // Seven includes the deck under .hidden, so dot folders are searched too.
    EXPECT_EQ(m_builder->m_nFoundFiles, 7);
    ExpectIdle();
}

TEST_F(FileListBuilderTest, SearchEndsOnLinkCyclesAndListsEachFileOnce)
{
    const std::string deck = Touch(dir / "root" / "a" / "deck.pptx");
    fs::create_directory_symlink(dir / "root", dir / "root" / "a" / "up");       // back to the start
    fs::create_directory_symlink(dir / "root" / "a", dir / "root" / "again");    // a second way in
    fs::create_directory_symlink(dir / "root" / "a" / "self", dir / "root" / "a" / "self");  // loops on itself
    // dangling.pptx matches the pattern, but its target was never created, so it reaches the
    // invalid-file notice.
    fs::create_symlink(dir / "nowhere.pptx", dir / "root" / "dangling.pptx");
    Search((dir / "root").string());

    // The folder is walked once; the link to a deck that is gone is found but not listed.
    ASSERT_EQ(Listed().size(), 1u);
    // Which of the two ways in gets listed depends on the walk order, so either path is accepted;
    // the size check above stops both from being listed.
    EXPECT_TRUE(Listed()[0] == deck || Listed()[0] == (dir / "root" / "again" / "deck.pptx").string());
    // The notice text is the path followed directly by the message, with no separator.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{(dir / "root" / "dangling.pptx").string() + "Selected file is not valid."}));
    ExpectIdle();
}

TEST_F(FileListBuilderTest, SearchWithNothingToFindOrACancelledBrowserChangesNothing)
{
    Touch(dir / "empty" / "notes.txt");
    Search((dir / "empty").string());
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_TRUE(boxes.empty());
    ExpectIdle();

    // Cancelled, or not a folder: the search ends before the busy state, touching nothing.
    for (const std::string& chosen : {std::string(), (dir / "empty" / "notes.txt").string()}) {
        // back is disabled and the positions are cleared beforehand, so a search that reached the
        // busy state and the idle restore would show up as back enabled or a recorded position.
        back.enabled = false;
        progress.positions.clear();
        Search(chosen);
        EXPECT_FALSE(back.enabled) << chosen;
        EXPECT_TRUE(progress.positions.empty()) << chosen;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileListBuilderTest, ACancelledFileDialogStillRestoresTheIdleState)
{
    Add({Touch(dir / "a.pptx")});
    // Disabling these controls and hiding the count lets the check below prove that a cancelled
    // dialog still runs the idle restore, which re-enables them and shows the count for the one
    // listed row.
    for (StateControl* c : {&next, &back, &home, &close, &closeImage})
        c->enabled = false;
    countLabel.visible = countText.visible = false;
    Add({});
    EXPECT_EQ(m_list.GetItemCount(), 1);
    EXPECT_TRUE(boxes.empty());
    ExpectIdle();
}

TEST_F(FileListBuilderTest, StopEndsTheWalkAtTheNextPathNotListedYet)
{
    std::vector<std::string> decks;
    for (int i = 0; i < 5; ++i)
        decks.push_back(Touch(dir / ("d" + std::to_string(i) + ".pptx")));
    // decks[3] is listed in advance, so it becomes a duplicate in the run below.
    Add({decks[3]});

    // The busy state holds while the worker lists; Stop is pressed once the second deck is in.
    bool busySeen = false;
    // Position 2 arrives once the second path of the batch is handled; the hook records the busy
    // state at that moment and then clears the running flag.
    progress.onSetPos = [&](int position) {
        if (position != 2)
            return;
        busySeen = stop.visible && !next.enabled && !back.enabled && !home.enabled && !close.enabled &&
                   !closeImage.enabled && status.visible && currentFile.visible && progress.visible &&
                   !countLabel.visible && m_builder->Busy();
        AfxGetApp()->m_bRunning.store(0);
    };
    // Batch order 0, 1, 3, 2, 4: once the flag is cleared at decks[1], decks[3] is still compared
    // and noticed, and neither decks[2] nor decks[4] is listed.
    Add({decks[0], decks[1], decks[3], decks[2], decks[4]});
    EXPECT_TRUE(busySeen);
    // The listed path after the stop still gives its notice; the walk ends at decks[2].
    EXPECT_EQ(Listed(), (std::vector<std::string>{decks[3], decks[0], decks[1]}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{decks[3] + "already exist in the list."}));
    // The last position is the batch size, 5, even though the walk stopped after three paths.
    EXPECT_EQ(progress.positions.back(), 5);
    ExpectIdle();
}

TEST_F(FileListBuilderTest, StopBeforeTheSearchWalksListsNothing)
{
    // Fifty decks spread over five folders, f0 to f4, ten in each, so the walk has plenty left to
    // poll.
    for (int i = 0; i < 50; ++i)
        Touch(dir / ("f" + std::to_string(i % 5)) / ("d" + std::to_string(i) + ".pptx"));
    // Pressed as the search begins: the walk ends at its first poll, and nothing is listed.
    progress.onSetPos = [](int position) {
        if (position == 0)
            AfxGetApp()->m_bRunning.store(0);
    };
    Search(dir.path().string());
    EXPECT_TRUE(m_builder->m_arrFoundFiles.empty());
    EXPECT_EQ(m_list.GetItemCount(), 0);
    ExpectIdle();
}

TEST_F(FileListBuilderTest, RemovalsKeepTheOrderOfWhatStaysAndTheCount)
{
    // On an empty list both removals only give notices: the first two texts below, in call order.
    m_builder->RemoveSelectedFiles();
    m_builder->RemoveAllFiles();
    std::vector<std::string> decks;
    for (int i = 0; i < 5; ++i)
        decks.push_back(Touch(dir / ("d" + std::to_string(i) + ".pptx")));
    Add(decks);
    m_builder->RemoveSelectedFiles();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"No file(s) is present in the list to remove.",
                                                    "No file is present in the list to remove",
                                                    "No file(s) selected to remove."}));
    for (const auto& box : boxes)
        EXPECT_EQ(box.owner, &m_window);
    EXPECT_EQ(m_list.GetItemCount(), 5);

    // Removing rows 1, 3 and 4 leaves rows 0 and 2 in their order and a count of 2.
    for (int i : {1, 3, 4})
        m_list.SetItemSelected(i, true);
    m_builder->RemoveSelectedFiles();
    EXPECT_EQ(Listed(), (std::vector<std::string>{decks[0], decks[2]}));
    EXPECT_EQ(countText.text, "2");
    EXPECT_TRUE(countLabel.visible);

    // Removing the last two rows empties the list, which hides the count and clears its text.
    m_list.SetItemSelected(0, true);
    m_list.SetItemSelected(1, true);
    m_builder->RemoveSelectedFiles();
    EXPECT_FALSE(countLabel.visible);
    EXPECT_FALSE(countText.visible);
    EXPECT_EQ(countText.text, "");

    Add(decks);
    boxes.clear();
    // RemoveAll on a full list clears it without any notice.
    m_builder->RemoveAllFiles();
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(countText.visible);
}

}  // namespace
