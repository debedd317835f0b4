// Save on the single-file road and the results it saves from: where the package and images go,
// names that never replace a file, the notices, and the results folder's lifetime.
#include "app/recovery/recovery_results.h"
#include "app/recovery/single_file_save.h"
#include "platform/exclusive_file.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Swaps in a presenter that records each message box request and gives a default reply, so a save
// never waits on a user. In the fixture it is the last member, so it is built last and gone first.
class Answerer {
public:
    Answerer()
    {
        // What SetMessageBoxPresenter returns is kept and set again by the destructor, so the
        // presenter in place before this object comes back when it ends.
        m_saved = SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return MessageBoxReply{};
        });
    }
    ~Answerer() { SetMessageBoxPresenter(m_saved); }
    std::vector<MessageBoxRequest> boxes;

private:
    MessageBoxPresenter m_saved;
};

// Only its address matters: Notice checks that each recorded box names this window as its owner.
class NoWindow : public Window {
public:
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
};

// Points TMPDIR at a folder for its lifetime and puts the old value back.
class TemporaryFolderSwitch {
public:
    // An unset TMPDIR leaves m_old empty, so the destructor unsets it again instead of setting
    // some value that was never there.
    explicit TemporaryFolderSwitch(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSwitch()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

// A program of its own (a forked process) that keeps a package in its results folder and holds
// it until it is released, when it ends as a program does, or killed.
class ResultsHolder {
public:
    // The child reports its results folder through the pipe and then closes its end, so the
    // parent's read loop ends without waiting for the release. If the pipe fails, m_pid stays -1
    // and Folder() is empty, which the tests' ASSERT_FALSE on Folder() catches.
    explicit ResultsHolder(const fs::path& package)
    {
        int report[2];
        if (::pipe(report) != 0)
            return;
        // Blocked before the fork, so that a release sent early waits for the holder.
        sigset_t release;
        sigemptyset(&release);
        sigaddset(&release, SIGUSR1);
        sigset_t old;
        ::sigprocmask(SIG_BLOCK, &release, &old);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            // Stays 1 unless the whole folder path went through the pipe, so exit code 0 means the
            // report was complete.
            int status = 1;
            {
                // The inner scope makes the results object end before _exit. _exit runs no atexit
                // handlers or static destructors, so this destructor is the only cleanup the child
                // does.
                RecoveryResults results;
                if (results.KeepPackage(package.string())) {
                    const std::string folder = results.Folder();
                    if (::write(report[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size()))
                        status = 0;
                    ::close(report[1]);
                    // Blocks until SIGUSR1 arrives, holding the package and its folder alive for
                    // as long as the test needs a live owner.
                    int signal = 0;
                    ::sigwait(&release, &signal);
                }
            }
            ::_exit(status);
        }
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        ::close(report[1]);
        // The parent closed its own write end first; without that, read would never see end of
        // file. The loop appends until read returns 0 and retries a read interrupted by a signal.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(report[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                m_folder.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
    }
    // A holder that was neither killed nor released is killed here, so no forked child outlives
    // its test.
    ~ResultsHolder()
    {
        if (m_pid > 0)
            Kill();
    }
    ResultsHolder(const ResultsHolder&) = delete;
    ResultsHolder& operator=(const ResultsHolder&) = delete;

    const std::string& Folder() const { return m_folder; }
    // SIGKILL cannot be caught, so the child's results destructor never runs and its folder stays
    // behind. waitpid reaps the child.
    void Kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // Marks the child as gone, so the destructor does not kill it a second time.
        m_pid = -1;
    }
    // The wait status of its end.
    int Release()
    {
        ::kill(m_pid, SIGUSR1);
        // Stays -1 if waitpid fails, which the caller's WIFEXITED check then rejects.
        int status = -1;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    // -1 means no child is running: either fork never happened, or the child was killed or
    // released.
    pid_t m_pid = -1;
    std::string m_folder;
};

// Builds a tree per test: tmp as TMPDIR, decks with the damaged deck, out as a destination, and
// work with a repaired package and three images. Two of the images share the name image1.png.
class SingleFileSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir / "tmp");
        ::chmod((dir / "tmp").c_str(), 0700);
        // TMPDIR is switched here, before any test body runs, so whatever the test's keep and save
        // calls create under the temporary folder lands inside this test's own directory.
        tmpdir = std::make_unique<TemporaryFolderSwitch>(dir / "tmp");
        fs::create_directories(dir / "decks");
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "work" / "media");
        // Repaired names are built from this name, space included: the first one is "Q3
        // report_repaired.pptx".
        WriteFileBytes(dir / "decks" / "Q3 report.pptx", "damaged bytes");
        WriteFileBytes(dir / "work" / "Rep_file.pptx", "repaired package");
        WriteFileBytes(dir / "work" / "media" / "image1.png", "first picture");
        // Shares its file name with media/image1.png, so saving both into one folder forces a
        // numbered name.
        WriteFileBytes(dir / "work" / "image1.png", "same name, other folder");
        WriteFileBytes(dir / "work" / "chart.emf", "metafile");
        // Gives every save an owner window, which Notice expects to see on the box.
        request.page = &owner;
    }

    // The media image is listed first, so it keeps the plain name image1.png and the second one
    // becomes "image1 (2).png". A failed ASSERT here returns only from this helper.
    void KeepAll()
    {
        ASSERT_TRUE(results.KeepImages({(dir / "work" / "media" / "image1.png").string(),
                                        (dir / "work" / "image1.png").string(), (dir / "work" / "chart.emf").string()}));
        ASSERT_TRUE(results.KeepPackage((dir / "work" / "Rep_file.pptx").string()));
    }

    // Clearing the recorded boxes first means Notice sees only the boxes shown by this one save.
    SaveOutcome Save()
    {
        answers.boxes.clear();
        return SaveSingleFile(request, (dir / "decks" / "Q3 report.pptx").string(), results);
    }

    // Exactly one box is expected per save, with the information style. When none was shown it
    // returns an empty text, so the caller's comparison fails instead of indexing an empty list.
    std::string Notice() const
    {
        EXPECT_EQ(answers.boxes.size(), 1u);
        if (answers.boxes.empty())
            return {};
        EXPECT_EQ(answers.boxes[0].owner, &owner);
        EXPECT_EQ(answers.boxes[0].style, MB_ICONINFORMATION);
        return answers.boxes[0].text;
    }

    // Names in the folder, temporary leftovers included.
    std::set<std::string> Names(const fs::path& folder) const
    {
        // A set makes comparisons ignore listing order. Only the folder itself is listed, not its
        // subfolders.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Declared first, so it is built first and removed last, after every other member has ended.
    TempDir dir;
    std::unique_ptr<TemporaryFolderSwitch> tmpdir;
    NoWindow owner;
    SaveRequest request;
    RecoveryResults results;
    Answerer answers;
};

