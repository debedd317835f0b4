// The multiple-files page on real widgets with real files and folders: the add and search
// workers with their notices, the silence flag, stops, link cycles, removals, Next and Stop.
#include "gui_fixture.h"

#include "app/wizard/tarn_multiple_powerpoint_files_dlg.h"
#include "app/wizard/tarn_recovery_mode_dlg.h"
#include "app/wizard/tarn_save_files_dlg.h"
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/qt_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Each test gets a shown page, its file table and a record of every value the progress bar takes,
// so worker runs can be checked step by step rather than only at their end.
class MultipleFilesPageTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_page = std::make_unique<CTarnMultiplePowerpointFilesDlg>(nullptr);
        ASSERT_TRUE(m_page->Create());
        m_page->ShowWindow(SW_SHOW);
        m_table = qobject_cast<QTableWidget*>(m_page->GetDlgItem(IDC_FILES_LIST));
        ASSERT_NE(m_table, nullptr);
        auto* bar = qobject_cast<QProgressBar*>(m_page->GetDlgItem(IDC_FILES_PROGRESS));
        // Records each change of the bar's value in order; valueChanged fires only on a change, so
        // a value set twice in a row is recorded once.
        QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) { m_positions.push_back(value); });
    }

    void TearDown() override
    {
        // Waits for any worker before the page goes, so no worker thread is left reporting to a
        // deleted page; a test that already reset the page skips this.
        if (m_page)
            WaitForWorker();
        m_page.reset();
        GuiTest::TearDown();
    }

    void WaitForWorker()
    {
        // qWaitFor keeps processing events while it polls, which lets the worker's calls on the UI
        // thread run; it gives up after 600000 ms, and then the worker thread is joined.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->Files()->WorkerDone(); }, 600000));
        m_page->Files()->JoinWorker();
    }

    // Queues the dialog answer before the click, since the page opens the dialog inside the click;
    // an empty list acts as a cancelled dialog.
    void Add(const std::vector<std::string>& chosen)
    {
        m_dialogs.AnswerFiles(chosen);
        Click(*m_page, IDC_ADD_FILES);
        WaitForWorker();
    }

    // Same as Add for the folder browser; an empty string acts as a cancelled browser.
    void Search(const std::string& folder)
    {
        m_dialogs.AnswerFolder(folder);
        Click(*m_page, IDC_SEARCH_FILES);
        WaitForWorker();
    }

    // Texts of column 0 in row order, so tests can check both what is listed and its order.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < m_table->rowCount(); ++i)
            rows.push_back(m_table->item(i, 0)->text().toStdString());
        return rows;
    }

    // Creates any missing parent folders and a small file, returning the full path as a string.
    std::string Touch(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        WriteFileBytes(path, "deck");
        return path.string();
    }

    bool Shown(int id) const { return m_page->Item(id)->IsWindowVisible(); }
    bool Enabled(int id) const { return m_page->Item(id)->IsWindowEnabled(); }
    std::string Text(int id) const { return m_page->Item(id)->GetWindowText(); }

    // What every end of a worker leaves.
    void ExpectIdle()
    {
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
        for (int id : {IDC_FILES_STOP, IDC_FILES_STATUS, IDC_FILES_CURRENT, IDC_FILES_PROGRESS})
            EXPECT_FALSE(Shown(id)) << id;
        for (int id : {IDC_FILES_NEXT, IDC_BACK_BUTTON, IDC_FILES_HOME, IDCANCEL, IDC_CLOSE_IMAGE_BUTTON})
            EXPECT_TRUE(Enabled(id)) << id;
        // The count label and count show only with rows in the list; e.g. three rows show "3",
        // while an empty list hides both and leaves the text empty.
        const int n = m_table->rowCount();
        EXPECT_EQ(Shown(IDC_FILES_COUNT_LABEL), n > 0);
        EXPECT_EQ(Shown(IDC_FILES_COUNT), n > 0);
        EXPECT_EQ(Text(IDC_FILES_COUNT), n > 0 ? std::to_string(n) : "");
    }

    // The busy state, as a box shown by the worker sees the page.
    bool Busy() const
    {
        // Add Files and Remove All stay enabled while busy; pressing them then gives the wait
        // notice checked in another test instead of starting a second run.
        return AfxGetApp()->m_bRunning.load() == 1 && Shown(IDC_FILES_STOP) && Shown(IDC_FILES_NEXT) &&
               !Enabled(IDC_FILES_NEXT) && !Enabled(IDC_BACK_BUTTON) && !Enabled(IDC_FILES_HOME) &&
               !Enabled(IDCANCEL) && !Enabled(IDC_CLOSE_IMAGE_BUTTON) && Shown(IDC_FILES_STATUS) &&
               Shown(IDC_FILES_CURRENT) && Shown(IDC_FILES_PROGRESS) && !Shown(IDC_FILES_COUNT_LABEL) &&
               !Shown(IDC_FILES_COUNT) && Enabled(IDC_ADD_FILES) && Enabled(IDC_REMOVE_ALL);
    }

    std::unique_ptr<CTarnMultiplePowerpointFilesDlg> m_page;
    // Owned by the page; valid only while m_page lives.
    QTableWidget* m_table = nullptr;
    // Every value the progress bar took, oldest first, across all runs of one test.
    std::vector<int> m_positions;
};

