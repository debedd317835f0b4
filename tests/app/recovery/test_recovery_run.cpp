// The recovery run on the real pipeline: its statuses, thumbnails, summaries and messages in
// order, every end with the work folder's state at each step, stops in every stage, and what
// it keeps for Save.
#include "tests/app/recovery/recovery_fixture.h"

#include "automation/soffice_converter.h"
#include "package/work_dir_lock.h"
#include "tests/package/zip_reader.h"
#include "tests/support/without_read_override.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The exact status and message texts the run shows; the tests compare log entries against them
// character for character.
constexpr char kAborted[] = "Recovery process aborted.";
constexpr char kByUser[] = "Recovery process aborted by the user.";
constexpr char kCompleted[] = "Recovery process completed.";
constexpr char kCompletedMessage[] = "Recovery process completed for selected pptx file.";
constexpr char kNoPowerPoint[] =
    "Powerpoint application is not installed in the system, so preview of slides is not available.";

// The page restored: the entries that follow the last status, in this order.
const std::vector<std::string> kRestore = {"progress hidden", "next shown",     "stop hidden",   "back enabled",
                                           "home enabled",    "close enabled", "closeImage enabled"};

bool InOrder(const std::vector<std::string>& log, const std::vector<std::string>& wanted)
{
    // Checks that wanted occurs in log as a subsequence: other entries may lie between, but the
    // wanted ones must come in order. Each log entry can match only one wanted entry, so a
    // repeated wanted text needs that many log entries. Log {a, x, b} with wanted {a, b} gives at
    // == 2, true; with wanted {b, a} only b matches, at == 1, false.
    std::size_t at = 0;
    for (const std::string& entry : log)
        if (at < wanted.size() && entry == wanted[at])
            ++at;
    return at == wanted.size();
}

std::string Dump(const std::vector<std::string>& log)
{
    // Indents each entry on a line of its own, for the failure messages.
    std::string text;
    for (const auto& entry : log)
        text += "  " + entry + "\n";
    return text;
}

// Files that fail to be written past a size, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error that the code under
        // test sees, instead of the signal ending the test process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor can
        // raise the soft limit back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

std::string Reason(int error)
{
    // The system's text for an errno value; the run's summary and message add it after the abort
    // text.
    return std::strerror(error);
}

using RecoveryRun = RecoveryFixture;

