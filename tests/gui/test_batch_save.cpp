// The batch Save from the multiple-files road on real widgets, with real damaged decks of our
// own: every listed deck recovered and saved, each output opened in LibreOffice, the summary,
// Stop keeping what was saved, and destinations that cannot be used.
#include "gui_fixture.h"

#include "app/recovery/recovery_run.h"
#include "app/wizard/tarn_multiple_powerpoint_files_dlg.h"
#include "app/wizard/tarn_save_files_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/qt_dialog.h"
#include "platform/qt_ui_thread.h"
#include "tests/e2e/damaged_decks.h"
#include "tests/e2e/run_process.h"
#include "tests/support/commands.h"
#include "tests/support/without_read_override.h"

#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr int kSaveImages = CTarnSaveFilesDlg::IDC_SAVE_IMAGES;
constexpr int kSameFolder = CTarnSaveFilesDlg::IDC_SAME_FOLDER;
constexpr int kDestination = CTarnSaveFilesDlg::IDC_DESTINATION;
constexpr int kSave = CTarnSaveFilesDlg::IDC_SAVE;
constexpr int kSaveStop = CTarnSaveFilesDlg::IDC_STOP;
constexpr int kScanProgress = CTarnSaveFilesDlg::IDC_SCAN_PROGRESS;
constexpr int kFilesProgress = CTarnSaveFilesDlg::IDC_FILES_PROGRESS;
constexpr int kSecondText = CTarnSaveFilesDlg::IDC_SECOND_TEXT;

class BatchSaveTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The mode is set on the application object before the page is made and shown, so the page
        // never runs under a mode left over from another test.
        AfxGetApp()->m_nRecoveryMode = 1;
        m_page = std::make_unique<CTarnMultiplePowerpointFilesDlg>(nullptr);
        ASSERT_TRUE(m_page->Create());
        m_page->ShowWindow(SW_SHOW);
    }

    void TearDown() override
    {
        // The hook is cleared first: a batch still working could otherwise call a lambda that
        // captures locals of a test body that has already returned.
        SetRecoveryCheckpoint(nullptr);
        if (m_page) {
            // TearDown waits up to 600000 ms (ten minutes) for the batch and joins its thread
            // before the page is destroyed. A test that has already reset m_page itself skips
            // this, because the pointer is then null.
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_page->Batch().Done(); }, 600000));
            m_page->Batch().Join();
        }
        m_page.reset();
        GuiTest::TearDown();
    }

    // Lists the decks through Add files and opens the save page.
    CTarnSaveFilesDlg& ListAndGoOn(const std::vector<std::string>& decks)
    {
        // The answer has to be in place before the click, since Add files opens its file dialog at
        // once and the answerer hands it this list.
        m_dialogs.AnswerFiles(decks);
        Click(*m_page, IDC_ADD_FILES);
        // The list is filled by a worker. Next is clicked only once that worker is done, so the
        // save page gets every listed file.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_page->Files()->WorkerDone(); }, 600000));
        Click(*m_page, IDC_FILES_NEXT);
        // ASSERT_* cannot be used in a function that returns a value, so this check is only an
        // expectation.
        EXPECT_NE(m_page->SavePage(), nullptr);
        return *m_page->SavePage();
    }

    void SaveAndWait(CTarnSaveFilesDlg& save)
    {
        // Save starts the batch on a worker. qWaitFor keeps handling events while it waits, so the
        // worker's calls on the UI thread are taken meanwhile. Join then collects the thread, so
        // the summary is only read once the worker has finished.
        Click(save, kSave);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->Batch().Done(); }, 600000));
        m_page->Batch().Join();
    }

    // Turns paths into the strings the file answerer takes, keeping their order.
    static std::vector<std::string> Strings(const std::vector<fs::path>& paths)
    {
        std::vector<std::string> strings;
        for (const auto& p : paths)
            strings.push_back(p.string());
        return strings;
    }

    // Converts the packages with LibreOffice; the page count of each, -1 where none came out.
    std::vector<int> PagesInLibreOffice(const std::vector<fs::path>& packages)
    {
        // LibreOffice gets a user profile inside the test's temporary folder, so no other profile
        // is used or changed. Every package is converted to PDF in one run, with the PDFs written
        // to pdf/.
        const fs::path pdf = m_tmp->path() / "pdf";
        std::vector<std::string> command = {"soffice", "--headless", "--norestore",
                                            "-env:UserInstallation=file://" + (m_tmp->path() / "profile").string(),
                                            "--convert-to", "pdf", "--outdir", pdf.string()};
        for (const auto& p : packages)
            command.push_back(p.string());
        // The limit grows with the number of packages: four packages give 14 minutes.
        const ProcessResult converted = RunProcess(command, "", std::chrono::minutes(10 + packages.size()));
        EXPECT_FALSE(converted.timedOut);
        std::vector<int> pages;
        for (const auto& p : packages)
            pages.push_back(PdfPageCount(pdf / (p.stem().string() + ".pdf")));
        return pages;
    }

    std::unique_ptr<CTarnMultiplePowerpointFilesDlg> m_page;
};