TEST_F(MultipleFilesPageTest, AFreshPageShowsTheEmptyListAndHidesTheWorkersControls)
{
    EXPECT_EQ(m_table->rowCount(), 0);
    ASSERT_EQ(m_table->columnCount(), 1);
    EXPECT_EQ(m_table->horizontalHeaderItem(0)->text().toStdString(), "File Name");
    EXPECT_EQ(m_table->columnWidth(0), 600);
    EXPECT_EQ(m_table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(m_table->showGrid());
    for (int id : {IDC_FILES_COUNT_LABEL, IDC_FILES_COUNT, IDC_FILES_CURRENT, IDC_FILES_STATUS, IDC_FILES_PROGRESS,
                   IDC_FILES_STOP})
        EXPECT_FALSE(Shown(id)) << id;
    for (int id : {IDC_ADD_FILES, IDC_SEARCH_FILES, IDC_REMOVE_FILES, IDC_REMOVE_ALL, IDC_BACK_BUTTON,
                   IDC_FILES_NEXT, IDC_FILES_HOME, IDCANCEL, IDC_HELP_BUTTON})
        EXPECT_TRUE(Shown(id)) << id;
    // Creating the page also gives the app a files list pointer.
    EXPECT_NE(AfxGetApp()->m_pFilesList, nullptr);
    EXPECT_EQ(m_page->GetWindow()->windowTitle().toStdString(), "Tarnwick Deckmender(Demo) v2.0");
}

TEST_F(MultipleFilesPageTest, AddedFilesAreListedInDialogOrderAndMissingOnesGetANotice)
{
    const std::string a = Touch(m_tmp->path() / "a.pptx"), b = Touch(m_tmp->path() / "deep" / "b.pptx");
    const std::string gone = (m_tmp->path() / "gone.pptx").string();
    // Each notice checks that it appears while the page is in its busy state.
    m_boxes.OnBox([&](const MessageBoxRequest&) { EXPECT_TRUE(Busy()); });
    Add({b, gone, a});

    ASSERT_EQ(m_dialogs.FileDialogs().size(), 1u);
    const FileDialogRequest dialog = m_dialogs.FileDialogs()[0];
    EXPECT_EQ(dialog.owner, m_page->GetSafeHwnd());  // modal to the page: no second worker meanwhile
    EXPECT_TRUE(dialog.multiSelect);
    EXPECT_EQ(dialog.filter, "All PPTX files (*.pptx)|*.pptx;|All files (*.*)|*.*||");
    EXPECT_EQ(Listed(), (std::vector<std::string>{b, a}));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const MessageBoxRequest box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.text, "Selected file is not valid.");
    EXPECT_EQ(box.owner, m_page->GetSafeHwnd());
    EXPECT_EQ(box.style, MB_ICONINFORMATION);
    // The position is the batch place of the last path added: the missing file moves nothing.
    auto* bar = qobject_cast<QProgressBar*>(m_page->GetDlgItem(IDC_FILES_PROGRESS));
    // Three chosen paths give a maximum of 3; b at place 1 and a at place 3 give the values 1 and
    // 3, while gone at place 2 leaves no value.
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(m_positions, (std::vector<int>{1, 3}));
    // The current-file label keeps the last added path after the run, though it is hidden.
    EXPECT_EQ(Text(IDC_FILES_CURRENT), a);
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, DuplicatesGiveTheNoticeUntilSilencedForTheRun)
{
    const fs::path dir = m_tmp->path() / "Ärger";
    const std::string a = Touch(dir / "Deck.pptx"), b = Touch(dir / "b.pptx"), c = Touch(dir / "c.pptx");
    // A first add of new paths is silent.
    Add({a, b, c});
    ASSERT_TRUE(m_boxes.Boxes().empty());

    // The same three again give one duplicate notice each, all offering do-not-show-again and with
    // no owner window.
    Add({a, b, c});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{a + "already exist in the list.",
                                                         b + "already exist in the list.",
                                                         c + "already exist in the list."}));
    for (const auto& box : m_boxes.Boxes()) {
        EXPECT_TRUE(box.doNotShowAgain);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, MB_ICONINFORMATION);
    }

    // "Do not show again" ticked in the first notice silences the run; the next run asks again.
    m_boxes.Clear();
    // Answers every notice with IDOK and the tick set; the counts that follow are one box for
    // three duplicates, then two boxes for two.
    m_boxes.Answer(IDOK, true);
    Add({a, b, c});
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    m_boxes.Clear();
    Add({b, c});
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{a, b, c}));
    ExpectIdle();
}