TEST_F(RecoveryRun, ACompleteRunShowsEveryStageThumbnailAndTotalAndKeepsThePackage)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "LibreOffice is not installed";
    // Kept to check that the run leaves the damaged deck's bytes as they were.
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    RecordingPage page;
    RecoveryResults results;
    const RecoveryEnd end = RunOnWorker(page, &results);
    const auto log = page.log.Entries();
    // A failed end stops the test here; Dump prints the whole log for diagnosis.
    ASSERT_EQ(end, RecoveryEnd::Success) << Dump(log);
    // A successful run maps to exit code 1; every end in the table of ends below maps to 0.
    EXPECT_EQ(RecoveryExitCode(end), 1);

    // Two pictures of the deck and the template's thumbnail picture.
    EXPECT_EQ(page.log.With("status="),
              (std::vector<std::string>{
                  "Recovery process started....", "Analyzing corrupt file....", "Analyzing of corrupt file done....",
                  "Extracting file content....", "Extracting file content done....", "Recovering images from file ....",
                  "Image1 recovered....", "Image2 recovered....", "Image3 recovered....",
                  "Recovering images from file done....", "Checking integrity for new file....",
                  "Checking integrity for new file done....", "Creating new repaired file....", "Extracting slides....",
                  "Slide1 recovered....", "Slide2 recovered....", "Slide3 recovered....", "Extracting slides done....",
                  "Creating new repaired file done....", kCompleted}));
    // Each list holds one item per recovered image or slide, named in order.
    EXPECT_EQ(page.images.Items(), (std::vector<std::string>{"Image1", "Image2", "Image3"}));
    EXPECT_EQ(page.slides.Items(), (std::vector<std::string>{"Slide1", "Slide2", "Slide3"}));
    EXPECT_EQ(page.imageThumbnails.GetImageCount(), 3);
    EXPECT_EQ(page.slideThumbnails.GetImageCount(), 3);
    const QImage thumbnail = page.slideThumbnails.Image(0);
    EXPECT_EQ(thumbnail.size(), QSize(200, 200));
    // The first pixel is taken from the thumbnail's frame, which must be opaque.
    EXPECT_EQ(qAlpha(thumbnail.pixel(0, 0)), 255) << "the frame is opaque black";
    // The pictures' thumbnails are made when shown, from the files kept for Save: the rebuilt
    // tree they were recovered into is gone.
    for (int i = 0; i < 3; ++i) {
        const QImage picture = page.imageThumbnails.Image(i);
        EXPECT_EQ(picture.size(), QSize(200, 200)) << i;
        EXPECT_EQ(picture.pixel(0, 0), 0xFF000000u) << i;
    }

    // The page is set busy (controls hidden or disabled) before the summary. At that moment the
    // work folder does not yet exist and the running flag is still 0.
    EXPECT_TRUE(InOrder(log, {"status shown", "stop shown", "next hidden", "back disabled", "home disabled",
                              "close disabled", "closeImage disabled",
                              "summary=Please wait while " + app->m_strFilePath +
                                  " is processing.... [work folder gone, running 0]",
                              "status=Recovery process started....", "progress shown", "progress pos 0"}))
        << Dump(log);
    // "progress pos 0" and "progress pos 3" each appear twice, so two separate log entries of each
    // are needed. Each "ensure visible" comes one image behind its insert.
    EXPECT_TRUE(InOrder(log, {"status=Recovering images from file ....", "progress pos 0", "progress range 0-3",
                              "images insert 0 Image1 image 0", "status=Image1 recovered....", "progress pos 1",
                              "images insert 1 Image2 image 1", "status=Image2 recovered....", "progress pos 2",
                              "images ensure visible 0", "images insert 2 Image3 image 2",
                              "status=Image3 recovered....", "progress pos 3", "images ensure visible 1",
                              "progress pos 3", "status=Recovering images from file done...."}))
        << Dump(log);
    // The closing message comes while Stop still shows; the page is idle once it is closed.
    EXPECT_TRUE(InOrder(log, {"summary=Total recovered slides: 3\n\nTotal recovered images: 3 [work folder present, "
                              "running 1]",
                              "status=Creating new repaired file done....", "status=Recovery process completed.",
                              "progress hidden",
                              std::string("message=") + kCompletedMessage + " [work folder gone, running 1]",
                              "next shown", "stop hidden", "back enabled", "home enabled", "close enabled",
                              "closeImage enabled"}))
        << Dump(log);
    // The one box is the completion message, shown with the information icon.
    ASSERT_EQ(page.boxes.size(), 1u);
    EXPECT_EQ(page.boxes[0].style, MB_ICONINFORMATION);

    EXPECT_EQ(app->m_bRunning.load(), 0);
    EXPECT_TRUE(comBalanced);
    // A completed run removes the work folder.
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_EQ(ReadFileBytes(dir / "deck.pptx"), before);

    // Counts the slide parts in the package kept for Save by their name prefix.
    int slides = 0;
    for (const auto& entry : ReadZip(results.Package()))
        slides += entry.name.rfind("ppt/slides/slide", 0) == 0 ? 1 : 0;
    EXPECT_EQ(slides, 3);
    const auto images = results.Images();
    ASSERT_EQ(images.size(), 3u);
    std::multiset<std::string> names;
    for (const auto& image : images) {
        names.insert(image.name);
        EXPECT_TRUE(fs::exists(image.path));
        EXPECT_EQ(fs::path(image.path).parent_path(), fs::path(results.Folder()));
    }
    // A multiset, so that a name found twice would fail the comparison.
    EXPECT_EQ(names, (std::multiset<std::string>{"image1.png", "image2.png", "thumbnail.jpeg"}));
    // The folder kept for Save sits directly in the test's temporary folder, beside the work
    // folder rather than inside it.
    EXPECT_EQ(fs::path(results.Folder()).parent_path(), dir / "tmp") << "outside the work folder";
}

TEST_F(RecoveryRun, AFileThatIsGoneGetsOnlyItsMessageAndTouchesNothing)
{
    // A work folder with a file in it exists before the run; a run on a missing file must leave
    // both.
    fs::create_directory(WorkFolder());
    WriteFileBytes(fs::path(WorkFolder()) / "earlier", "x");
    app->m_strFilePath = (dir / "gone.pptx").string();
    RecordingPage page;
    RecoveryResults results;
    EXPECT_EQ(RunOnWorker(page, &results), RecoveryEnd::InvalidFile);
    // The message is the run's only log entry. The state shows the folder the test made and the
    // running flag still 0.
    EXPECT_EQ(page.log.Entries(),
              (std::vector<std::string>{"message=Selected file is not valid.Please select another file to recover. "
                                        "[work folder present, running 0]"}));
    EXPECT_TRUE(fs::exists(fs::path(WorkFolder()) / "earlier"));
    EXPECT_TRUE(results.Package().empty());
}