TEST_F(SingleFileSave, ThePackageGoesBesideTheDamagedFileOrIntoTheChosenFolder)
{
    KeepAll();
    request.saveInOriginalFolder = true;
    request.destinationFolder = (dir / "out").string();  // ignored while the box is checked
    SaveOutcome outcome = Save();
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.package, (dir / "decks" / "Q3 report_repaired.pptx").string());
    EXPECT_EQ(ReadFileBytes(outcome.package), "repaired package");
    EXPECT_EQ(ReadFileBytes(dir / "decks" / "Q3 report.pptx"), "damaged bytes");
    EXPECT_EQ(Notice(), "The repaired file was saved as:\n" + outcome.package);
    EXPECT_EQ(Names(dir / "decks"), (std::set<std::string>{"Q3 report.pptx", "Q3 report_repaired.pptx"}));
    EXPECT_TRUE(Names(dir / "out").empty());

    request.saveInOriginalFolder = false;
    // Spaces around the path and a trailing slash are accepted. The plain name is free again
    // because the first save wrote to decks, not out.
    request.destinationFolder = "  " + (dir / "out").string() + "/ ";
    outcome = Save();
    EXPECT_EQ(fs::path(outcome.package), dir / "out" / "Q3 report_repaired.pptx");
    EXPECT_EQ(ReadFileBytes(outcome.package), "repaired package");
    // umask can only be read by setting it, so the old mask is put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(outcome.package.c_str(), &st), 0);
    // With a umask of 022, for example, the file must have mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_FALSE(results.Package().empty()) << "the results stay for another save";
}

