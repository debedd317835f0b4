// The package archive writer: what goes into the archive, under which names, and how the
// progress bar and the running flag drive the two passes.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/package/recording_progress.h"
#include "tests/package/zip_reader.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test archives the folder "tree" inside a fresh TempDir and writes the archive beside it,
// outside the tree, so the archive is never one of the files being packed.
class ArchiveWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = AfxGetApp();
        // The app from AfxGetApp is shared by every test, and the writer's walks stop once
        // m_bRunning is 0 (see the stop test below), so each test starts with it set and TearDown
        // clears it again.
        app->m_bRunning = 1;
        fs::create_directory(dir / "tree");
    }
    void TearDown() override { app->m_bRunning = 0; }

    std::string Tree() const { return (dir / "tree").string(); }
    std::string Archive() const { return (dir / "Rep_file.pptx").string(); }
    // Writes bytes to a path relative to the tree, making its parent folders first: "sub/one.xml"
    // makes tree/sub.
    void Put(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((dir / "tree" / relative).parent_path());
        WriteFileBytes(dir / "tree" / relative, bytes);
    }
    // Keys the read entries by name; operator[] on an absent name gives a default ReadEntry, so a
    // missing entry fails as a content mismatch rather than a crash.
    static std::map<std::string, ReadEntry> ByName(const std::vector<ReadEntry>& entries)
    {
        std::map<std::string, ReadEntry> map;
        for (const auto& e : entries)
            map[e.name] = e;
        return map;
    }

    TempDir dir;
    CTarnSlidemendDlgProjApp* app = nullptr;
};

TEST_F(ArchiveWriterTest, WritesEveryFileUnderItsRelativeNameAndDrivesTheBar)
{
    Put("[Content_Types].xml", std::string(3000, 'c'));
    Put("a.xml", "<a/>");
    Put("picture.png", std::string(5000, '\x89'));
    Put("sub/one.xml", "<one/>");
    Put("sub/two.bin", std::string(100000, 'x'));
    // Folders alone, even nested ones, add nothing: the count stays at the five files and no entry
    // ends in "/".
    fs::create_directories(dir / "tree" / "empty" / "deeper");

    RecordingProgress bar;
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &bar), 1);

    // The first "pos 0" comes from the counting pass, which as a later test shows moves the bar to
    // 0 and does nothing else; then comes the range 0 to the count, then "pos 0" again and one
    // step per file added, 1 to 5.
    std::vector<std::string> expected = {"pos 0", "range 0 5", "pos 0", "pos 1", "pos 2", "pos 3", "pos 4", "pos 5"};
    EXPECT_EQ(bar.calls, expected);
    // m_nFileCounter ends at the number of files added; m_bAddToArchive reads 1 after the adding
    // pass, while a count alone leaves it 0.
    EXPECT_EQ(app->m_nFileCounter, 5);
    EXPECT_EQ(app->m_bAddToArchive, 1);

    auto entries = ReadZip(Archive());
    ASSERT_EQ(entries.size(), 5u);
    auto byName = ByName(entries);
    EXPECT_EQ(byName["[Content_Types].xml"].content, std::string(3000, 'c'));
    EXPECT_EQ(byName["a.xml"].content, "<a/>");
    EXPECT_EQ(byName["sub/one.xml"].content, "<one/>");
    EXPECT_EQ(byName["sub/two.bin"].content, std::string(100000, 'x'));
    // Already-compressed formats are stored, everything else deflated.
    EXPECT_EQ(byName["picture.png"].method, 0);
    // ZIP method 0 is stored and 8 is Deflate; a .bin of 100,000 bytes is deflated just like the
    // xml.
    EXPECT_EQ(byName["sub/two.bin"].method, 8);
    EXPECT_EQ(byName["a.xml"].method, 8);
    // Files of one folder stay together: the walk adds a folder's files where it meets it.
    auto pos = [&](const std::string& n) {
        return std::find_if(entries.begin(), entries.end(), [&](const ReadEntry& e) { return e.name == n; }) -
               entries.begin();
    };
    // pos gives an entry's index in archive order, so the two files of "sub" must be neighbours.
    EXPECT_EQ(std::abs(pos("sub/one.xml") - pos("sub/two.bin")), 1);
    for (const auto& e : entries) {
        EXPECT_NE(e.name.back(), '/') << "no folder entries";
        EXPECT_NE(e.dosDate, 0u) << "entries carry the file's time";
    }

    // A standard tool agrees that the archive is sound.
    std::string command = "unzip -tqq '" + Archive() + "' >/dev/null 2>&1";
    // unzip -tqq tests every entry quietly, and system gives 0 only when it exits with 0.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ArchiveWriterTest, EntriesFollowNameOrderWithTheContentTypesFirst)
{
    // The root of a rebuilt tree, made in an order of its own.
    const std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                            "docProps/core.xml", "ppt/media/image10.png", "ppt/media/image2.png",
                                            "ppt/presentation.xml", "ppt/slides/_rels/slide1.xml.rels",
                                            "ppt/slides/slide1.xml", "ppt/slides/slide10.xml", "ppt/slides/slide2.xml"};
    // Created in reverse, so the expected list cannot come from creation order; it is plain byte
    // order, with '[' (5B) before '_' (5F) before lower case, and "image10" before "image2".
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        Put(*it, *it);
    // A second write over the first archive must give the same order again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), nullptr), 1);
        std::vector<std::string> got;
        for (const auto& e : ReadZip(Archive()))
            got.push_back(e.name);
        EXPECT_EQ(got, names);
    }
}

