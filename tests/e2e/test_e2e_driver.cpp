// The headless driver's repair command: its stages, exit codes, the work folder it leaves
// behind (none) and the input it must never change.
#include "package/work_dir_lock.h"
#include "tests/e2e/deck_builder.h"
#include "tests/e2e/run_process.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The tool's path is fixed when the tests are built, and SetUp skips every test in this fixture
// when no file stands there.
const fs::path kTool = fs::path(DECKMENDER_BUILD_DIR) / "tools" / "recover_file";

class RepairDriver : public ::testing::Test {
protected:
    // Each test gets a fresh TempDir holding a private "tmp" folder, mode 0700, which every run is
    // given as its temporary folder, and deck.pptx, a three-slide deck built by deck_builder.
    void SetUp() override
    {
        if (!fs::exists(kTool))
            GTEST_SKIP() << "recover_file is not built";
        fs::create_directory(dir / "tmp");
        ::chmod((dir / "tmp").c_str(), 0700);
        zip_builder::WriteArchive(dir / "deck.pptx", deck_builder::MakeDeck({3, 1, 64, false}));
    }
    // Puts "repair" before the given arguments, so tests pass only the mode, the options and the
    // paths.
    ProcessResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "repair");
        return RunCommand(args);
    }
    // Removes the old log first, so Log() shows only this run's output and never a previous run's.
    // Each run gets a ten-minute limit and runs with "tmp" as its temporary folder.
    ProcessResult RunCommand(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kTool.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        fs::remove(dir / "log");
        return RunProcess(argv, (dir / "tmp").string(), std::chrono::minutes(10), (dir / "log").string());
    }
    // Returns the whole log of the last run, used both for checks and as context in failure
    // messages.
    std::string Log() const { return ReadFileBytes(dir / "log"); }
    // Absolute path of a name inside the test's folder, as the string form the tool's arguments
    // take.
    std::string P(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
};

TEST_F(RepairDriver, RunsTheStagesInOrderAndLeavesOnlyTheOutput)
{
    // The input's bytes before the run; the run must leave them unchanged.
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    ProcessResult r = Run({"--mode", "standard", P("deck.pptx"), P("out.pptx")});
    ASSERT_EQ(r.exitCode, 0) << Log();
    EXPECT_EQ(ReadFileBytes(dir / "deck.pptx"), before);

    const std::string log = Log();
    // Each stage is searched from where the previous one was found, so a stage printed before its
    // predecessor counts as missing.
    std::size_t at = 0;
    for (const char* stage : {"Recovery process started....", "Analyzing corrupt file....",
                              "Analyzing of corrupt file done....", "Extracting file content....",
                              "Extracting file content done....", "Recovering images from file done....",
                              "Checking integrity for new file....", "Checking integrity for new file done....",
                              "Recovery process completed."}) {
        std::size_t found = log.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage << " missing or out of order in:\n" << log;
        at = found;
    }

    auto entries = ReadZip(P("out.pptx"));
    int slides = 0;
    std::set<std::string> names;
    for (const auto& e : entries) {
        // Counts slide parts only: "ppt/slides/_rels/..." does not start with this prefix, so the
        // three-slide deck gives 3.
        if (e.name.rfind("ppt/slides/slide", 0) == 0)
            ++slides;
        names.insert(e.name);
        // Entry names use forward slashes only, and no entry stands for a folder alone.
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
        EXPECT_NE(e.name.back(), '/') << "no entry for a folder";
    }
    EXPECT_EQ(slides, 3);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/slides/slide1.xml",
                             "ppt/_rels/presentation.xml.rels", "docProps/app.xml"})
        EXPECT_EQ(names.count(part), 1u) << part;
    // After a successful run, neither the work folder inside "tmp" nor a ".out.pptx.part" file
    // beside the output may remain.
    EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF")) << "the work folder is removed";
    EXPECT_FALSE(fs::exists(dir / ".out.pptx.part"));
}