// The plain name is taken by a user's file and "(2)" by a symbolic link, so the save must pass
// over both and take "(3)". The link's target must stay unchanged.
TEST_F(SingleFileSave, NothingIsEverReplacedNorALinkFollowed)
{
    KeepAll();
    request.destinationFolder = (dir / "out").string();
    WriteFileBytes(dir / "out" / "Q3 report_repaired.pptx", "the user's own file");
    WriteFileBytes(dir / "elsewhere", "a link's target");
    fs::create_symlink(dir / "elsewhere", dir / "out" / "Q3 report_repaired (2).pptx");

    const SaveOutcome outcome = Save();
    EXPECT_EQ(fs::path(outcome.package), dir / "out" / "Q3 report_repaired (3).pptx");
    EXPECT_EQ(ReadFileBytes(dir / "out" / "Q3 report_repaired.pptx"), "the user's own file");
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "a link's target");
    EXPECT_EQ(ReadFileBytes(outcome.package), "repaired package");
    // Three entries: the user's file, the link and the new package.
    EXPECT_EQ(Names(dir / "out").size(), 3u) << "no temporary file is left behind";
}

// A folder with the images' default name already holds a user's file, so the images go into a new
// "(2)" folder and the existing one is left alone.
TEST_F(SingleFileSave, ImagesGoIntoANewFolderBesideThePackageUnderTheirOwnNames)
{
    KeepAll();
    request.destinationFolder = (dir / "out").string();
    request.saveImages = true;
    fs::create_directory(dir / "out" / "Q3 report_repaired images");
    WriteFileBytes(dir / "out" / "Q3 report_repaired images" / "mine.txt", "kept");

    const SaveOutcome outcome = Save();
    EXPECT_TRUE(outcome.saved);
    const fs::path images = dir / "out" / "Q3 report_repaired images (2)";
    EXPECT_EQ(fs::path(outcome.imagesFolder), images);
    // The count covers all three kept images, including the one renamed to avoid a clash.
    EXPECT_EQ(outcome.imagesSaved, 3);
    EXPECT_EQ(Names(images), (std::set<std::string>{"image1.png", "image1 (2).png", "chart.emf"}));
    EXPECT_EQ(ReadFileBytes(images / "image1.png"), "first picture");
    EXPECT_EQ(ReadFileBytes(images / "image1 (2).png"), "same name, other folder");
    EXPECT_EQ(Names(dir / "out" / "Q3 report_repaired images"), std::set<std::string>{"mine.txt"});
    EXPECT_EQ(Notice(), "The repaired file was saved as:\n" + outcome.package + "\n\n3 of 3 recovered images were "
                        "saved in:\n" + images.string());
}

// Only a package is kept, so the images step has nothing to copy. It must add a line to the notice
// and create no folder.
TEST_F(SingleFileSave, ImagesAskedForWhenNoneWereRecoveredAreNamedInTheNotice)
{
    ASSERT_TRUE(results.KeepPackage((dir / "work" / "Rep_file.pptx").string()));
    request.destinationFolder = (dir / "out").string();
    request.saveImages = true;
    const SaveOutcome outcome = Save();
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(Notice(), "The repaired file was saved as:\n" + outcome.package +
                            "\n\nNo images were recovered, so no images were saved.");
    EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"Q3 report_repaired.pptx"});
}