TEST_F(ArchiveWriterTest, TwoWritesOfOneTreeGiveTheSameRangeAndReplaceTheArchive)
{
    Put("a.xml", "<a/>");
    Put("sub/b.xml", "<b/>");
    // A file that is not a ZIP already stands at the archive path; the write must replace it,
    // leaving exactly the tree's two entries.
    WriteFileBytes(Archive(), std::string(100000, 'z'));
    RecordingProgress first, second;
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &first), 1);
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &second), 1);
    // Both writes count the same two files, so their bar calls match call for call.
    EXPECT_EQ(first.calls, second.calls);
    EXPECT_EQ(ReadZip(Archive()).size(), 2u);
}

TEST_F(ArchiveWriterTest, EmptyAndMissingFolders)
{
    fs::create_directories(dir / "tree" / "only" / "folders");
    RecordingProgress bar;
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &bar), 1);
    // With no files the range is 0 to 0 and no step follows.
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"pos 0", "range 0 0", "pos 0"}));
    // Only the end record (minizip's own reader refuses an archive without entries).
    EXPECT_EQ(ReadFileBytes(Archive()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));

    RecordingProgress missing;
    const std::string nowhere = (dir / "nowhere.pptx").string();
    // A missing tree is a failure: 0 and no archive file, though the bar still gets the same three
    // calls as an empty tree.
    EXPECT_EQ(app->WritePackageArchive(nowhere, (dir / "absent").string(), &missing), 0);
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(missing.calls, (std::vector<std::string>{"pos 0", "range 0 0", "pos 0"}));
}

TEST_F(ArchiveWriterTest, CountingPassAddsNothingAndAFailedCreateIsNoSuccess)
{
    Put("a.xml", "<a/>");
    Put("x/y/z.xml", "<z/>");
    RecordingProgress bar;
    // Counting finds files at any depth, here one at the top and one inside two folders, and moves
    // the bar to 0 only.
    EXPECT_EQ(app->CountPackageFiles(Tree(), &bar), 2);
    EXPECT_EQ(app->m_bAddToArchive, 0);
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"pos 0"}));

    const std::string unreachable = (dir / "no-such-folder" / "Rep_file.pptx").string();
    // The archive's folder does not exist, so the archive cannot be created; that is reported as 0
    // and leaves no file.
    EXPECT_EQ(app->WritePackageArchive(unreachable, Tree(), nullptr), 0);
    EXPECT_FALSE(fs::exists(unreachable));
}