// Names that differ only in letter case are different files here, each listed and repaired.
TEST_F(MultipleFilesPageTest, PathsInAnotherLetterCaseAreOtherFiles)
{
    const std::string a = Touch(m_tmp->path() / "Case" / "Report.pptx");
    const std::string lower = Touch(m_tmp->path() / "case" / "report.pptx");
    const std::string accented = Touch(m_tmp->path() / "case" / "ÄRGER.pptx");
    const std::string accentedLower = Touch(m_tmp->path() / "case" / "ärger.pptx");
    // Four paths that differ only by letter case in folder or name all go in without a notice.
    Add({a, lower, accented, accentedLower});
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front();
    EXPECT_EQ(Listed(), (std::vector<std::string>{a, lower, accented, accentedLower}));

    // The cases expect IsNotInList to give 0 only for paths written exactly as listed: another
    // case, a trailing space, a bare name or a "." step in the path all count as not listed.
    const std::map<std::string, int> cases = {{a, 0},
                                              {lower, 0},
                                              {(m_tmp->path() / "CASE" / "REPORT.PPTX").string(), 1},
                                              {(m_tmp->path() / "case" / "Ärger.pptx").string(), 1},
                                              {a + " ", 1},
                                              {"Report.pptx", 1},
                                              {(m_tmp->path() / "Case" / "." / "Report.pptx").string(), 1}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(m_page->IsNotInList(path), expected) << path;
    ExpectIdle();
}

// The tip shows what Qt's tooltip makes of it: markup when the text looks like markup.
QString ShownToolTip(const QString& tip)
{
    // Only text Qt guesses is rich goes through the HTML parser, the same choice the tooltip
    // makes, so the check compares what a user would read.
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

TEST_F(MultipleFilesPageTest, NamesThatLookLikeMarkupAreListedAndTippedAsWritten)
{
    // Names holding tags, entities and a double space; each tip must still read as the exact path.
    const std::vector<std::string> names = {"x<h1>BIG<img src=x.pptx", "<b>two  spaces</b> &amp; &lt;.pptx",
                                            "plain name.pptx"};
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(Touch(m_tmp->path() / name));
    Add(paths);
    ASSERT_EQ(Listed(), paths);
    for (int i = 0; i < m_table->rowCount(); ++i)
        EXPECT_EQ(ShownToolTip(m_table->item(i, 0)->toolTip()).toStdString(), paths[static_cast<std::size_t>(i)]);
}

TEST_F(MultipleFilesPageTest, SearchFindsPptxInAnyCaseDepthFirstAndNothingElse)
{
    const fs::path dir = m_tmp->path() / "decks";
    std::vector<std::string> expected = {
        Touch(dir / "top.pptx"), Touch(dir / "UPPER.PPTX"), Touch(dir / "one" / "x.PpTx"),
        Touch(dir / "one" / "y.pptx"), Touch(dir / "one" / "inner" / "z.pptx"), Touch(dir / "two" / "w.pptx"),
        Touch(dir / ".hidden" / "h.pptx")};
    // Near misses that must not be found: text after the extension, an older extension, a bare
    // pptx, an extra letter and a text file.
    for (const char* other : {"deck.pptx.bak", "deck.ppt", "pptx", "deck.pptxx", "one/notes.txt"})
        Touch(dir / other);
    // UPPER.PPTX is listed first, so the search must meet it as a duplicate.
    Add({expected[1]});
    m_boxes.OnBox([&](const MessageBoxRequest&) { EXPECT_TRUE(Busy()); });
    // The chosen folder has a space on each side; the expectations still need every deck found
    // despite the padding.
    Search(" " + dir.string() + " ");

    ASSERT_EQ(m_dialogs.FolderBrowsers().size(), 1u);
    EXPECT_EQ(m_dialogs.FolderBrowsers()[0].title, "Select folder to search file(s)");
    EXPECT_EQ(m_dialogs.FolderBrowsers()[0].owner, m_page->GetSafeHwnd());
    // The deck listed before gives its notice with its full path, and is not listed twice.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{expected[1] + "already exist in the list."}));
    // Listing order depends on the walk, so listed paths are compared as sorted lists; the seven
    // include the deck in the hidden folder.
    std::vector<std::string> listed = Listed();
    std::vector<std::string> sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedListed, expected);
    // Depth first: everything under a folder comes in one run, before its parent goes on.
    const std::vector<std::string>& found = m_page->Files()->m_arrFoundFiles;
    // Found files include the duplicate, so all seven appear here though the list gained only six.
    EXPECT_EQ(found.size(), 7u);
    for (const std::string folder : {"/one/", "/two/", "/one/inner/", "/.hidden/"}) {
        std::vector<int> at;
        for (int i = 0; i < static_cast<int>(found.size()); ++i)
            if (found[i].find(dir.string() + folder) == 0)
                at.push_back(i);
        ASSERT_FALSE(at.empty()) << folder;
        // A folder's indices must form an unbroken run: e.g. indices 2, 3 and 4 give 4 - 2 + 1 =
        // 3, equal to their count.
        EXPECT_EQ(at.back() - at.front() + 1, static_cast<int>(at.size())) << folder;
    }
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, SearchEndsOnLinkCyclesAndListsEachFileOnce)
{
    const fs::path root = m_tmp->path() / "root";
    const std::string deck = Touch(root / "a" / "deck.pptx");
    // up points back at root and again at a, making two ways round; self points at itself and
    // dangling at a file that was never made.
    fs::create_directory_symlink(root, root / "a" / "up");
    fs::create_directory_symlink(root / "a", root / "again");
    fs::create_directory_symlink(root / "a" / "self", root / "a" / "self");
    fs::create_symlink(m_tmp->path() / "nowhere.pptx", root / "dangling.pptx");
    Search(root.string());

    // Each folder is walked once; a link to a deck that is gone is found but not listed.
    ASSERT_EQ(Listed().size(), 1u);
    // Either path to the deck may be the one listed, depending on whether a or again is walked
    // first.
    EXPECT_TRUE(Listed()[0] == deck || Listed()[0] == (root / "again" / "deck.pptx").string()) << Listed()[0];
    // The dangling link gives the invalid notice with its path directly in front of the text.
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{(root / "dangling.pptx").string() + "Selected file is not valid."}));
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, CancelledDialogsAndEmptySearchesLeaveTheListAlone)
{
    Touch(m_tmp->path() / "empty" / "notes.txt");
    // A folder with no deck ends with an empty list and the idle state.
    Search((m_tmp->path() / "empty").string());
    EXPECT_EQ(m_table->rowCount(), 0);
    ExpectIdle();

    // A cancelled browser, or a choice that is not a folder, ends before the busy state.
    for (const std::string& chosen : {std::string(), (m_tmp->path() / "empty" / "notes.txt").string()}) {
        // Back is disabled by hand; if either search reached the busy state, its end would enable
        // Back again, so Back still disabled proves the run never began.
        m_page->Item(IDC_BACK_BUTTON)->EnableWindow(false);
        Search(chosen);
        EXPECT_FALSE(Enabled(IDC_BACK_BUTTON)) << chosen;
        m_page->Item(IDC_BACK_BUTTON)->EnableWindow(true);
    }
    // A cancelled file dialog still restores the idle state.
    Add({Touch(m_tmp->path() / "a.pptx")});
    // Disabling these by hand makes the following ExpectIdle prove that the cancelled add enabled
    // them again.
    for (int id : {IDC_FILES_NEXT, IDC_BACK_BUTTON, IDC_FILES_HOME, IDCANCEL, IDC_CLOSE_IMAGE_BUTTON})
        m_page->Item(id)->EnableWindow(false);
    Add({});
    EXPECT_EQ(m_table->rowCount(), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, StopEndsTheWalkAtTheNextPathNotListedYet)
{
    std::vector<std::string> decks;
    for (int i = 0; i < 5; ++i)
        decks.push_back(Touch(m_tmp->path() / ("d" + std::to_string(i) + ".pptx")));
    // decks[3] is listed beforehand so the next run meets a duplicate notice.
    Add({decks[3]});

    // Stop pressed and confirmed while the duplicate notice of decks[3] is up.
    m_boxes.OnBox([&](const MessageBoxRequest& box) {
        // Only the duplicate notice offers do-not-show-again, so this clears the running flag
        // exactly while that notice is up.
        if (box.doNotShowAgain)
            AfxGetApp()->m_bRunning.store(0);
    });
    Add({decks[0], decks[3], decks[1], decks[2]});
    // decks[0] went in before the stop; decks[1] and decks[2] come after it and stay out, while
    // the last bar value is 4, the size of the batch.
    EXPECT_EQ(Listed(), (std::vector<std::string>{decks[3], decks[0]}));
    EXPECT_EQ(m_positions.back(), 4);
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, StopAsTheSearchBeginsListsNothing)
{
    // Fifty decks spread over five folders, so a search that walked at all would find many.
    for (int i = 0; i < 50; ++i)
        Touch(m_tmp->path() / "tree" / ("f" + std::to_string(i % 5)) / ("d" + std::to_string(i) + ".pptx"));
    // The user presses Stop the moment it shows: the search ends at its first poll.
    struct StopOnShow : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Show arrives when the page makes the Stop button visible, so the flag is cleared
            // before the search can poll it.
            if (event->type() == QEvent::Show)
                AfxGetApp()->m_bRunning.store(0);
            return false;
        }
    } stopOnShow;
    m_page->GetDlgItem(IDC_FILES_STOP)->installEventFilter(&stopOnShow);
    Search((m_tmp->path() / "tree").string());
    // The filter is a local object, so it is taken off the button before it goes out of scope.
    m_page->GetDlgItem(IDC_FILES_STOP)->removeEventFilter(&stopOnShow);
    EXPECT_TRUE(m_page->Files()->m_arrFoundFiles.empty());
    EXPECT_EQ(m_table->rowCount(), 0);
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, APageThatGoesWhileAddFilesWorksStopsItAndWaitsForIt)
{
    std::vector<std::string> chosen;
    for (int i = 0; i < 4; ++i)
        chosen.push_back(Touch(m_tmp->path() / ("d" + std::to_string(i) + ".pptx")));
    // The missing path sits second, so its notice comes after one deck is handled with three still
    // to go.
    chosen.insert(chosen.begin() + 1, (m_tmp->path() / "missing.pptx").string());
    // The page goes (the program ending) while the worker shows its notice for the missing
    // file, with a call of the worker on the UI thread waiting to be taken; the worker's next
    // call on the list comes while the page goes.
    std::atomic<bool> deleted{false};
    m_boxes.OnBox([&](const MessageBoxRequest& box) {
        // Only the missing file's notice triggers the page's deletion; other boxes pass untouched.
        if (box.text != "Selected file is not valid.")
            return;
        GoWhileACallWaits([&] {
            m_page.reset();
            deleted = true;
        });
    });
    m_dialogs.AnswerFiles(chosen);
    Click(*m_page, IDC_ADD_FILES);
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted.load(); }, 600000));
    // The page's deletion leaves the running flag at 0.
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Selected file is not valid."}) << "nothing after the stop";
}