TEST_F(BatchSaveTest, EveryListedDeckIsRepairedAndSavedAndEachOpensInLibreOffice)
{
    if (!ProgramOnPath("soffice") || !ProgramOnPath("pdfinfo"))
        GTEST_SKIP() << "LibreOffice or pdfinfo is not installed";
    // The original bytes are kept so the test can show afterwards that no deck was written to.
    const std::vector<fs::path> decks = damaged_decks::Make(m_tmp->path() / "in", 4);
    std::vector<std::string> before;
    for (const auto& deck : decks)
        before.push_back(ReadFileBytes(deck));
    const fs::path gone = m_tmp->path() / "in" / "gone.pptx";
    fs::copy_file(decks[0], gone);
    std::vector<std::string> listed = Strings(decks);
    // The copy is listed third, between the second and third decks, so the batch meets a missing
    // file in the middle of the list. Five files are listed in all.
    listed.insert(listed.begin() + 2, gone.string());
    CTarnSaveFilesDlg& save = ListAndGoOn(listed);
    fs::remove(gone);  // listed, then deleted before Save

    const fs::path out = m_tmp->path() / "out";
    fs::create_directories(out);
    save.Item(kDestination)->SetWindowText(out.string());
    // With images checked, each deck also gets a "<stem>_repaired images" folder beside its
    // package.
    save.Item(kSaveImages)->SetCheck(1);
    // While the second deck is recovered, the save page shows the work and refuses to leave.
    bool busySeen = false;
    int checkpoints = 0;
    // The hook runs on the batch's worker. It only looks at the page at the second AfterRebuild
    // point; by then one file is done, so the files bar should stand at 1.
    SetRecoveryCheckpoint([&](RecoveryPoint point) {
        // Because of the short circuit, ++checkpoints only runs for AfterRebuild points. The count
        // therefore numbers rebuilds and ignores every other point.
        if (point != RecoveryPoint::AfterRebuild || ++checkpoints != 2)
            return;
        busySeen = AfxGetApp()->m_bRunning.load() == 1 && save.Item(kSaveStop)->IsWindowVisible() &&
                   !save.Item(kSave)->IsWindowVisible() && !save.Item(IDC_BACK_BUTTON)->IsWindowEnabled() &&
                   !save.Item(IDCANCEL)->IsWindowEnabled() && save.Item(kScanProgress)->IsWindowVisible() &&
                   save.Item(kFilesProgress)->IsWindowVisible() && save.Progress(kFilesProgress)->GetPos() == 1;
    });
    SaveAndWait(save);
    // busySeen stays false when the second rebuild never came or when any control was in the wrong
    // state at that moment.
    EXPECT_TRUE(busySeen);

    const BatchSummary& summary = m_page->Batch().Summary();
    EXPECT_EQ(summary.repaired, 4);
    // The deck that vanished after listing counts as failed, not as skipped.
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.skipped, 0);
    std::vector<fs::path> outputs;
    for (std::size_t i = 0; i < decks.size(); ++i) {
        // For a deck "a.pptx" the outputs are "a_repaired.pptx" and "a_repaired images" in the
        // destination.
        const fs::path package = out / (decks[i].stem().string() + "_repaired.pptx");
        EXPECT_TRUE(fs::is_regular_file(package)) << package;
        outputs.push_back(package);
        const fs::path images = out / (decks[i].stem().string() + "_repaired images");
        EXPECT_TRUE(fs::is_directory(images)) << images;
        EXPECT_FALSE(fs::is_empty(images)) << images;
        EXPECT_EQ(ReadFileBytes(decks[i]), before[i]) << decks[i] << " was written";
    }
    // Nothing else: no temporary file left, nothing for the deck that was gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 8);

    const std::vector<std::string> texts = m_boxes.Texts();
    ASSERT_FALSE(texts.empty());
    const std::string& text = texts.back();
    EXPECT_NE(text.find("Repaired files: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed files: 1"), std::string::npos) << text;
    // The summary names the vanished file by its full path, together with its reason.
    EXPECT_NE(text.find(gone.string() + ": the file no longer exists."), std::string::npos) << text;
    // The notice is owned by the save page, not by the multiple-files page.
    EXPECT_EQ(m_boxes.Boxes().back().owner, save.GetSafeHwnd());
    EXPECT_EQ(texts.size(), 1u) << "one notice for the whole batch";

    // The save page is back as it was, ready for another Save.
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    EXPECT_TRUE(save.Item(kSave)->IsWindowVisible());
    EXPECT_FALSE(save.Item(kSaveStop)->IsWindowVisible());
    EXPECT_TRUE(save.Item(IDC_BACK_BUTTON)->IsWindowEnabled());
    // Once the batch has ended, the files bar is hidden again and Save replaces Stop.
    EXPECT_FALSE(save.Item(kFilesProgress)->IsWindowVisible());
    EXPECT_NE(save.Item(kSecondText)->GetWindowText().find("Repaired files: 4"), std::string::npos);

    // Conversion comes last because it is the slowest step. A package with no PDF gives -1 and
    // fails the check.
    for (int pages : PagesInLibreOffice(outputs))
        EXPECT_GE(pages, 1);
}

