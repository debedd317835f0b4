// The file-system stand-ins: existence, deletion rules and the temporary folder.
#include "platform/file.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

// A file whose mode lacks write permission is refused even though its folder is writable. A link
// is removed as a name, and its target keeps its bytes.
TEST(FileSystem, DeleteFileKeepsReadOnlyFilesAndNeverFollowsLinks)
{
    TempDir dir;
    WriteFileBytes(dir / "target", "keep");
    WriteFileBytes(dir / "readonly", "x");
    fs::permissions(dir / "readonly", fs::perms::owner_read, fs::perm_options::replace);
    fs::create_symlink(dir / "target", dir / "link");

    EXPECT_FALSE(DeleteFile((dir / "readonly").string()));
    EXPECT_TRUE(PathExists((dir / "readonly").string()));
    EXPECT_TRUE(DeleteFile((dir / "link").string()));
    EXPECT_EQ(ReadFileBytes(dir / "target"), "keep");
    // A folder is not deleted by DeleteFile.
    EXPECT_FALSE(DeleteFile(dir.path().string()));
}

TEST(FileSystem, ListFolderReportsLinksAsLinksNotFolders)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    std::vector<FindEntry> entries;
    // Only the two created names come back, so "." and ".." are left out.
    ASSERT_TRUE(ListFolder(dir.path().string(), entries));
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        if (e.name == "sub") {
            EXPECT_TRUE(e.isFolder);
        } else {
            EXPECT_EQ(e.name, "sublink");
            EXPECT_FALSE(e.isFolder);
            EXPECT_TRUE(e.isSymlink);
        }
    }
    // A link passed as the folder itself is refused rather than listed through.
    EXPECT_FALSE(ListFolder((dir / "sublink").string(), entries));
}

TEST(FileSystem, MoveFileRefusesAnExistingDestination)
{
    TempDir dir;
    WriteFileBytes(dir / "a", "a");
    WriteFileBytes(dir / "b", "b");
    // The existing destination is refused, and its content stays "b".
    EXPECT_FALSE(MoveFile((dir / "a").string(), (dir / "b").string()));
    EXPECT_EQ(ReadFileBytes(dir / "b"), "b");
    EXPECT_TRUE(MoveFile((dir / "a").string(), (dir / "c").string()));
    EXPECT_EQ(ReadFileBytes(dir / "c"), "a");
}

namespace {

int g_refusal = 0;  // the errno the stand-in for renameat2 answers with
int RefuseNoReplace(const char*, const char*)
{
    errno = g_refusal;
    return -1;
}

}  // namespace