TEST_F(MultipleFilesPageTest, TheListButtonsRefuseWhileAWorkerRuns)
{
    // Setting the flag alone, with no worker started, is enough for these buttons to refuse.
    AfxGetApp()->m_bRunning.store(1);
    for (int id : {IDC_ADD_FILES, IDC_SEARCH_FILES, IDC_REMOVE_FILES, IDC_REMOVE_ALL, IDC_BACK_BUTTON, IDC_FILES_HOME,
                   IDCANCEL})
        Click(*m_page, id);
    // Seven clicks give seven wait notices; no dialog opened, and Back, Home and Cancel did not
    // leave the page.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>(7, "Please wait while process is running."));
    EXPECT_TRUE(m_dialogs.FileDialogs().empty());
    EXPECT_TRUE(m_dialogs.FolderBrowsers().empty());
    EXPECT_TRUE(m_page->IsWindowVisible());
    // Clears the flag so teardown and later checks see no run.
    AfxGetApp()->m_bRunning.store(0);
}

TEST_F(MultipleFilesPageTest, RemovalsKeepTheOrderOfWhatStaysAndTheCount)
{
    // On an empty list Remove and Remove All give different notices, and Remove with rows but no
    // selection gives a third.
    Click(*m_page, IDC_REMOVE_FILES);
    Click(*m_page, IDC_REMOVE_ALL);
    std::vector<std::string> decks;
    for (int i = 0; i < 5; ++i)
        decks.push_back(Touch(m_tmp->path() / ("d" + std::to_string(i) + ".pptx")));
    Add(decks);
    Click(*m_page, IDC_REMOVE_FILES);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"No file(s) is present in the list to remove.",
                                                         "No file is present in the list to remove",
                                                         "No file(s) selected to remove."}));
    for (const auto& box : m_boxes.Boxes())
        EXPECT_EQ(box.owner, m_page->GetSafeHwnd());
    EXPECT_EQ(m_table->rowCount(), 5);
    // Removal leaves no override cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Rows 1, 3 and 4 of five are selected; removing them leaves rows 0 and 2 in their old order
    // and a count of 2.
    for (int row : {1, 3, 4})
        m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Click(*m_page, IDC_REMOVE_FILES);
    EXPECT_EQ(Listed(), (std::vector<std::string>{decks[0], decks[2]}));
    EXPECT_EQ(Text(IDC_FILES_COUNT), "2");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    m_table->selectAll();
    Click(*m_page, IDC_REMOVE_FILES);
    // Removing every row hides the count controls as on a fresh page.
    EXPECT_FALSE(Shown(IDC_FILES_COUNT_LABEL));
    EXPECT_FALSE(Shown(IDC_FILES_COUNT));

    Add(decks);
    m_boxes.Clear();
    // Remove All asks nothing and also clears the found-files list the workers fill.
    Click(*m_page, IDC_REMOVE_ALL);
    EXPECT_EQ(m_table->rowCount(), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_page->Files()->m_arrFoundFiles.empty());
    ExpectIdle();
}