TEST_F(ArchiveWriterTest, AStopClosesAnArchiveWithTheEntriesAddedSoFar)
{
    // At the top of the tree and two folders down: every walk tests the flag.
    for (const char* folder : {"", "sub/deeper/"}) {
        // Each round starts from an empty tree, and the flag is set again because the round before
        // cleared it.
        fs::remove_all(dir / "tree");
        for (int i = 0; i < 6; ++i)
            Put(folder + std::string("f") + std::to_string(i) + ".xml", "<f" + std::to_string(i) + "/>");
        app->m_bRunning = 1;
        RecordingProgress bar;
        // Trace with six files: pos 0 from the count, range 0 6, pos 0, then pos 1 and pos 2 as
        // two files go in; at 2 the flag drops, so no third file is added, and the archive closes
        // with two entries and a return of 1.
        bar.onSetPos = [&](int position) {
            if (position == 2)
                app->m_bRunning = 0;
        };
        ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &bar), 1) << folder;
        EXPECT_EQ(ReadZip(Archive()).size(), 2u) << folder;
        EXPECT_EQ(bar.calls.back(), "pos 2") << folder;
    }
}

TEST_F(ArchiveWriterTest, UnreadableFilesAreLeftOutButCounted)
{
    // Root is not held back by permission bits, so the unreadable file could not be made.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Put("a.xml", "<a/>");
    Put("secret.xml", "<s/>");
    // With no permissions the file cannot be opened: it is left out of the archive, yet the bar
    // still reaches 2, so it was counted.
    fs::permissions(dir / "tree" / "secret.xml", fs::perms::none, fs::perm_options::replace);
    RecordingProgress bar;
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &bar), 1);
    EXPECT_EQ(bar.calls.back(), "pos 2");
    auto entries = ReadZip(Archive());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "a.xml");
}

TEST_F(ArchiveWriterTest, LinksAreNeitherAddedNorCountedNorFollowed)
{
    Put("a.xml", "<a/>");
    Put("sub/b.xml", "<b/>");
    TempDir outside;
    WriteFileBytes(outside / "secret.xml", "<secret/>");
    // Links to a file at two depths, a folder link out of the tree, and a folder link back to the
    // tree's root, which would loop if followed.
    fs::create_symlink(outside / "secret.xml", dir / "tree" / "link.xml");
    fs::create_symlink(outside / "secret.xml", dir / "tree" / "sub" / "link.xml");
    fs::create_directory_symlink(outside.path(), dir / "tree" / "elsewhere");
    fs::create_directory_symlink(dir / "tree", dir / "tree" / "sub" / "loop");
    RecordingProgress bar;
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), &bar), 1);
    // The range 0 2 shows the links are not counted either; the names are sorted because only the
    // set is checked here.
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"pos 0", "range 0 2", "pos 0", "pos 1", "pos 2"}));
    std::vector<std::string> names;
    for (const auto& e : ReadZip(Archive()))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "sub/b.xml"}));
}

TEST_F(ArchiveWriterTest, AnArchiveThatCannotBeWrittenWholeIsRemovedAndReportedAsFailed)
{
    // Room for the first entries only: the process may write no file beyond 64 KiB.
    Put("a.xml", "<a/>");
    // One megabyte of one byte deflates to little, but the 40 PNGs are stored (as the first test
    // expects) and make 40 × 4,096 = 163,840 bytes, well past the 65,536-byte limit.
    Put("big.bin", std::string(1 << 20, 'b'));
    for (int i = 0; i < 40; ++i)
        Put("noise" + std::to_string(i) + ".png", std::string(4096, static_cast<char>('a' + i % 26)));
    const std::string archive = Archive();
    const std::string tree = Tree();
    // EXPECT_EXIT runs the block in a child process, so the file-size limit and the ignored
    // SIGXFSZ stay out of the test process; ignoring the signal turns a write past the limit into
    // an error instead of ending the process. Exit code 0 means the writer returned 0 and removed
    // the partial archive.
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 64 * 1024;
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int result = AfxGetApp()->WritePackageArchive(archive, tree, nullptr);
            std::_Exit(result == 0 && !fs::exists(archive) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ArchiveWriterTest, NamesGoBackToTheirEightBitBytes)
{
    // The scanner widens each name byte to the character of the same value; the writer
    // turns it back, so a name survives a round trip byte for byte.
    Put("caf\xC3\xA9.xml", "<e/>");
    Put("\xE2\x82\xAC.xml", "<euro/>");  // U+20AC has no 8-bit form: left out
    // The write still succeeds with the euro name left out: one entry, and "é" (C3 A9 in UTF-8)
    // comes back as the single byte E9.
    ASSERT_EQ(app->WritePackageArchive(Archive(), Tree(), nullptr), 1);
    auto entries = ReadZip(Archive());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "caf\xE9.xml");
}

}  // namespace
