// Owned folders: made private and locked, and the removal of abandoned ones takes only unlocked
// folders of its own name and this user, without following a link anywhere.
#include "platform/owned_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "deckmender-test-";

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(OwnedFolder, IsPrivateAndStaysWhileItsLockIsHeld)
{
    TempDir root;
    int lockFd = -1;
    const std::string folder = MakeOwnedFolder(root.slash(), kPrefix, &lockFd);
    ASSERT_FALSE(folder.empty());
    ASSERT_GE(lockFd, 0);
    const std::string name = fs::path(folder).filename().string();
    EXPECT_EQ(fs::path(folder).parent_path(), root.path());
    EXPECT_EQ(name.rfind(kPrefix, 0), 0u);
    EXPECT_EQ(name.size(), sizeof kPrefix - 1 + 6);
    EXPECT_EQ(Names(root.path()), std::set<std::string>{name}) << "no folder left under its setting-up name";
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700);

    // The lock is held through another descriptor of this same process: still an owner.
    WriteFileBytes(fs::path(folder) / "Rep_file.pptx", "package");
    RemoveAbandonedFolders(root.slash(), kPrefix);
    EXPECT_EQ(ReadFileBytes(fs::path(folder) / "Rep_file.pptx"), "package");

    ::close(lockFd);
    RemoveAbandonedFolders(root.slash(), kPrefix);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(OwnedFolder, RemovalTakesOnlyAbandonedFoldersOfItsNameAndFollowsNoLink)
{
    TempDir root, outside;
    fs::create_directory(outside / "folder");
    WriteFileBytes(outside / "folder" / "keep.txt", "theirs");
    WriteFileBytes(outside / "file.txt", "theirs too");

    // An abandoned folder of ours whose content links out of it.
    const fs::path abandoned = root / (std::string(kPrefix) + "Ab12cD");
    fs::create_directories(abandoned / "sub");
    WriteFileBytes(abandoned / "sub" / "image1.png", "picture");
    fs::create_directory_symlink(outside / "folder", abandoned / "folderlink");
    fs::create_symlink(outside / "file.txt", abandoned / "sub" / "filelink");

    struct Kept {
        std::string name;
        enum { Folder, File, LinkToFolder } kind;
    };
    std::vector<Kept> kept = {
        {std::string(kPrefix) + "Link12", Kept::LinkToFolder},  // a link named like ours
        {std::string(kPrefix) + "File12", Kept::File},          // a file named like ours
        {std::string(kPrefix) + "short", Kept::Folder},         // too few random characters
        {std::string(kPrefix) + "toolong", Kept::Folder},       // too many
        {std::string(kPrefix) + "a.b-c1", Kept::Folder},        // not letters or digits
        {"deckmender-other-Ab12cD", Kept::Folder},              // another kind of owned folder
        {"deckmender-starting-Ab12cD", Kept::Folder},           // one being set up
        {"Ab12cD", Kept::Folder},
    };
    for (const Kept& entry : kept) {
        const fs::path path = root / entry.name;
        if (entry.kind == Kept::Folder) {
            fs::create_directory(path);
            WriteFileBytes(path / "data", "kept");
        } else if (entry.kind == Kept::File) {
            WriteFileBytes(path, "kept");
        } else {
            fs::create_directory_symlink(outside / "folder", path);
        }
    }
    // Another user's folder of our name (only root can give one away).
    const std::string foreign = std::string(kPrefix) + "Other1";
    if (::geteuid() == 0) {
        fs::create_directory(root / foreign);
        WriteFileBytes(root / foreign / "data", "kept");
        ASSERT_EQ(::chown((root / foreign).c_str(), 65534, 65534), 0);
        kept.push_back({foreign, Kept::Folder});
    }

    RemoveAbandonedFolders(root.slash(), kPrefix);

    EXPECT_FALSE(fs::exists(fs::symlink_status(abandoned)));
    EXPECT_EQ(ReadFileBytes(outside / "folder" / "keep.txt"), "theirs");
    EXPECT_EQ(ReadFileBytes(outside / "file.txt"), "theirs too");
    std::set<std::string> expected;
    for (const Kept& entry : kept) {
        SCOPED_TRACE(entry.name);
        expected.insert(entry.name);
        const fs::path path = root / entry.name;
        switch (entry.kind) {
        case Kept::Folder:
            EXPECT_EQ(ReadFileBytes(path / "data"), "kept");
            break;
        case Kept::File:
            EXPECT_EQ(ReadFileBytes(path), "kept");
            break;
        case Kept::LinkToFolder:
            EXPECT_TRUE(fs::is_symlink(path));
            break;
        }
    }
    EXPECT_EQ(Names(root.path()), expected);
    EXPECT_EQ(Names(outside / "folder"), std::set<std::string>{"keep.txt"});
}