TEST_F(MultipleFilesPageTest, StopAsksEveryTimeAndOnlyYesStops)
{
    AfxGetApp()->m_bRunning.store(1);
    // Stop is shown by hand since no worker is running.
    m_page->Item(IDC_FILES_STOP)->ShowWindow(true);
    m_boxes.Answer(IDNO);
    // IDNO leaves the flag at 1; IDYES then clears it.
    Click(*m_page, IDC_FILES_STOP);
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 1);
    m_boxes.Answer(IDYES);
    Click(*m_page, IDC_FILES_STOP);
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    // Asked also while nothing runs; the answer then changes nothing.
    Click(*m_page, IDC_FILES_STOP);
    ASSERT_EQ(m_boxes.Boxes().size(), 3u);
    for (const auto& box : m_boxes.Boxes()) {
        EXPECT_EQ(box.text, "Are you sure to stop the running process?");
        EXPECT_EQ(box.style, MB_YESNO | MB_ICONINFORMATION);
        EXPECT_EQ(box.owner, m_page->GetSafeHwnd());
    }
}

TEST_F(MultipleFilesPageTest, NextOpensANewSavePageEachTime)
{
    Click(*m_page, IDC_FILES_NEXT);
    // With an empty list Next refuses and makes no save page.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Please add file(s) to continue the recovery process."}));
    EXPECT_EQ(m_page->SavePage(), nullptr);

    Add({Touch(m_tmp->path() / "a.pptx")});
    Click(*m_page, IDC_FILES_NEXT);
    CTarnSaveFilesDlg* first = m_page->SavePage();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsWindowVisible());
    EXPECT_FALSE(m_page->IsWindowVisible());
    // Window count with one save page open; after Back and a second Next it must be the same, so
    // the new page replaced the old one.
    const int windows = TopLevelWindowCount();
    Click(*first, IDC_BACK_BUTTON);
    ProcessEvents();
    EXPECT_TRUE(m_page->IsWindowVisible());
    EXPECT_EQ(Listed().size(), 1u);
    Click(*m_page, IDC_FILES_NEXT);
    ProcessEvents();
    ASSERT_NE(m_page->SavePage(), nullptr);
    EXPECT_TRUE(m_page->SavePage()->IsWindowVisible());
    EXPECT_EQ(TopLevelWindowCount(), windows);
}