TEST_F(RepairDriver, ADamagedFileNamedLikeTheTemplateIsRepairedToo)
{
    // The same three-slide deck under the name Sample.pptx, run in advanced mode.
    fs::copy_file(dir / "deck.pptx", dir / "Sample.pptx");
    ProcessResult r = Run({"--mode", "advanced", P("Sample.pptx"), P("out.pptx")});
    ASSERT_EQ(r.exitCode, 0) << Log();
    auto entries = ReadZip(P("out.pptx"));
    bool third = false;
    for (const auto& e : entries)
        third = third || (e.name == "ppt/slides/slide3.xml" && e.content.find("Slide 3") != std::string::npos);
    EXPECT_TRUE(third) << "the damaged file's own slides, not the template's";
}

TEST_F(RepairDriver, RefusalsChangeNothing)
{
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit 1 for a missing input; exit 2 for an output equal to the input, also when spelled with
    // "./", for an unknown mode and for a missing output argument.
    const std::vector<Case> cases = {
        {{"--mode", "standard", P("missing.pptx"), P("out.pptx")}, 1},
        {{"--mode", "standard", P("deck.pptx"), P("deck.pptx")}, 2},
        {{"--mode", "standard", P("deck.pptx"), P("./deck.pptx")}, 2},
        {{"--mode", "quick", P("deck.pptx"), P("out.pptx")}, 2},
        {{"--mode", "standard", P("deck.pptx")}, 2},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run(c.args);
        // In every case the third argument is the input path, which names the failing case.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2];
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_EQ(ReadFileBytes(dir / "deck.pptx"), before);
    }
}

TEST_F(RepairDriver, FilesInsideTheWorkFolderAreRefused)
{
    // The run empties the work folder first: a damaged file kept there would be deleted.
    const fs::path work = dir / "tmp" / "tmp45DF";
    // A work folder made ahead of the run, with a copy of the deck inside and a symlink from the
    // test folder that resolves into it.
    fs::create_directory(work);
    ::chmod(work.c_str(), 0700);
    fs::copy_file(dir / "deck.pptx", work / "in.pptx");
    fs::create_symlink(work / "in.pptx", dir / "link.pptx");
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    struct Case {
        std::vector<std::string> args;
        fs::path mustStay;
    };
    // Each case gives a path inside the work folder, directly or through the symlink, as the
    // input, output or preview folder of repair, or as the input or output of unpack. mustStay is
    // the file that case must not change.
    const std::vector<Case> cases = {
        {{"repair", "--mode", "standard", (work / "in.pptx").string(), P("out.pptx")}, work / "in.pptx"},
        {{"repair", "--mode", "advanced", P("link.pptx"), P("out.pptx")}, work / "in.pptx"},
        {{"repair", "--mode", "standard", P("deck.pptx"), (work / "out.pptx").string()}, dir / "deck.pptx"},
        {{"repair", "--mode", "standard", "--preview", (work / "p").string(), P("deck.pptx"), P("out.pptx")},
         work / "in.pptx"},
        {{"unpack", (work / "in.pptx").string(), P("out")}, work / "in.pptx"},
        {{"unpack", P("link.pptx"), P("out")}, work / "in.pptx"},
        {{"unpack", P("deck.pptx"), (work / "out").string()}, work / "in.pptx"},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunCommand(c.args);
        // All seven cases expect exit 2; the message names the last two arguments, which tell the
        // cases apart.
        EXPECT_EQ(r.exitCode, 2) << c.args[c.args.size() - 2] << " " << c.args.back() << "\n" << Log();
        EXPECT_EQ(ReadFileBytes(c.mustStay), before) << c.args[c.args.size() - 2];
        EXPECT_EQ(ReadFileBytes(work / "in.pptx"), before);
        // No output may appear, whether at the requested place or in the test folder or the work
        // folder.
        for (const char* name : {"out.pptx", "out"}) {
            EXPECT_FALSE(fs::exists(dir / name));
            EXPECT_FALSE(fs::exists(work / name));
        }
    }
}