TEST_F(BatchSaveTest, StopKeepsWhatWasSavedBesideTheOriginals)
{
    if (!ProgramOnPath("soffice") || !ProgramOnPath("pdfinfo"))
        GTEST_SKIP() << "LibreOffice or pdfinfo is not installed";
    // The decks are split over two folders, so with the same-folder box each package has to land
    // beside its own deck.
    std::vector<fs::path> decks = damaged_decks::Make(m_tmp->path() / "one", 2);
    for (const auto& deck : damaged_decks::Make(m_tmp->path() / "two", 3))
        decks.push_back(deck);
    CTarnSaveFilesDlg& save = ListAndGoOn(Strings(decks));
    save.Item(kSameFolder)->SetCheck(1);

    // Stop pressed, and confirmed, while the third deck is rebuilt.
    int checkpoints = 0;
    // At the third rebuild the answerer is set to Yes, and Stop is clicked on the page's thread.
    // BlockingQueuedConnection holds the worker until the click and its question have been
    // handled, so the stop is in place before the worker goes on.
    SetRecoveryCheckpoint([&](RecoveryPoint point) {
        if (point != RecoveryPoint::AfterRebuild || ++checkpoints != 3)
            return;
        m_boxes.Answer(IDYES);
        QMetaObject::invokeMethod(
            save.GetWindow(), [&] { Click(save, kSaveStop); }, Qt::BlockingQueuedConnection);
    });
    SaveAndWait(save);

    const BatchSummary& summary = m_page->Batch().Summary();
    EXPECT_TRUE(summary.stopped);
    // The third deck, stopped while it was being rebuilt, is not counted as repaired. Result: 2
    // repaired and 3 skipped (decks three, four and five).
    EXPECT_EQ(summary.repaired, 2);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(summary.skipped, 3);
    std::vector<fs::path> kept;
    for (std::size_t i = 0; i < decks.size(); ++i) {
        const fs::path package = decks[i].parent_path() / (decks[i].stem().string() + "_repaired.pptx");
        // Only decks 0 and 1 have a package beside them. The others must have none, not even a
        // partial one.
        EXPECT_EQ(fs::exists(package), i < 2) << package;
        if (i < 2)
            kept.push_back(package);
    }
    ASSERT_GE(m_boxes.Texts().size(), 2u);
    // The first box is the stop question, and the last is the summary that names the stop.
    EXPECT_EQ(m_boxes.Texts()[0], "Are you sure to stop the running process?");
    EXPECT_NE(m_boxes.Texts().back().find("stopped by the user"), std::string::npos) << m_boxes.Texts().back();
    EXPECT_NE(m_boxes.Texts().back().find("Skipped files: 3"), std::string::npos);
    EXPECT_FALSE(fs::exists(AfxGetApp()->GetWorkDir() + "Sample pptx"));
    for (int pages : PagesInLibreOffice(kept))
        EXPECT_GE(pages, 1);
}

