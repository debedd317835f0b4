// Exclusive creation in a shared folder: a planted link or file makes the creation fail and
// its target stays untouched; temporary files go away unless they were put in place.
#include "platform/exclusive_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::size_t EntryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

// Each name is tried with a fresh object, and every refusal must come back as EEXIST. The dangling
// link is the sharp case: if creation followed it, the refusal would not happen and a file would
// appear at its target outside the folder.
TEST(ExclusiveFile, CreateRefusesWhatStandsAtThePathLinksIncluded)
{
    TempDir dir, victim;
    WriteFileBytes(victim / "target", "keep");
    fs::create_symlink(victim / "target", dir / "link");
    fs::create_symlink(victim / "not-there", dir / "dangling");
    WriteFileBytes(dir / "file", "old");

    for (const char* name : {"link", "dangling", "file"}) {
        ExclusiveFile file;
        EXPECT_FALSE(file.Create((dir / name).string())) << name;
        EXPECT_EQ(file.Error(), EEXIST) << name;
    }
    EXPECT_EQ(ReadFileBytes(victim / "target"), "keep");
    // symlink_status checks the name itself without following anything, so this proves no file was
    // made where the dangling link points.
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim / "not-there")));
    EXPECT_EQ(ReadFileBytes(dir / "file"), "old");

    {
        ExclusiveFile file;
        ASSERT_TRUE(file.Create((dir / "new").string()));
        ASSERT_TRUE(file.Write("bytes", 5));
        ASSERT_TRUE(file.Finish());
    }
    // Finish keeps the file in place after the object is destroyed, unlike the unfinished
    // temporary file in the later test.
    EXPECT_EQ(ReadFileBytes(dir / "new"), "bytes") << "a finished file stays";
}

TEST(ExclusiveFile, ATemporaryFileIsLinkedIntoPlaceAndNeverReplacesWhatStandsThere)
{
    TempDir dir, victim;
    WriteFileBytes(victim / "target", "keep");
    fs::create_symlink(victim / "target", dir / "link.pptx");
    fs::create_symlink(victim / "not-there", dir / "dangling.pptx");
    WriteFileBytes(dir / "old.pptx", "old");
    // 3 << 20 is 3 MiB of 'p', so CopyFrom has to move a sizable file rather than a few bytes.
    WriteFileBytes(dir / "source", std::string(3 << 20, 'p'));

    ExclusiveFile file;
    ASSERT_TRUE(file.CreateTemporaryBeside((dir / "out.pptx").string(), 0644));
    ASSERT_TRUE(file.CopyFrom((dir / "source").string()));
    // Each LinkTo onto a taken name fails with EEXIST but leaves the temporary file usable, which
    // the later LinkTo onto a free name relies on.
    for (const char* taken : {"link.pptx", "dangling.pptx", "old.pptx"}) {
        EXPECT_FALSE(file.LinkTo((dir / taken).string())) << taken;
        EXPECT_EQ(file.Error(), EEXIST) << taken;
    }
    EXPECT_EQ(ReadFileBytes(victim / "target"), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(victim / "not-there")));
    EXPECT_EQ(ReadFileBytes(dir / "old.pptx"), "old");
    // The planted link is still a link, not a regular file swapped in over it.
    EXPECT_TRUE(fs::is_symlink(dir / "link.pptx"));

    ASSERT_TRUE(file.LinkTo((dir / "out.pptx").string())) << "the file is still there for a free name";
    EXPECT_EQ(ReadFileBytes(dir / "out.pptx"), std::string(3 << 20, 'p'));
    // Five entries: link.pptx, dangling.pptx, old.pptx, source and out.pptx, so no temporary name
    // is left over from the copy or the failed links.
    EXPECT_EQ(EntryCount(dir.path()), 5u) << "nothing but the links, the old file, the source and the output";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.pptx").c_str(), &st), 0);
    // The test only checks the owner's read and write bits of the 0644 request, because the
    // process umask may clear the others.
    EXPECT_EQ(st.st_mode & 0600, 0600u);
}

TEST(ExclusiveFile, ATemporaryFileHasNoNameWhereTheFileSystemAllowsIt)
{
    TempDir dir;
    // This probe mirrors the unnamed-file path; where the file system refuses O_TMPFILE, the test
    // is skipped instead of failing.
    const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files";
    ::close(probe);
    ExclusiveFile file;
    ASSERT_TRUE(file.CreateTemporaryBeside((dir / "out.pptx").string()));
    ASSERT_TRUE(file.Write("bytes", 5));
    // An empty Path means the open file has no name in the folder yet.
    EXPECT_EQ(file.Path(), "");
    EXPECT_EQ(EntryCount(dir.path()), 0u) << "a program killed now leaves nothing behind";
    ASSERT_TRUE(file.LinkTo((dir / "out.pptx").string()));
    EXPECT_EQ(ReadFileBytes(dir / "out.pptx"), "bytes");
}

TEST(ExclusiveFile, AnUnfinishedTemporaryFileIsRemoved)
{
    TempDir dir;
    {
        ExclusiveFile file;
        ASSERT_TRUE(file.CreateTemporaryBeside((dir / "out.pptx").string()));
        ASSERT_TRUE(file.Write("half", 4));
    }
    EXPECT_EQ(EntryCount(dir.path()), 0u);

    ExclusiveFile missing;
    // A missing parent folder fails at once and reports ENOENT.
    EXPECT_FALSE(missing.CreateTemporaryBeside((dir / "no-such-folder" / "out.pptx").string()));
    EXPECT_EQ(missing.Error(), ENOENT);
}

TEST(ExclusiveFile, AFullDiskFailsTheWriteAndLeavesNothing)
{
    TempDir dir;
    WriteFileBytes(dir / "source", std::string(256 << 10, 's'));
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the size limit returns EFBIG instead of killing the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The limit is 64 KiB (64 << 10) against a 256 KiB source, so the copy must run over it
    // partway through.
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool copied = true;
    int error = 0;
    {
        ExclusiveFile file;
        ASSERT_TRUE(file.CreateTemporaryBeside((dir / "out.pptx").string()));
        copied = file.CopyFrom((dir / "source").string());
        error = file.Error();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(error, EFBIG);
    // The partly written temporary file is gone once the object is destroyed.
    EXPECT_EQ(EntryCount(dir.path()), 1u) << "only the source is left";
}