TEST_F(RepairDriver, EmptyArgumentsAreUsageErrors)
{
    // Each case leaves one argument empty: the input, the output, the mode or the preview folder
    // of repair, or either path of unpack and extract.
    const std::vector<std::vector<std::string>> cases = {
        {"repair", "--mode", "standard", "", P("out.pptx")},
        {"repair", "--mode", "standard", P("deck.pptx"), ""},
        {"repair", "--mode", "", P("deck.pptx"), P("out.pptx")},
        {"repair", "--mode", "standard", "--preview", "", P("deck.pptx"), P("out.pptx")},
        {"unpack", "", P("out")},
        {"unpack", P("deck.pptx"), ""},
        {"extract", "", P("out")},
        {"extract", P("deck.pptx"), ""},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunCommand(c);
        // The pointer difference gives the case's index for the failure message.
        EXPECT_EQ(r.exitCode, 2) << c[0] << " case " << (&c - cases.data()) << "\n" << Log();
        EXPECT_NE(Log().find("usage:"), std::string::npos);
        // A usage error must stop the run before any work folder is made.
        EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF"));
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(RepairDriver, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun)
{
    WriteFileBytes(dir / "plain", "a file, not a folder");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string output;
        const char* reason;
    };
    // A parent folder that does not exist, a parent that is a plain file, and an output that is
    // itself a folder. The reason text is part of the expected message.
    const std::vector<Case> cases = {
        {P("missing") + "/out.pptx", "No such file or directory"},
        {P("plain") + "/out.pptx", "Not a directory"},
        {P("folder"), "it is a folder"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run({"--mode", "standard", P("deck.pptx"), c.output});
        EXPECT_EQ(r.exitCode, 2) << c.output;
        const std::string log = Log();
        EXPECT_NE(log.find("cannot write " + c.output + ": " + c.reason), std::string::npos) << log;
        // The refusal must come before the first stage is printed and before anything is copied
        // into the work folder.
        EXPECT_EQ(log.find("Recovery process started...."), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF" / "Sample.pptx"));
    }
    // The folder that was given as the output stays empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "folder"), fs::directory_iterator()), 0);
}

TEST_F(RepairDriver, WhatStandsAtTheOutputIsNeverReplacedOrFollowed)
{
    // A second TempDir outside the test's folder, so a followed link would write where the checks
    // below can see it.
    TempDir victim;
    WriteFileBytes(victim / "b", "keep b");
    fs::create_symlink(victim / "b", dir / "link.pptx");
    fs::create_symlink(victim / "not-there", dir / "dangling.pptx");
    WriteFileBytes(dir / "old.pptx", "an older repair");
    // A link to an existing file, a dangling link and a plain file all stand at the output. Each
    // must be refused with exit 2 and "File exists".
    for (const char* name : {"link.pptx", "dangling.pptx", "old.pptx"}) {
        ProcessResult r = Run({"--mode", "standard", P("deck.pptx"), P(name)});
        EXPECT_EQ(r.exitCode, 2) << name << "\n" << Log();
        EXPECT_NE(Log().find("File exists"), std::string::npos) << Log();
    }
    EXPECT_EQ(ReadFileBytes(victim / "b"), "keep b");
    // symlink_status also finds a link, so this fails if anything at all was made at the dangling
    // link's target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim / "not-there")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.pptx"));
    EXPECT_EQ(ReadFileBytes(dir / "old.pptx"), "an older repair");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    // The folder holds exactly what the test made, plus the log: no output and no partial file
    // beside it.
    EXPECT_EQ(names, (std::set<std::string>{"dangling.pptx", "deck.pptx", "link.pptx", "log", "old.pptx", "tmp"}));
}

TEST_F(RepairDriver, AKilledRunLeavesNothingBesideTheOutput)
{
    // The output's file exists from the start of the run on; killed, the program cannot
    // remove it, so it must never have had a name. The run is held in the middle, at its
    // status after "Analyzing corrupt file....", and killed there.
    const std::string through = "Recovery process started....\nAnalyzing corrupt file....\n";
    HeldOutput output(through);
    const pid_t pid =
        output.Start({kTool.string(), "repair", "--mode", "standard", P("deck.pptx"), P("out.pptx")},
                     (dir / "tmp").string(), P("log"));
    ASSERT_GT(pid, 0);
    // The kill follows whether or not the hold was reached, and the assertions come only after the
    // process is reaped, so a failed check leaves no run behind.
    const bool held = output.WaitUntilHeld(pid, std::chrono::minutes(5));
    ::kill(pid, SIGKILL);
    const ProcessResult r = WaitForProcess(pid, std::chrono::seconds(60));
    const std::string printed = output.ReadToTheEnd(std::chrono::minutes(1));
    ASSERT_TRUE(held) << "the run ended before it was held:\n" << printed << Log();
    // The output must be exactly the held text, so the kill came at that status and not at another
    // one.
    EXPECT_EQ(printed, through) << "held elsewhere";
    ASSERT_EQ(r.signal, SIGKILL);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    // Only what the test made is left, plus the log: the killed run left no file of its own in
    // this folder.
    EXPECT_EQ(names, (std::set<std::string>{"deck.pptx", "log", "tmp"}));
}

TEST_F(RepairDriver, TerminationStopsTheRunAsCtrlCDoes)
{
    // The run is held at its status after "Extracting file content....", which it writes once
    // the rebuild is done: the rebuild looks at the running flag on entry only, and a stop
    // before that look fails the run instead.
    const std::string through = "Recovery process started....\nAnalyzing corrupt file....\n"
                                "Analyzing of corrupt file done....\nExtracting file content....\n";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Removed at each pass, so the second signal's log does not start with the first one's.
        fs::remove(dir / "log");
        HeldOutput output(through);
        const pid_t pid = output.Start(
            {kTool.string(), "repair", "--mode", "standard", P("deck.pptx"), P("out.pptx")}, (dir / "tmp").string(),
            P("log"));
        ASSERT_GT(pid, 0);
        const bool held = output.WaitUntilHeld(pid, std::chrono::minutes(5));
        ::kill(pid, signal);
        // The rest of the output is read before the wait, so everything the stopped run prints
        // after the hold is collected, including the abort message.
        const std::string printed = output.ReadToTheEnd(std::chrono::minutes(10));
        ProcessResult r = WaitForProcess(pid, std::chrono::minutes(10));
        ASSERT_TRUE(held) << "the run ended before it was held:\n" << printed << Log();
        ASSERT_EQ(printed.substr(0, through.size()), through) << "held elsewhere:\n" << printed;
        // The run must end on its own (no signal, exit 1) and print the abort message, not be
        // ended by the signal.
        EXPECT_EQ(r.signal, 0) << "ended by the signal";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(printed.find("Recovery process aborted by the user."), std::string::npos) << printed << Log();
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF")) << "the stopped run removes its work folder";
        // Three entries: deck.pptx, log and tmp; neither out.pptx nor any other file may be left.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
            << "deck, log and temporary folder only";
    }
}

TEST_F(RepairDriver, ThePreviewFolderHoldsOnlyThisRunsBitmaps)
{
    // The preview bitmaps need LibreOffice; without it the test is skipped.
    if (!ProgramOnPath("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir victim;
    WriteFileBytes(victim / "target", "keep");
    fs::create_directory(dir / "used");
    // The "used" preview folder already holds 0.bmp, a symlink to a file outside the test folder.
    fs::create_symlink(victim / "target", dir / "used" / "0.bmp");
    ProcessResult refused = Run({"--mode", "standard", "--preview", P("used"), P("deck.pptx"), P("out.pptx")});
    EXPECT_EQ(refused.exitCode, 2) << Log();
    // A folder that already has entries is refused before any output is made, and the link's
    // target keeps its text.
    EXPECT_NE(Log().find("must be a new or empty folder"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(dir / "out.pptx"));
    EXPECT_EQ(ReadFileBytes(victim / "target"), "keep");

    // The parent "new" does not exist either; the run makes both folders.
    ProcessResult r = Run({"--mode", "standard", "--preview", P("new/previews"), P("deck.pptx"), P("out.pptx")});
    ASSERT_EQ(r.exitCode, 0) << Log();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "new" / "previews"))
        names.insert(e.path().filename().string());
    // For the three-slide deck: 0.bmp to 2.bmp and Slide1.png to Slide3.png, and nothing else.
    EXPECT_EQ(names, (std::set<std::string>{"0.bmp", "1.bmp", "2.bmp", "Slide1.png", "Slide2.png", "Slide3.png"}));
}

// Another run's hold on the work folder, taken in this test's process for the driver's
// temporary folder.
class OtherRun {
public:
    // TMPDIR points at the given folder only while TryAcquire runs, so the lock is taken for the
    // same work folder that the driver uses under "tmp". The old value is copied first, because
    // setenv may invalidate the pointer getenv returned; afterwards it is set back, or unset when
    // there was none.
    explicit OtherRun(const fs::path& tmpDir)
    {
        const char* old = std::getenv("TMPDIR");
        const std::string saved = old ? old : "";
        ::setenv("TMPDIR", tmpDir.c_str(), 1);
        m_held = m_lock.TryAcquire();
        if (old)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    bool Held() const { return m_held; }

private:
    // The lock stays in this member for as long as the OtherRun object lives.
    WorkDirLock m_lock;
    bool m_held = false;
};

TEST_F(RepairDriver, ARunStartedWhileAnotherHoldsTheWorkFolderTouchesNothing)
{
    const fs::path work = dir / "tmp" / "tmp45DF";
    fs::create_directory(work);
    // The other run's only file, which both refused commands must leave as it is.
    WriteFileBytes(work / "Rep_file.pptx", "the other run's package");
    OtherRun other(dir / "tmp");
    ASSERT_TRUE(other.Held());

    const std::vector<std::vector<std::string>> commands = {
        {"repair", "--mode", "standard", P("deck.pptx"), P("out.pptx")},
        {"unpack", P("deck.pptx"), P("unpacked")},
    };
    for (const auto& command : commands) {
        ProcessResult r = RunCommand(command);
        // Both repair and unpack must be refused with exit 4 and the shared message.
        EXPECT_EQ(r.exitCode, 4) << command[0] << "\n" << Log();
        EXPECT_NE(Log().find(kAnotherRecoveryRunningMessage), std::string::npos) << Log();
        EXPECT_EQ(ReadFileBytes(work / "Rep_file.pptx"), "the other run's package");
        // The work folder still holds just that one file: the refused run neither emptied it nor
        // added to it.
        EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_FALSE(fs::exists(dir / "unpacked"));
    }
}

TEST_F(RepairDriver, RunsStartedTogetherNeverMixTheirDecks)
{
    // Four runs of one user at once: each either repairs its own deck or is refused; none
    // may give another deck's slides.
    const int kRuns = 4;
    std::vector<ProcessResult> results(kRuns);
    std::vector<std::thread> threads;
    // Run i repairs a deck of 2 + i slides, so each output's slide titles show which deck it came
    // from. All four runs share "tmp" and so compete for one work folder.
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        zip_builder::WriteArchive(dir / ("deck" + n + ".pptx"), deck_builder::MakeDeck({2 + i, 0, 64, false}));
        // Each thread writes only its own slot of results, so the threads share no element.
        threads.emplace_back([this, i, n, &results] {
            results[static_cast<std::size_t>(i)] =
                RunProcess({kTool.string(), "repair", "--mode", "standard", P("deck" + n + ".pptx"),
                            P("out" + n + ".pptx")},
                           (dir / "tmp").string(), std::chrono::minutes(10));
        });
    }
    for (auto& t : threads)
        t.join();
    int repaired = 0;
    for (int i = 0; i < kRuns; ++i) {
        const std::string out = P("out" + std::to_string(i) + ".pptx");
        const int code = results[static_cast<std::size_t>(i)].exitCode;
        // Exit 0 (repaired) or 4 (refused because another run holds the work folder); any other
        // code fails the test.
        ASSERT_TRUE(code == 0 || code == 4) << "run " << i << " exit " << code;
        if (code == 4) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ++repaired;
        std::set<std::string> titles;
        for (const auto& e : ReadZip(out)) {
            if (e.name.rfind("ppt/slides/slide", 0) != 0)
                continue;
            const std::size_t at = e.content.find("<a:t>Slide ");
            ASSERT_NE(at, std::string::npos) << e.name;
            // The title starts five characters past the match, after "<a:t>", and ends at the next
            // "<". For example "<a:t>Slide 3</a:t>" gives "Slide 3".
            titles.insert(e.content.substr(at + 5, e.content.find('<', at + 5) - at - 5));
        }
        std::set<std::string> expected;
        // For run 2 the set is "Slide 1" to "Slide 4", with no title from any other deck.
        for (int k = 1; k <= 2 + i; ++k)
            expected.insert("Slide " + std::to_string(k));
        EXPECT_EQ(titles, expected) << "run " << i;
    }
    // At least one of the four runs must repair, and once all of them are done no work folder may
    // remain.
    EXPECT_GE(repaired, 1);
    EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF"));
}

}  // namespace