// Each case fails before anything is written: an empty or blank destination, a relative path, a
// missing path, a path that names a regular file rather than a folder, and a folder that cannot be
// written.
TEST_F(SingleFileSave, DestinationsThatCannotTakeTheFileGetANoticeAndNothingIsWritten)
{
    KeepAll();
    WriteFileBytes(dir / "a file", "x");
    struct Case {
        std::string destination;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"", "Please select a destination folder to save the repaired file."},
        {"   ", "Please select a destination folder to save the repaired file."},
        {"out", "Please give the full path of the destination folder:\nout"},
        {(dir / "missing").string(), "The destination folder does not exist:\n" + (dir / "missing").string()},
        {(dir / "a file").string(), "The destination folder does not exist:\n" + (dir / "a file").string()},
        {"/proc", "The repaired file could not be saved in /proc:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        request.destinationFolder = c.destination;
        const SaveOutcome outcome = Save();
        EXPECT_FALSE(outcome.saved);
        EXPECT_TRUE(outcome.package.empty());
        // Compares only the first part of the notice, so a trailing reason may vary.
        EXPECT_EQ(Notice().substr(0, c.notice.size()), c.notice);
    }
    // The relative "out" case must not have written into this test's out folder either.
    EXPECT_TRUE(Names(dir / "out").empty());
    EXPECT_EQ(ReadFileBytes(dir / "decks" / "Q3 report.pptx"), "damaged bytes");
}

// A 256 KiB package is written under a 64 KiB file-size limit, so the write fails partway through.
TEST_F(SingleFileSave, AWriteThatFailsHalfwayLeavesNothingBehind)
{
    std::string big(256 * 1024, 'p');
    WriteFileBytes(dir / "work" / "Rep_file.pptx", big);
    ASSERT_TRUE(results.KeepPackage((dir / "work" / "Rep_file.pptx").string()));
    request.destinationFolder = (dir / "out").string();
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const SaveOutcome outcome = Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(outcome.saved);
    // An rfind at position 0 that returns 0 is a prefix check.
    EXPECT_EQ(Notice().rfind("The repaired file could not be saved in " + (dir / "out").string() + ":\n", 0), 0u);
    EXPECT_TRUE(Names(dir / "out").empty()) << "neither the final name nor a temporary file";
}

// A move into place that the file system refuses: the notice gives the move's own reason.
TEST_F(SingleFileSave, AMoveIntoPlaceThatIsRefusedNamesItsReason)
{
    KeepAll();
    request.destinationFolder = (dir / "out").string();
    // Put in place by a rename where the file system has no unnamed files, by a link elsewhere.
    const RenameNoReplaceCall old = SetRenameNoReplaceCall([](const char*, const char*) {
        errno = EACCES;
        return -1;
    });
    const LinkUnnamedCall oldLink = SetLinkUnnamedCall([](int, const char*) {
        errno = EACCES;
        return -1;
    });
    const SaveOutcome outcome = Save();
    SetRenameNoReplaceCall(old);
    SetLinkUnnamedCall(oldLink);

    EXPECT_FALSE(outcome.saved);
    // The notice ends with the text of the move's own error and asks for another folder.
    EXPECT_EQ(Notice(), "The repaired file could not be saved in " + (dir / "out").string() + ":\n" +
                            std::strerror(EACCES) + "\n\nPlease select another destination folder.");
    EXPECT_TRUE(Names(dir / "out").empty()) << "no temporary file is left behind";
}

// No package was kept, so the save fails with its own notice and leaves the destination empty.
TEST_F(SingleFileSave, ARunThatProducedNothingIsSaidSo)
{
    request.destinationFolder = (dir / "out").string();
    const SaveOutcome outcome = Save();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(Notice(), "There is nothing to save: the recovery did not produce a repaired file.");
    EXPECT_TRUE(Names(dir / "out").empty());
}

// Only the last extension is dropped, ".PPTX" becomes ".pptx", a name with no extension still gets
// ".pptx", and a name that is only ".pptx" keeps it all as its stem. Attempt 1 carries no number.
TEST(RepairedFileName, ComesFromTheDamagedFilesName)
{
    EXPECT_EQ(RepairedFileName("Q3.pptx", 1), "Q3_repaired.pptx");
    EXPECT_EQ(RepairedFileName("Q3.pptx", 2), "Q3_repaired (2).pptx");
    EXPECT_EQ(RepairedFileName("old.deck.PPTX", 1), "old.deck_repaired.pptx");
    EXPECT_EQ(RepairedFileName("noextension", 1), "noextension_repaired.pptx");
    EXPECT_EQ(RepairedFileName(".pptx", 1), ".pptx_repaired.pptx");
}