TEST_F(RecoveryRun, ASecondRunSaysAnotherIsRunningAndTouchesNothing)
{
    // The test thread holds the work-folder lock, so the run finds it taken and ends as Busy.
    WorkDirLock first;
    ASSERT_TRUE(first.TryAcquire());
    fs::create_directory(WorkFolder());
    WriteFileBytes(fs::path(WorkFolder()) / "Sample.pptx", "the first run's template");
    RecordingPage page;
    RecoveryResults results;
    EXPECT_EQ(RunOnWorker(page, &results), RecoveryEnd::Busy);
    EXPECT_EQ(page.log.Entries(), (std::vector<std::string>{std::string("message=") + kAnotherRecoveryRunningMessage +
                                                            " [work folder present, running 0]"}));
    EXPECT_EQ(ReadFileBytes(fs::path(WorkFolder()) / "Sample.pptx"), "the first run's template");

    // The lock the caller holds for the run is the run's own.
    RecordingPage second;
    RecoveryOptions options;
    // The run is given the lock the test holds, so it does not ask for it again. With the slide
    // preview off, the run needs no renderer. After the run, the lock is still held.
    options.heldLock = &first;
    options.slidePreview = false;
    EXPECT_EQ(RunOnWorker(second, &results, options), RecoveryEnd::Success);
    EXPECT_FALSE(results.Package().empty());
    EXPECT_TRUE(first.IsHeld());
}

TEST_F(RecoveryRun, APageWithoutSomeControlsStillGetsTheWholeRun)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "LibreOffice is not installed";
    RecordingPage page;
    // Only the list and thumbnail pointers are set; the progress bar and text controls are left
    // unset.
    RecoveryPage lists;  // only the two lists, as a page without progress bar or texts
    lists.slidesList = &page.slides;
    lists.slideThumbnails = &page.slideThumbnails;
    lists.imagesList = &page.images;
    lists.imageThumbnails = &page.imageThumbnails;
    RecoveryResults results;
    // Called on the test thread rather than through RunOnWorker, so comBalanced plays no part
    // here.
    EXPECT_EQ(RecoveryThread(lists, &results), RecoveryEnd::Success);
    EXPECT_EQ(page.slides.Items().size(), 3u);
    EXPECT_EQ(page.images.Items().size(), 3u);
    EXPECT_FALSE(results.Package().empty());
}

// The renderer with a stand-in for soffice that says when a conversion starts and holds it
// there until told to go on, then hands it to the real soffice.
struct HeldConversions {
    fs::path started;
    fs::path go;
};

HeldConversions RegisterRendererWithHeldConversions(const fs::path& folder)
{
    const HeldConversions held{folder / "started", folder / "go"};
    const fs::path standIn = folder / "soffice";
    // The script makes the started file, polls every 0.05 s until go exists, then replaces itself
    // with the real soffice, passing all of its arguments on.
    WriteFileBytes(standIn, "#!/bin/sh\n: > '" + held.started.string() + "'\nuntil [ -e '" + held.go.string() +
                                "' ]; do sleep 0.05; done\nexec '" + FindSoffice() + "' \"$@\"\n");
    // owner_all gives the owner execute permission, which the renderer needs to start the script.
    fs::permissions(standIn, fs::perms::owner_all);
    RegisterSlideRendererWith(standIn.string());
    return held;
}