TEST_F(BatchSaveTest, StopAndCloseAreHeardAtAnyMomentOfTheBatch)
{
    const std::vector<fs::path> decks = damaged_decks::Make(m_tmp->path() / "in", 3);
    CTarnSaveFilesDlg& save = ListAndGoOn(Strings(decks));
    const std::string stopQuestion = "Are you sure to stop the running process?";
    const std::string wait = "Please wait while process is running.";
    // Stop pressed, and confirmed, while the second deck is rebuilt, or once its recovery has
    // ended and before its outputs are written; a close is tried between the first two decks.
    struct Case {
        RecoveryPoint stopAt;
        int repaired;
    };
    // AfterRebuild stops the batch while the second deck is being rebuilt, so 1 deck is repaired.
    // Ended stops it after the second deck's recovery but before its outputs are written, and that
    // deck still counts, so 2 are repaired.
    for (const Case& c : {Case{RecoveryPoint::AfterRebuild, 1}, Case{RecoveryPoint::Ended, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.stopAt));
        // Each case writes to its own folder, named by the point's integer value, so the second
        // case never sees the first case's packages.
        const fs::path out = m_tmp->path() / ("out" + std::to_string(static_cast<int>(c.stopAt)));
        fs::create_directories(out);
        save.Item(kDestination)->SetWindowText(out.string());
        // The boxes are cleared so that the counts below only cover this case.
        m_boxes.Clear();
        int ended = 0;
        int rebuilt = 0;
        SetRecoveryCheckpoint([&](RecoveryPoint point) {
            // file is the 1-based count of the kind of point reached. Any other point gives 0 and
            // so matches neither branch.
            const int file = point == RecoveryPoint::Ended ? ++ended : point == RecoveryPoint::AfterRebuild ? ++rebuilt : 0;
            // After the first deck ends, a close is tried on the UI thread. It must be refused
            // even though every box is answered Yes; its "please wait" box becomes texts[0].
            if (point == RecoveryPoint::Ended && file == 1) {
                m_boxes.Answer(IDYES);  // a user who says Yes to whatever comes
                RunOnUiThread([&] { EXPECT_FALSE(save.GetWindow()->close()); });
            }
            // Stop is pressed at this case's point for the second deck and confirmed with Yes.
            if (point == c.stopAt && file == 2) {
                m_boxes.Answer(IDYES);
                RunOnUiThread([&] { Click(save, kSaveStop); });
            }
        });
        SaveAndWait(save);
        // The hook is cleared at once, so the next case installs its own and nothing keeps calling
        // into this iteration's locals.
        SetRecoveryCheckpoint(nullptr);

        const BatchSummary& summary = m_page->Batch().Summary();
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(summary.repaired, c.repaired);
        EXPECT_EQ(summary.failed, 0);
        EXPECT_EQ(summary.skipped, 3 - c.repaired);
        for (int i = 0; i < 3; ++i) {
            const fs::path package = out / (decks[static_cast<std::size_t>(i)].stem().string() + "_repaired.pptx");
            EXPECT_EQ(fs::exists(package), i < c.repaired) << package;
        }
        const std::vector<std::string> texts = m_boxes.Texts();
        // Exactly three boxes: the wait from the close, the stop question, and the summary.
        ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
        EXPECT_EQ(texts[0], wait);
        EXPECT_EQ(texts[1], stopQuestion);
        EXPECT_NE(texts[2].find("stopped by the user"), std::string::npos) << texts[2];
        EXPECT_NE(texts[2].find("Skipped files: " + std::to_string(3 - c.repaired)), std::string::npos) << texts[2];
        // Anything recorded as opened would show that the refused close went ahead anyway.
        EXPECT_TRUE(m_opened.Opened().empty()) << "the program went on to close";
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
        EXPECT_TRUE(save.Item(kSave)->IsWindowVisible());
    }
}