// Joins times copies of text; a count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// A file name holds at most 255 bytes: a longer name loses whole characters at the end of the
// damaged file's name, never its suffix, extension or number.
TEST(RepairedFileName, ALongNameIsShortenedAtACharacterToFit)
{
    // "_repaired.pptx" is 14 bytes, which leaves 241 for the stem. Taking the second case, 242 a's
    // are cut to 241. With " (2)" the stem gets 237 bytes, and with " (10000)" 233. 83 han are 249
    // bytes and must drop to 80 han (240 bytes), since 81 would be 243. 240 a's plus é make 242
    // bytes, so é goes whole. 237 a's plus the emoji make exactly 241 bytes, so the emoji stays.
    const std::string han = "\xe6\xbc\x94";         // three bytes
    const std::string accented = "\xc3\xa9";          // two bytes
    const std::string emoji = "\xf0\x9f\x93\x8a";  // four bytes
    struct Case {
        std::string damaged;
        int attempt;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::string(241, 'a') + ".pptx", 1, std::string(241, 'a') + "_repaired.pptx"},
        {std::string(242, 'a') + ".pptx", 1, std::string(241, 'a') + "_repaired.pptx"},
        {std::string(255, 'a'), 1, std::string(241, 'a') + "_repaired.pptx"},
        {std::string(250, 'a') + ".pptx", 2, std::string(237, 'a') + "_repaired (2).pptx"},
        {std::string(250, 'a') + ".pptx", 10000, std::string(233, 'a') + "_repaired (10000).pptx"},
        {Repeated(han, 83) + ".pptx", 1, Repeated(han, 80) + "_repaired.pptx"},
        {Repeated(han, 83) + ".pptx", 2, Repeated(han, 79) + "_repaired (2).pptx"},
        {std::string(240, 'a') + accented + ".pptx", 1, std::string(240, 'a') + "_repaired.pptx"},
        {std::string(238, 'a') + emoji + ".pptx", 1, std::string(238, 'a') + "_repaired.pptx"},
        {std::string(237, 'a') + emoji + ".pptx", 1, std::string(237, 'a') + emoji + "_repaired.pptx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged + " attempt " + std::to_string(c.attempt));
        const std::string name = RepairedFileName(c.damaged, c.attempt);
        EXPECT_EQ(name, c.expected);
        // Every name must fit the 255-byte limit.
        EXPECT_LE(name.size(), 255u);
    }
}

// 83 Chinese characters are 249 bytes: "_repaired.pptx" would take the name past 255 bytes. The
// first name that fits is taken, so the numbered one, and the images' folder, must fit too.
TEST_F(SingleFileSave, ADeckWithALongNameIsSavedUnderShortenedNamesThatFit)
{
    // The images folder takes the package's number, giving "_repaired (2) images", a 20-byte
    // suffix. That leaves 235 bytes, so 78 han (234 bytes) fit, one fewer than in the package's
    // name.
    KeepAll();
    const std::string han = "\xe6\xbc\x94";
    const fs::path damaged = dir / "decks" / (Repeated(han, 83) + ".pptx");
    WriteFileBytes(damaged, "damaged bytes");
    // Taking the first name that fits forces the numbered attempt.
    const std::string taken = Repeated(han, 80) + "_repaired.pptx";
    WriteFileBytes(dir / "out" / taken, "the user's own file");
    request.destinationFolder = (dir / "out").string();
    request.saveImages = true;

    answers.boxes.clear();
    const SaveOutcome outcome = SaveSingleFile(request, damaged.string(), results);
    // Notice is read even on success, which also checks that exactly one box was shown.
    EXPECT_TRUE(outcome.saved) << Notice();
    const std::string package = Repeated(han, 79) + "_repaired (2).pptx";
    const std::string images = Repeated(han, 78) + "_repaired (2) images";
    EXPECT_EQ(fs::path(outcome.package), dir / "out" / package);
    EXPECT_EQ(fs::path(outcome.imagesFolder), dir / "out" / images);
    EXPECT_EQ(outcome.imagesSaved, 3);
    EXPECT_EQ(ReadFileBytes(outcome.package), "repaired package");
    EXPECT_EQ(ReadFileBytes(dir / "out" / taken), "the user's own file");
    // Exactly the user's file, the new package and the images folder; no temporary file remains.
    EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{taken, package, images}));
    EXPECT_EQ(ReadFileBytes(damaged), "damaged bytes");
}