TEST_F(RecoveryRun, AStopDuringTheSlidePreviewsConversionEndsItAtOnceAndKeepsThePackage)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "LibreOffice is not installed";
    fs::create_directory(dir / "stand-in");
    const HeldConversions held = RegisterRendererWithHeldConversions(dir / "stand-in");
    using Clock = std::chrono::steady_clock;
    RecordingPage page;
    RecoveryResults results;
    // Lets the stopper give up if the run ends before any conversion starts.
    std::atomic<bool> runEnded{false};
    std::optional<Clock::time_point> stopped;
    // Stop comes once the first conversion has started and before it can have ended; the
    // conversion then goes on as LibreOffice would while the program notices the stop.
    std::thread stopper([&] {
        // Bounds the stopper's wait, so a run that never converts cannot hang the test.
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (!runEnded && Clock::now() < deadline) {
            if (fs::exists(held.started)) {
                stopped = Clock::now();
                // Clearing the running flag is the stop. go is written only after it, so the
                // conversion goes on only once the stop is set.
                app->m_bRunning = 0;
                WriteFileBytes(held.go, "");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const RecoveryEnd end = RunOnWorker(page, &results);
    const auto ended = Clock::now();
    runEnded = true;
    stopper.join();
    // stopped stays empty when no conversion ever started; the log is dumped to show where the run
    // ended.
    ASSERT_TRUE(stopped) << Dump(page.log.Entries());
    // The time from the stop to the run's end is recorded as a test property, not asserted.
    RecordProperty("run_end_after_stop_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - *stopped).count()));

    // The run ends as ExportFailure, yet its last status is still the completed text and the
    // package stays.
    EXPECT_EQ(end, RecoveryEnd::ExportFailure) << Dump(page.log.Entries());
    EXPECT_EQ(page.log.With("status=").back(), kCompleted);
    EXPECT_TRUE(page.slides.Items().empty());
    EXPECT_FALSE(results.Package().empty()) << "the package is kept for Save";
    // LibreOffice was ended mid-conversion: a finished conversion leaves its profile for later
    // starts in the temporary folder.
    EXPECT_FALSE(fs::exists(dir / "tmp" / "deckmender-soffice-profile"));
}

// One way a run can end: how to bring it about, the end expected, and the log it must show.
struct EndCase {
    std::string name;
    std::function<void(RecoveryFixture&)> arrange;  // before the run (checkpoints, faults)
    RecoveryEnd end;
    // The expected log from the end's status on; the restore entries are inserted after that
    // status by the loop.
    std::vector<std::string> closing;  // the log from the end's status on, the restore left out
    bool packageKept;
    // A case that needs the renderer is skipped when LibreOffice is missing.
    bool needsRenderer = false;
};

void ClearAt(RecoveryPoint point)
{
    // The checkpoint clears the running flag at the named point, as a press of Stop does; every
    // other point passes unchanged.
    SetRecoveryCheckpoint([point](RecoveryPoint reached) {
        if (reached == point)
            AfxGetApp()->m_bRunning = 0;
    });
}

TEST_F(RecoveryRun, EveryEndShowsItsTextsAndDeletesTheWorkFolderInItsOrder)
{
    const std::string aborted = std::string("status=") + kAborted;
    // A stop by the user ends alike in every stage after the unpack.
    const std::vector<std::string> stoppedByUser = {
        std::string("status=") + kByUser, "summary=Recovery process aborted. [work folder gone, running 0]",
        std::string("message=") + kByUser + " [work folder gone, running 0]"};
    // Carries no state; each case adds the state it expects at that moment.
    const std::string noPreview = "summary=No slide preview was made.\n\nTotal recovered images: 3";
    const std::vector<std::string> noEntry = {aborted,
                                              "summary=Recovery process aborted. [work folder present, running 1]",
                                              "message=Recovery process aborted. [work folder gone, running 0]"};
    // Owned here so that arrange can install them and the loop can remove them right after the
    // run.
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<WithoutReadOverride> asUser;
    const std::vector<EndCase> cases = {
        {"template cannot be written", [&](RecoveryFixture&) { limit = std::make_unique<FileSizeLimit>(4096); },
         RecoveryEnd::TemplateWrite,
         {aborted, "summary=Recovery process aborted. [work folder present, running 1]",
          "message=Recovery process aborted. [work folder present, running 0]"},
         false},
        {"stop before the unpack", [](RecoveryFixture&) { ClearAt(RecoveryPoint::BeforeUnpack); },
         RecoveryEnd::Failure,
         {aborted, "summary=Recovery process aborted. [work folder present, running 0]",
          "message=Recovery process aborted. [work folder gone, running 0]"},
         false},
        // A file that cannot be read says why; one that holds no entry at all is no deck.
        {"folder in the damaged file's place",
         [](RecoveryFixture& f) {
             // A folder stands at the damaged file's path, so reading it fails with EISDIR, as the
             // expected texts say.
             fs::create_directory(f.dir / "folder.pptx");
             f.app->m_strFilePath = (f.dir / "folder.pptx").string();
         },
         RecoveryEnd::Failure,
         {aborted, "summary=Recovery process aborted.\n" + Reason(EISDIR) + " [work folder present, running 1]",
          "message=Recovery process aborted.\n" + Reason(EISDIR) + " [work folder gone, running 0]"},
         false},
        {"damaged file without read permission",
         [&](RecoveryFixture& f) {
             WriteFileBytes(f.dir / "locked.pptx", ReadFileBytes(f.dir / "deck.pptx"));
             // With no permission bits, opening the file for reading fails with EACCES, as the
             // expected texts say.
             fs::permissions(f.dir / "locked.pptx", fs::perms::none);
             f.app->m_strFilePath = (f.dir / "locked.pptx").string();
             asUser = std::make_unique<WithoutReadOverride>();
         },
         RecoveryEnd::Failure,
         {aborted, "summary=Recovery process aborted.\n" + Reason(EACCES) + " [work folder present, running 1]",
          "message=Recovery process aborted.\n" + Reason(EACCES) + " [work folder gone, running 0]"},
         false},
        {"empty file", [](RecoveryFixture& f) { f.UseDamagedFile("empty.pptx", ""); }, RecoveryEnd::Failure,
         noEntry, false},
        {"text file",
         [](RecoveryFixture& f) { f.UseDamagedFile("notes.pptx", std::string(5000, 't') + "\nPK and more text\n"); },
         RecoveryEnd::Failure, noEntry, false},
        {"signature with nothing behind it",
         [](RecoveryFixture& f) { f.UseDamagedFile("cut.pptx", std::string("PK\x03\x04\x14\x00", 6)); },
         RecoveryEnd::Failure, noEntry, false},
        {"disk full while unpacking",
         [&](RecoveryFixture& f) {
             // The file size limit is set after the deck is written, so only the run's own writes
             // past 100000 bytes fail.
             f.WriteDeck("big.pptx", {2, 1, 400, true});
             f.app->m_strFilePath = (f.dir / "big.pptx").string();
             limit = std::make_unique<FileSizeLimit>(100000);
         },
         RecoveryEnd::Failure,
         {aborted, "summary=Recovery process aborted. [work folder present, running 1]",
          "message=Recovery process aborted. [work folder gone, running 0]"},
         false},
        {"stop during the rebuild", [](RecoveryFixture&) { ClearAt(RecoveryPoint::AfterRebuild); },
         RecoveryEnd::Stopped,
         stoppedByUser,
         false},
        {"stop during the image stage", [](RecoveryFixture&) { ClearAt(RecoveryPoint::AfterFirstImage); },
         RecoveryEnd::Stopped,
         stoppedByUser,
         false},
        {"stop as the archive is written", [](RecoveryFixture&) { ClearAt(RecoveryPoint::BeforeArchive); },
         RecoveryEnd::Stopped,
         stoppedByUser,
         false},
        {"rebuilt tree gone before the archive",
         [](RecoveryFixture& f) {
             // Moves the rebuilt tree out of the work folder just before the archive is written,
             // so writing the archive fails.
             SetRecoveryCheckpoint([&f](RecoveryPoint reached) {
                 if (reached == RecoveryPoint::BeforeArchive)
                     fs::rename(f.WorkFolder() + "/Sample pptx", f.dir / "moved away");
             });
         },
         RecoveryEnd::ArchiveFailure,
         {aborted, "summary=Recovery process aborted. [work folder gone, running 1]",
          "message=Recovery process aborted. [work folder gone, running 0]"},
         false},
        {"no presentation application", [](RecoveryFixture& f) { f.WithoutRenderer(); }, RecoveryEnd::NoPowerPoint,
         {std::string("message=") + kNoPowerPoint + " [work folder present, running 1]",
          std::string("status=") + kCompleted, noPreview + " [work folder present, running 1]",
          std::string("message=") + kCompletedMessage + " [work folder gone, running 0]"},
         true},
        {"stop as the application starts", [](RecoveryFixture&) { ClearAt(RecoveryPoint::BeforeStartPowerPoint); },
         RecoveryEnd::ExportFailure,
         {std::string("status=") + kCompleted, noPreview + " [work folder present, running 0]",
          std::string("message=") + kCompletedMessage + " [work folder gone, running 0]"},
         true, true},
        // The thumbnails made before the stop stay, and the summary says so.
        {"stop during the slide export", [](RecoveryFixture&) { ClearAt(RecoveryPoint::AfterFirstSlide); },
         RecoveryEnd::ExportFailure,
         {std::string("status=") + kCompleted,
          "summary=The slide preview was not completed: 1 slide shown.\n\nTotal recovered images: 3 [work folder "
          "present, running 0]",
          std::string("message=") + kCompletedMessage + " [work folder gone, running 0]"},
         true, true},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that need the renderer are passed over without it; the other cases still run.
        if (c.needsRenderer && !HaveRenderer())
            continue;
        // An earlier case's arrange may have changed the path, so each case starts from the
        // fixture's deck.
        app->m_strFilePath = (dir / "deck.pptx").string();
        c.arrange(*this);
        RecordingPage page;
        RecoveryResults results;
        const RecoveryEnd end = RunOnWorker(page, &results);
        // The limits are lifted before TearDown and SetUp, because SetUp writes the deck again and
        // must not hit the file size limit or the removed read permission.
        limit.reset();
        asUser.reset();
        SetRecoveryCheckpoint({});
        // Restores the seams and builds fresh fixture state for the next case; page and results
        // stay alive for the checks below.
        TearDown();
        SetUp();

        const auto log = page.log.Entries();
        EXPECT_EQ(end, c.end) << Dump(log);
        // Every end in this table maps to exit code 0.
        EXPECT_EQ(RecoveryExitCode(end), 0);
        EXPECT_EQ(app->m_bRunning.load(), 0);
        // The end's status is the last one, and the page is restored after it.
        const std::string lastStatus = page.log.With("status=").back();
        // For NoPowerPoint, the first closing entry is the message that no renderer exists; the
        // status comes second.
        EXPECT_EQ("status=" + lastStatus, c.end == RecoveryEnd::NoPowerPoint ? c.closing[1] : c.closing[0]);
        std::vector<std::string> wanted = c.closing;
        // The restore entries must follow the end's status, so they are inserted right after it in
        // the wanted list.
        const auto status = std::find(wanted.begin(), wanted.end(), "status=" + lastStatus);
        if (status != wanted.end())
            wanted.insert(status + 1, kRestore.begin(), kRestore.end());
        EXPECT_TRUE(InOrder(log, wanted)) << Dump(log);
        // One box is expected for each message entry in the closing log.
        EXPECT_EQ(page.boxes.size(), static_cast<std::size_t>(std::count_if(
                                         c.closing.begin(), c.closing.end(),
                                         [](const std::string& e) { return e.rfind("message=", 0) == 0; })))
            << Dump(log);
        // Only the template-write end leaves the work folder behind.
        EXPECT_EQ(fs::exists(WorkFolder()), c.end == RecoveryEnd::TemplateWrite);
        EXPECT_EQ(!results.Package().empty(), c.packageKept);
        // A kept package comes with the deck's three images; otherwise none are listed.
        EXPECT_EQ(results.Images().size(), c.packageKept ? 3u : 0u);
        if (c.end == RecoveryEnd::NoPowerPoint || c.end == RecoveryEnd::ExportFailure) {
            EXPECT_TRUE(comBalanced);
        }
        // A stop after the first image leaves Image1 as the only item. Progress jumps to 3, and
        // the run then goes on through the integrity check.
        if (c.name == "stop during the image stage") {
            EXPECT_EQ(page.images.Items(), std::vector<std::string>{"Image1"});
            EXPECT_TRUE(InOrder(log, {"status=Image1 recovered....", "progress pos 1", "progress pos 3",
                                      "status=Recovering images from file done....",
                                      "status=Checking integrity for new file....",
                                      "status=Checking integrity for new file done...."}))
                << Dump(log);
        }
        // The image search stops at once, so the run finds no image: no image status but the last.
        if (c.name == "stop during the rebuild") {
            EXPECT_TRUE(page.images.Items().empty());
            const auto statuses = page.log.With("status=");
            const auto done = std::find(statuses.begin(), statuses.end(), "Extracting file content done....");
            ASSERT_NE(done, statuses.end());
            ASSERT_NE(done + 1, statuses.end());
            // After the extraction is done, the next status is the end of the image stage, with no
            // per-image status between them.
            EXPECT_EQ(*(done + 1), "Recovering images from file done....");
        }
        if (c.name == "stop during the slide export") {
            EXPECT_EQ(page.slides.Items(), std::vector<std::string>{"Slide1"});
        }
        if (c.end == RecoveryEnd::NoPowerPoint) {
            EXPECT_TRUE(page.slides.Items().empty());
            EXPECT_EQ(page.images.Items().size(), 3u);
        }
    }
}

}  // namespace