TEST(FileSystem, MoveFileFallsBackToAPlainRenameWhereTheNoReplaceFlagIsRefused)
{
    // SetRenameNoReplaceCall returns the hook it replaces, and that hook is put back at the end of
    // the test.
    const RenameNoReplaceCall previous = SetRenameNoReplaceCall(&RefuseNoReplace);
    struct Case {
        int refusal;
        bool moves;  // only a refused flag or call may fall back; other errors stand
    } cases[] = {{EINVAL, true}, {ENOSYS, true}, {EACCES, false}, {EXDEV, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        g_refusal = c.refusal;
        TempDir dir;
        WriteFileBytes(dir / "a", "a");
        fs::create_directory(dir / "folder");
        WriteFileBytes(dir / "folder" / "part.xml", "part");
        WriteFileBytes(dir / "b", "b");
        // Even in the cases that fall back, an existing destination is still refused, so the
        // fallback must keep the no-replace rule itself.
        EXPECT_FALSE(MoveFile((dir / "a").string(), (dir / "b").string()));
        EXPECT_EQ(ReadFileBytes(dir / "b"), "b");
        EXPECT_EQ(MoveFile((dir / "a").string(), (dir / "c").string()), c.moves);
        // Folders move through the same fallback as files.
        EXPECT_EQ(MoveFile((dir / "folder").string(), (dir / "moved").string()), c.moves);
        EXPECT_EQ(fs::exists(dir / "c"), c.moves);
        EXPECT_EQ(fs::exists(dir / "a"), !c.moves);
        EXPECT_EQ(fs::exists(dir / "moved" / "part.xml"), c.moves);
    }
    SetRenameNoReplaceCall(previous);
}

// Where the no-replace flag is refused, a name that another program takes meanwhile is never
// replaced, and a file moves whole: one name, at the destination only.
int g_intruderFd = -1;
std::string g_intruder;
// Stands in for the refused flag while another program creates the destination first; O_EXCL makes
// that creation fail if the name is already taken.
int RefuseAndLetAnotherProgramTakeTheName(const char*, const char*)
{
    g_intruderFd = ::open(g_intruder.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    errno = EINVAL;
    return -1;
}

TEST(FileSystem, WithoutTheNoReplaceFlagANameTakenMeanwhileIsKeptAndAFileMovesWhole)
{
    TempDir dir;
    WriteFileBytes(dir / "a", "a");
    const RenameNoReplaceCall previous = SetRenameNoReplaceCall(&RefuseAndLetAnotherProgramTakeTheName);
    // The hook reads g_intruder at call time, so setting it after installing the hook but before
    // MoveFile is enough.
    g_intruder = (dir / "c").string();
    // The intruder's file exists before MoveFile tests the name again: refused, both kept.
    EXPECT_FALSE(MoveFile((dir / "a").string(), g_intruder));
    ::close(g_intruderFd);
    EXPECT_EQ(ReadFileBytes(dir / "a"), "a");
    // Empty content means the name still holds the intruder's file, not the moved "a".
    EXPECT_EQ(ReadFileBytes(dir / "c"), "");
    // With the name free, the file moves whole and its old name is gone.
    g_intruder = (dir / "intruder-elsewhere").string();
    EXPECT_TRUE(MoveFile((dir / "a").string(), (dir / "d").string()));
    ::close(g_intruderFd);
    SetRenameNoReplaceCall(previous);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(ReadFileBytes(dir / "d"), "a");
    // A count of 1 means the fallback left no second name for the moved file.
    EXPECT_EQ(fs::hard_link_count(dir / "d"), 1u);
}

TEST(FileSystem, TempPathIsAPrivateFolderOfTheUser)
{
    TempDir dir;
    const std::string own = dir.path().string();
    setenv("TMPDIR", own.c_str(), 1);
    // A TMPDIR that names a real folder is returned with one trailing slash added.
    EXPECT_EQ(GetTempPath(), own + "/");

    // A TMPDIR that is a link is not trusted: the private folder under /tmp is used.
    fs::create_directory_symlink(dir.path(), dir / "link");
    setenv("TMPDIR", (dir / "link").c_str(), 1);
    const std::string fallback = GetTempPath();
    // TMPDIR is cleared before the ASSERT lines below, so an early return does not leave it
    // pointing into the removed test folder.
    unsetenv("TMPDIR");
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.back(), '/');
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The fallback folder has no group or other permission bits and belongs to the effective user.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(File, OpenFailsForFoldersFifosAndMissingFilesAndWriteReadRoundTrips)
{
    TempDir dir;
    File file;
    EXPECT_FALSE(file.Open(dir.path().string(), File::modeRead));
    EXPECT_FALSE(file.Open((dir / "missing").string(), File::modeRead));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(file.Open((dir / "fifo").string(), File::modeRead));  // and does not hang
    ASSERT_TRUE(file.Open((dir / "f").string(), File::modeCreate | File::modeReadWrite));
    file.Write("hello", 5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Seek(1, File::begin);
    char buf[8] = {};
    // After Seek(1) in the 5-byte file, asking for 8 bytes yields only the 4 that remain.
    EXPECT_EQ(file.Read(buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "ello");
    // A seek to a negative absolute offset throws FileException rather than returning a status.
    EXPECT_THROW(file.Seek(-10, File::begin), FileException);
}