// TMPDIR points at dir, so the results folder is made inside it. lstat checks the folder itself,
// not something a link points to.
TEST(RecoveryResultsLifetime, TheFolderGoesWithItsOwnerOrAtTheProgramsEnd)
{
    TempDir dir;
    TemporaryFolderSwitch tmpdir(dir.path());
    WriteFileBytes(dir / "Rep_file.pptx", "package");
    std::string folder;
    {
        RecoveryResults results;
        ASSERT_TRUE(results.KeepPackage((dir / "Rep_file.pptx").string()));
        folder = results.Folder();
        EXPECT_TRUE(fs::exists(fs::path(folder) / "Rep_file.pptx"));
        EXPECT_FALSE(fs::exists(dir / "Rep_file.pptx")) << "moved, not copied";
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700);
    }
    EXPECT_FALSE(fs::exists(folder));

    // An owner that is never deleted: the folder still goes when the program ends.
    const fs::path report = dir / "folder";
    // The block runs in a child process. std::exit does not run the leaked object's destructor,
    // and the child's memory is not shared, so the folder path comes back through a file.
    EXPECT_EXIT(
        {
            WriteFileBytes(dir / "Rep_file.pptx", "package");
            auto* leaked = new RecoveryResults;
            leaked->KeepPackage((dir / "Rep_file.pptx").string());
            WriteFileBytes(report, leaked->Folder());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string leakedFolder = ReadFileBytes(report);
    ASSERT_FALSE(leakedFolder.empty());
    // The folder is gone even though its owner was never deleted.
    EXPECT_FALSE(fs::exists(leakedFolder));
}

TEST(RecoveryResultsLifetime, AKilledProgramsFolderGoesAtTheNextStartALiveOnesStays)
{
    TempDir dir;
    TemporaryFolderSwitch tmpdir(dir.path());
    for (const char* name : {"live.pptx", "killed.pptx", "sibling.pptx", "next.pptx"})
        WriteFileBytes(dir / name, name);
    // Each holder is a child process that owns one results folder. One is killed to leave a folder
    // behind with no owner.
    ResultsHolder live(dir / "live.pptx");
    ResultsHolder killed(dir / "killed.pptx");
    ASSERT_FALSE(live.Folder().empty());
    ASSERT_FALSE(killed.Folder().empty());
    killed.Kill();
    EXPECT_EQ(ReadFileBytes(fs::path(killed.Folder()) / "killed.pptx"), "killed.pptx") << "a killed program cannot clean up";

    // Lists the entries in dir whose names start with the results-folder prefix.
    const auto resultsFolders = [&] {
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("deckmender-results-", 0) == 0)
                folders.insert(entry.path().string());
        return folders;
    };
    {
        // A second results object of this same process is an owner as much as another process.
        RecoveryResults sibling;
        ASSERT_TRUE(sibling.KeepPackage((dir / "sibling.pptx").string()));
        RecoveryResults next;
        ASSERT_TRUE(next.KeepPackage((dir / "next.pptx").string()));
        // By the time sibling and next have kept their packages, the killed owner's folder is
        // gone. symlink_status makes even a dangling link count as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(killed.Folder())));
        EXPECT_EQ(ReadFileBytes(fs::path(live.Folder()) / "live.pptx"), "live.pptx");
        EXPECT_EQ(ReadFileBytes(sibling.Package()), "sibling.pptx");
        EXPECT_EQ(ReadFileBytes(next.Package()), "next.pptx");
        // The live child's folder and this process's own two folders all stay.
        EXPECT_EQ(resultsFolders(), (std::set<std::string>{live.Folder(), sibling.Folder(), next.Folder()}));
    }

    // The released child runs its results destructor and exits with 0, which the check below
    // requires.
    const int status = live.Release();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // With sibling and next out of scope, the killed folder removed and the live child released,
    // no results folder is left.
    EXPECT_TRUE(resultsFolders().empty());
}

}  // namespace