TEST_F(BatchSaveTest, APageThatGoesWhileItsBatchWorksStopsItAndWaitsForIt)
{
    const std::vector<fs::path> decks = damaged_decks::Make(m_tmp->path() / "in", 3);
    CTarnSaveFilesDlg& save = ListAndGoOn(Strings(decks));
    const fs::path out = m_tmp->path() / "out";
    fs::create_directories(out);
    save.Item(kDestination)->SetWindowText(out.string());
    // The pages go (the program ending) while the first deck is rebuilt, with a call of the
    // batch on the UI thread waiting to be taken; its next calls come while they go.
    std::atomic<bool> deleted{false};
    SetRecoveryCheckpoint([&](RecoveryPoint point) {
        // The deleted guard makes only the first rebuild act. Points reached while the pages are
        // going do nothing.
        if (point != RecoveryPoint::AfterRebuild || deleted)
            return;
        // This worker blocks until the UI thread takes a call the worker posted just before the
        // deletion ran. The page's wait for its batch therefore has to handle that already posted
        // call, or the worker stays blocked until the two-minute limit.
        GoWhileACallWaits([&] {
            // m_page is reset inside the handler, so TearDown finds it null and skips its own wait
            // for the batch.
            m_page.reset();
            deleted = true;
        });
    });
    Click(save, kSave);
    // qWaitFor keeps the event loop running, so the posted handler that deletes the page gets to
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted.load(); }, 600000));
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    const std::vector<std::string> texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    // All three decks count as skipped, including the first, which was stopped while it was being
    // rebuilt.
    EXPECT_NE(texts[0].find("Skipped files: 3"), std::string::npos) << texts[0];
    EXPECT_TRUE(fs::is_empty(out));
    const std::string work = AfxGetApp()->GetWorkDir();
    // The work folder may be gone or may be empty; either one shows the stopped run took its work
    // with it.
    EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work)) << "the stopped run left its work behind";
}

TEST_F(BatchSaveTest, ADestinationThatCannotBeUsedStartsNothing)
{
    const std::vector<fs::path> decks = damaged_decks::Make(m_tmp->path() / "in", 1);
    CTarnSaveFilesDlg& save = ListAndGoOn(Strings(decks));
    // An empty path, a relative path, and an absolute path to a folder that does not exist.
    const std::vector<std::string> destinations = {"", "relative/folder",
                                                   (m_tmp->path() / "missing").string()};
    for (const std::string& destination : destinations) {
        m_boxes.Clear();
        save.Item(kDestination)->SetWindowText(destination);
        Click(save, kSave);
        // The wait on Done only confirms nothing is left working; each try must show exactly one
        // box and leave Save ready.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->Batch().Done(); }, 600000));
        EXPECT_EQ(m_boxes.Boxes().size(), 1u) << destination;
        EXPECT_TRUE(save.Item(kSave)->IsWindowVisible());
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    }
    // None of the three tries put any file into the batch summary.
    EXPECT_TRUE(m_page->Batch().Summary().files.empty());
    EXPECT_FALSE(fs::exists(AfxGetApp()->GetWorkDir() + "Sample.pptx"));
}