// The road a user takes: "Select multiple files" on the main page, then the recovery mode.
class MultipleFilesRoad : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Keeps DISPLAY so teardown can restore it.
        if (const char* display = std::getenv("DISPLAY"))
            m_display = display;
        ::unsetenv("DISPLAY");  // no PowerPoint window to find
    }
    void TearDown() override
    {
        if (!m_display.empty())
            ::setenv("DISPLAY", m_display.c_str(), 1);
        GuiTest::TearDown();
    }

    // The page with the file list that is on screen, if any.
    static QWidget* ShownFilesPage()
    {
        // Matches the table by its object name, the control id as text, and returns the window
        // holding it only if that window is visible.
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<QTableWidget*>(widget) && widget->objectName() == QString::number(IDC_FILES_LIST) &&
                widget->window()->isVisible())
                return widget->window();
        return static_cast<QWidget*>(nullptr);
    }

    std::string m_display;
};

TEST_F(MultipleFilesRoad, TheRecoveryModePagesNextOpensThePageAndBackAndHomeLeaveIt)
{
    auto main = std::make_unique<CTarnSlidemendDlgProjDlg>();
    main->Create();
    Click(*main, CTarnSlidemendDlgProjDlg::IDC_MULTIPLE_FILES);
    Click(*main, CTarnSlidemendDlgProjDlg::IDC_NEXT);
    ASSERT_NE(main->RecoveryModePage(), nullptr);
    CTarnRecoveryModeDlg& mode = *main->RecoveryModePage();
    // Advanced then Next stores mode 2 and selection 2 and opens the files page.
    Click(mode, CTarnRecoveryModeDlg::IDC_ADVANCED);
    Click(mode, CTarnRecoveryModeDlg::IDC_NEXT);
    EXPECT_EQ(AfxGetApp()->m_nSelection, 2);
    EXPECT_EQ(AfxGetApp()->m_nRecoveryMode, 2);
    QWidget* files = ShownFilesPage();
    ASSERT_NE(files, nullptr);
    EXPECT_FALSE(mode.IsWindowVisible());
    EXPECT_NE(AfxGetApp()->m_pFilesList, nullptr);

    // Back shows the recovery-mode page again; its next Next makes a new page.
    QTest::mouseClick(files->findChild<QAbstractButton*>(QString::number(IDC_BACK_BUTTON)), Qt::LeftButton);
    ProcessEvents();
    EXPECT_TRUE(mode.IsWindowVisible());
    EXPECT_EQ(ShownFilesPage(), nullptr);
    Click(mode, CTarnRecoveryModeDlg::IDC_NEXT);
    files = ShownFilesPage();
    ASSERT_NE(files, nullptr);

    // Home deletes the work folder and shows the main page.
    const std::string work = MakeWorkFolderWithAFile();
    QTest::mouseClick(files->findChild<QAbstractButton*>(QString::number(IDC_FILES_HOME)), Qt::LeftButton);
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_FALSE(fs::exists(work + "left-over.bin"));
    EXPECT_EQ(ShownFilesPage(), nullptr);
}

}  // namespace