// Files that hold no deck fail, each with its reason, and leave nothing beside them; a deck
// whose name leaves no room for "_repaired" is saved under a shortened name that fits.
TEST_F(BatchSaveTest, FilesThatHoldNoDeckFailAndALongNamedDeckIsSavedUnderANameThatFits)
{
    const fs::path in = m_tmp->path() / "in";
    const std::vector<fs::path> decks = damaged_decks::Make(in, 1);
    std::string han80;  // 80 Chinese characters, three bytes each
    for (int i = 0; i < 80; ++i)
        han80 += "\xe6\xbc\x94";
    // han83 is 83 such characters, 249 bytes; with ".pptx" the name is 254 bytes. Adding
    // "_repaired" would make 263 bytes, so the expected output keeps only 80 characters: 240 + 14
    // = 254 bytes.
    const std::string han83 = han80 + "\xe6\xbc\x94\xe6\xbc\x94\xe6\xbc\x94";
    const fs::path longNamed = in / (han83 + ".pptx");
    fs::rename(decks[0], longNamed);
    // An empty file and a plain text file both carry a .pptx name but hold no archive.
    WriteFileBytes(in / "empty.pptx", "");
    WriteFileBytes(in / "notes.pptx", "only some text\n");
    fs::copy_file(longNamed, in / "locked.pptx");
    // A copy with no permissions at all, so opening it fails with EACCES.
    fs::permissions(in / "locked.pptx", fs::perms::none);
    // A folder with a deck's name, so reading it fails with EISDIR.
    fs::create_directory(in / "folder.pptx");
    const std::vector<fs::path> listed = {longNamed, in / "empty.pptx", in / "notes.pptx", in / "locked.pptx",
                                          in / "folder.pptx"};
    CTarnSaveFilesDlg& save = ListAndGoOn(Strings(listed));
    save.Item(kSameFolder)->SetCheck(1);
    {
        // The save runs inside the asUser scope, which ends before the summary is read.
        WithoutReadOverride asUser;
        SaveAndWait(save);
    }

    const BatchSummary& summary = m_page->Batch().Summary();
    EXPECT_EQ(summary.repaired, 1);
    EXPECT_EQ(summary.failed, 4);
    // One summary entry per listed file, in list order, so entry i belongs to listed[i].
    ASSERT_EQ(summary.files.size(), listed.size());
    const fs::path package = in / (han80 + "_repaired.pptx");
    EXPECT_EQ(summary.files[0].outcome, BatchFile::Outcome::Repaired) << summary.files[0].reason;
    EXPECT_EQ(fs::path(summary.files[0].package), package);
    EXPECT_TRUE(fs::is_regular_file(package));
    // Expected reasons, by list index. Index 0 is the repaired deck and is never compared.
    const std::vector<std::string> reasons = {"", "it could not be recovered", "it could not be recovered",
                                              "it could not be read: " + std::string(std::strerror(EACCES)),
                                              "it could not be read: " + std::string(std::strerror(EISDIR))};
    for (std::size_t i = 1; i < listed.size(); ++i) {
        EXPECT_EQ(summary.files[i].outcome, BatchFile::Outcome::Failed) << listed[i];
        EXPECT_EQ(summary.files[i].reason, reasons[i]) << listed[i];
    }
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(in))
        names.insert(entry.path());
    std::set<fs::path> expected(listed.begin(), listed.end());
    expected.insert(package);
    // The folder must hold exactly the listed entries plus the one package, with nothing left
    // beside the files that failed.
    EXPECT_EQ(names, expected);
}

}  // namespace
