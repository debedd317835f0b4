// Tests of the work folder and the file operations on real folder trees: deletion that keeps
// read-only files and never follows a symbolic link, file names, and the retried move.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/file_operations.h"
#include "package/template_resource.h"
#include "package/workspace.h"
#include "platform/file_system.h"
#include "tests/package/private_temp_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Removes only the write bits for owner, group and others, leaving read bits. The deletion tests
// use such a file as something that must stay, and add owner_write back when they want the whole
// tree to go.
void MakeReadOnly(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Every path below a folder (links not followed), relative to it.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> out;
    // The default recursive_directory_iterator does not descend into links to folders, so a link
    // shows up as one entry and nothing behind it is listed.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        out.insert(fs::relative(it->path(), folder).generic_string());
    return out;
}

// Something outside the tree under test that links inside it point to.
struct Outside {
    // A separate temporary folder, so a deletion or move that followed a link out of the tree
    // under test would change these files.
    TempDir dir;
    Outside()
    {
        WriteFileBytes(dir / "file.txt", "outside file");
        fs::create_directory(dir / "folder");
        WriteFileBytes(dir / "folder" / "inner.txt", "outside folder");
    }
    // Both files must still hold their text. Any operation that went through a link and removed or
    // overwrote a target fails here.
    void ExpectUntouched() const
    {
        EXPECT_EQ(ReadFileBytes(dir / "file.txt"), "outside file");
        EXPECT_EQ(ReadFileBytes(dir / "folder" / "inner.txt"), "outside folder");
    }
};

// A tree with nested folders, a read-only file deep inside and links to the outside.
void PlantTree(const fs::path& root, const Outside& outside)
{
    // Five regular files in folders three levels deep. The three links below point to a file, to a
    // folder and to a target that is never created.
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "c" / "d" / "e");
    WriteFileBytes(root / "top.txt", "1");
    WriteFileBytes(root / "a" / "one.txt", "2");
    WriteFileBytes(root / "a" / "b" / "readonly.txt", "3");
    // The tests expect this file to keep its folders "a" and "a/b" when the tree is deleted.
    MakeReadOnly(root / "a" / "b" / "readonly.txt");
    WriteFileBytes(root / "a" / "b" / "other.txt", "4");
    WriteFileBytes(root / "c" / "d" / "e" / "deep.txt", "5");
    fs::create_symlink(outside.dir / "file.txt", root / "link-to-file");
    fs::create_directory_symlink(outside.dir / "folder", root / "c" / "link-to-folder");
    // "gone" does not exist, so this link dangles. Deletion must remove it as a link without
    // needing a target.
    fs::create_symlink(outside.dir / "gone", root / "c" / "d" / "dangling");
}

class WorkspaceTest : public PrivateTempFolder {
protected:
    // Every test in this fixture works on the one application object returned by AfxGetApp.
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
};

}  // namespace

TEST_F(WorkspaceTest, GetWorkDirMakesTheFolderOnceAndKeepsWhatIsInIt)
{
    // The returned path ends in '/', so callers append file names directly, as with workDir +
    // "Sample.pptx" below.
    const std::string expected = TempFolder() + "tmp45DF/";
    EXPECT_EQ(app.GetWorkDir(), expected);
    ASSERT_TRUE(fs::is_directory(expected));
    // Group and others must have no bits at all on the folder, so only its owner can reach it.
    EXPECT_EQ(fs::status(expected).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    WriteFileBytes(expected + "kept.txt", "kept");
    // A second call returns the same path and leaves the file written in between in place.
    EXPECT_EQ(app.GetWorkDir(), expected);
    EXPECT_EQ(ReadFileBytes(expected + "kept.txt"), "kept");
}

TEST_F(WorkspaceTest, DeleteWorkDirRemovesEverythingAndLeavesNoFolderBehind)
{
    const std::string workDir = app.GetWorkDir();
    Outside outside;
    PlantTree(fs::path(workDir) / "Sample pptx", outside);
    // Write permission is given back, so the read-only file can go too. Otherwise it would keep
    // its folders, and so the work folder, in place.
    fs::permissions(fs::path(workDir) / "Sample pptx" / "a" / "b" / "readonly.txt", fs::perms::owner_write,
                    fs::perm_options::add);
    WriteFileBytes(workDir + "Sample.pptx", "template");
    app.DeleteWorkDir();
    // symlink_status makes a leftover link at that name count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(TempFolder() + "tmp45DF")));
    outside.ExpectUntouched();

    // With nothing to delete the call must do nothing, and in particular must not create the
    // folder again.
    app.DeleteWorkDir();  // with no work folder there
    EXPECT_FALSE(fs::exists(fs::symlink_status(TempFolder() + "tmp45DF")));
}

// A "tmp45DF" that is not a folder of this user's own is neither used nor emptied: the work
// folder is then a private folder of its own beside it, the same one on every call.
TEST_F(WorkspaceTest, AFixedNameThatIsNotOurOwnFolderIsNeverUsedOrEmptied)
{
    // needsRoot marks a case that can only be planted by root. plant puts the obstacle at the
    // fixed name, and check confirms afterwards that it was left as planted.
    struct Case {
        const char* what;
        bool needsRoot;
        void (*plant)(const fs::path& fixed, const Outside& outside);
        void (*check)(const fs::path& fixed, const Outside& outside);
    };
    const Case cases[] = {
        {"a link to a folder", false,
         [](const fs::path& fixed, const Outside& o) { fs::create_directory_symlink(o.dir / "folder", fixed); },
         [](const fs::path& fixed, const Outside& o) {
             EXPECT_TRUE(fs::is_symlink(fixed));
             EXPECT_EQ(Listing(o.dir / "folder"), std::set<std::string>{"inner.txt"});
         }},
        {"a file", false, [](const fs::path& fixed, const Outside&) { WriteFileBytes(fixed, "mine"); },
         [](const fs::path& fixed, const Outside&) { EXPECT_EQ(ReadFileBytes(fixed), "mine"); }},
        {"another user's folder", true,
         [](const fs::path& fixed, const Outside&) {
             fs::create_directory(fixed);
             WriteFileBytes(fixed / "theirs.txt", "theirs");
             // lchown changes the owner of the folder entry itself and needs root, hence that
             // case's needsRoot flag.
             ASSERT_EQ(::lchown(fixed.c_str(), 65534, 65534), 0);
         },
         [](const fs::path& fixed, const Outside&) { EXPECT_EQ(ReadFileBytes(fixed / "theirs.txt"), "theirs"); }},
    };
    const Outside outside;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the other-user case is skipped, and the other two still run.
        if (c.needsRoot && ::geteuid() != 0)
            continue;  // only root can give a folder to another user
        // A temporary folder of its own for each case.
        const fs::path temp = m_temp / ("case" + std::to_string(++index));
        fs::create_directory(temp);
        ::setenv("TMPDIR", temp.c_str(), 1);
        const fs::path fixed = temp / "tmp45DF";
        c.plant(fixed, outside);

        const std::string workDir = app.GetWorkDir();
        // rfind with position 0 is a starts-with test. The alternative must be named "tmp45DF-"
        // plus some suffix, directly in the same temporary folder.
        EXPECT_EQ(workDir.rfind(temp.string() + "/tmp45DF-", 0), 0u) << workDir;
        EXPECT_EQ(workDir.back(), '/');
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(workDir)));
        EXPECT_EQ(app.GetWorkDir(), workDir);

        std::string templatePath;
        // WriteTemplatePackage returns 1 and fills templatePath, which must land in the
        // alternative folder, not in the obstacle.
        ASSERT_EQ(app.WriteTemplatePackage(templatePath), 1);
        EXPECT_EQ(templatePath, workDir + "Sample.pptx");
        // Deleting the alternative must leave both the planted obstacle and the outside files as
        // they were.
        app.DeleteWorkDir();
        EXPECT_FALSE(fs::exists(workDir));
        c.check(fixed, outside);
        outside.ExpectUntouched();
        // The same alternative comes back after a deletion.
        EXPECT_EQ(app.GetWorkDir(), workDir);
        // Clears the alternative before the next case plants its own obstacle.
        app.DeleteWorkDir();
    }
}

TEST_F(WorkspaceTest, DeleteFolderContentsKeepsReadOnlyFilesAndRemovesLinksAsLinks)
{
    Outside outside;
    const fs::path root = m_temp / "tree";
    PlantTree(root, outside);
    // The second pass, with a trailing slash, runs on the tree the first pass already emptied and
    // must leave the same listing.
    for (const std::string& folder : {root.string(), root.string() + "/"}) {
        app.DeleteFolderContents(folder);
        // Only the read-only file and the folders holding it remain. All three links are gone as
        // links, and the outside files are checked next.
        EXPECT_EQ(Listing(root), (std::set<std::string>{"a", "a/b", "a/b/readonly.txt"})) << folder;
    }
    EXPECT_EQ(ReadFileBytes(root / "a" / "b" / "readonly.txt"), "3");
    outside.ExpectUntouched();
}

TEST_F(WorkspaceTest, DeleteFolderContentsOfALinkedFolderTouchesNothingBehindIt)
{
    Outside outside;
    // With or without the trailing slash, the link is the argument, and the folder it points to
    // must not be emptied.
    fs::create_directory_symlink(outside.dir / "folder", m_temp / "link");
    app.DeleteFolderContents((m_temp / "link").string());
    app.DeleteFolderContents((m_temp / "link").string() + "/");
    outside.ExpectUntouched();
}

TEST_F(WorkspaceTest, DeleteFolderWithOrWithoutTrailingSlash)
{
    Outside outside;
    for (const char* suffix : {"", "/"}) {
        SCOPED_TRACE(std::string("suffix '") + suffix + "'");
        const fs::path root = m_temp / "tree";
        // The tree is planted again on each pass because the previous pass removed it.
        PlantTree(root, outside);
        fs::permissions(root / "a" / "b" / "readonly.txt", fs::perms::owner_write, fs::perm_options::add);
        app.DeleteFolder(root.string() + suffix);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root)));

        // A read-only file keeps its folders, and so the folder itself.
        PlantTree(root, outside);
        // The read-only file keeps "a", "a/b" and the root itself, with everything else removed.
        app.DeleteFolder(root.string() + suffix);
        EXPECT_EQ(Listing(root), (std::set<std::string>{"a", "a/b", "a/b/readonly.txt"}));
        fs::permissions(root / "a" / "b" / "readonly.txt", fs::perms::owner_write, fs::perm_options::add);
        // Once write permission is back, a second call removes what the first left.
        app.DeleteFolder(root.string() + suffix);
        EXPECT_FALSE(fs::exists(root));

        // Nothing there: nothing happens. A link in the folder's place goes as a link.
        app.DeleteFolder(root.string() + suffix);
        fs::create_directory_symlink(outside.dir / "folder", root);
        // Even with "/" appended, which would name the folder behind the link, only the link is
        // expected to go.
        app.DeleteFolder(root.string() + suffix);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
        outside.ExpectUntouched();
    }
}

TEST(GetFileNameFromPath, TakesTheTextAfterTheLastSlash)
{
    // The name is the text after the last '/'. A path with no '/' or ending in one gives "", so
    // "b.pptx" alone yields "", and a backslash counts as an ordinary character.
    struct Case {
        std::string path, name;
    } cases[] = {
        {"/a/b.pptx", "b.pptx"},
        {"/home/user/decks/Q3 report.pptx", "Q3 report.pptx"},
        {"/a/b/c", "c"},
        {"b.pptx", ""},       // no separator
        {"/a/", ""},          // ends in one
        {"/", ""},
        {"", ""},
        {"//b.pptx", "b.pptx"},
        {"/a\\b.pptx", "a\\b.pptx"},  // a backslash is part of a name here
        {"/d\xC3\xA9j\xC3\xA0/\xC3\xA9t\xC3\xA9.pptx", "\xC3\xA9t\xC3\xA9.pptx"},
    };
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
    for (const Case& c : cases)
        EXPECT_EQ(app.GetFileNameFromPath(c.path), c.name) << c.path;
}

TEST(DamagedPackageFolderName, KeepsOrdinaryNamesAndMovesFixedNamesAside)
{
    // Names treated as fixed get "Damaged " in front: "Sample.pptx" in any letter case, "Sample
    // pptx", "Rep_file.pptx", digit-only names such as "17.bmp", and "", "." and "..". Everything
    // else is kept, so "a17.bmp" and ".bmp" stay as they are.
    struct Case {
        std::string file, folder;
    } cases[] = {
        {"Q3.pptx", "Q3.pptx"},
        {"Sample.pptx", "Damaged Sample.pptx"},
        {"Sample pptx", "Damaged Sample pptx"},
        {"SAMPLE.PPTX", "Damaged SAMPLE.PPTX"},
        {"Rep_file.pptx", "Damaged Rep_file.pptx"},
        {"0.bmp", "Damaged 0.bmp"},
        {"17.bmp", "Damaged 17.bmp"},
        {"a17.bmp", "a17.bmp"},
        {".bmp", ".bmp"},
        {"Sample.pptx.pptx", "Sample.pptx.pptx"},
        {"Damaged Sample.pptx", "Damaged Sample.pptx"},
        {"", "Damaged "},
        {".", "Damaged ."},
        {"..", "Damaged .."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DamagedPackageFolderName(c.file), c.folder) << c.file;
}

TEST_F(WorkspaceTest, ADamagedFileWithAFixedNameGetsAFreshFolderOfItsOwn)
{
    const std::string workDir = app.GetWorkDir();
    std::string templatePath;
    ASSERT_EQ(app.WriteTemplatePackage(templatePath), 1);
    // The template package and a "Sample pptx" folder already occupy the work folder, so a damaged
    // file with either name would collide without the prefix.
    ASSERT_TRUE(fs::create_directory(workDir + "Sample pptx"));
    for (const char* name : {"Sample.pptx", "Sample pptx", "Rep_file.pptx", "0.bmp", ".."}) {
        SCOPED_TRACE(name);
        const std::string folder = workDir + DamagedPackageFolderName(name);
        // create_directory returns true only when it makes a new folder, so a name that hit the
        // template, the existing folder or "." or ".." would fail here.
        EXPECT_TRUE(fs::create_directory(folder));  // new, so empty
        // The folder must sit directly in the work folder. For "..", "Damaged .." is an ordinary
        // name, so the folder does not escape upward.
        EXPECT_TRUE(fs::equivalent(fs::path(folder).parent_path(), fs::path(workDir)));
        app.DeleteFolder(folder);
    }
    // The template package beside them is still the resource, byte for byte.
    std::size_t size = 0;
    // TemplatePackageData returns the bytes and writes their count to size.
    const unsigned char* data = TemplatePackageData(&size);
    EXPECT_EQ(ReadFileBytes(templatePath), std::string(reinterpret_cast<const char*>(data), size));
    EXPECT_TRUE(fs::is_directory(workDir + "Sample pptx"));
}

TEST_F(WorkspaceTest, ShellDeleteRemovesFilesTreesAndLinksPermanently)
{
    Outside outside;
    const fs::path root = m_temp / "tree";
    PlantTree(root, outside);
    // Unlike DeleteFolder, ShellDelete is expected to remove the read-only file as well and to
    // return true.
    EXPECT_TRUE(ShellDelete(root.string()));  // the read-only file goes too
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));

    WriteFileBytes(m_temp / "ro.txt", "x");
    MakeReadOnly(m_temp / "ro.txt");
    EXPECT_TRUE(ShellDelete((m_temp / "ro.txt").string()));
    EXPECT_FALSE(fs::exists(m_temp / "ro.txt"));

    fs::create_directory_symlink(outside.dir / "folder", m_temp / "link");
    // The trailing slash names the folder behind the link, yet the link itself is expected to go
    // and its target to stay.
    EXPECT_TRUE(ShellDelete((m_temp / "link").string() + "/"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_temp / "link")));

    // Nothing to delete, or an empty path, returns false.
    EXPECT_FALSE(ShellDelete((m_temp / "missing").string()));
    EXPECT_FALSE(ShellDelete(""));
    outside.ExpectUntouched();
}

class MoveReplaceTest : public PrivateTempFolder {
protected:
    void SetUp() override
    {
        PrivateTempFolder::SetUp();
        // The real pause is swapped for a recorder, so retries run without sleeping and a test can
        // count them or change files through onWait. The previous pause is kept for TearDown.
        m_previous = SetMoveRetryWait([this](unsigned ms) {
            waits.push_back(ms);
            if (onWait)
                onWait(static_cast<int>(waits.size()));
        });
    }
    void TearDown() override
    {
        // Restores the real pause so tests outside this fixture are unaffected.
        SetMoveRetryWait(m_previous);
        PrivateTempFolder::TearDown();
    }

    // Each name is placed directly in the fixture's private temporary folder.
    std::string P(const std::string& name) const { return (m_temp / name).string(); }

    std::vector<unsigned> waits;
    std::function<void(int)> onWait;  // called with the wait's number, counted from 1

private:
    MoveRetryWait m_previous;
};

TEST_F(MoveReplaceTest, AMissingSourceLeavesTheDestinationAlone)
{
    WriteFileBytes(P("dest"), "dest");
    // A missing source is expected to end the move at once, with no retries (waits stays empty)
    // and the destination unchanged.
    MoveReplace(P("missing"), P("dest"));
    EXPECT_EQ(ReadFileBytes(P("dest")), "dest");
    EXPECT_TRUE(waits.empty());
}

TEST_F(MoveReplaceTest, ReplacesFilesAndFoldersWhole)
{
    Outside outside;
    struct Case {
        const char* what;
        void (*plantSource)(const fs::path& source);
        void (*plantDestination)(const fs::path& destination, const Outside& outside);
        // An empty set means the destination is expected to be a file holding "new".
        std::set<std::string> expected;  // listing of the destination folder afterwards, or {} for a file
    };
    const Case cases[] = {
        {"file to a new name", [](const fs::path& s) { WriteFileBytes(s, "new"); },
         [](const fs::path&, const Outside&) {}, {}},
        {"file over a file", [](const fs::path& s) { WriteFileBytes(s, "new"); },
         [](const fs::path& d, const Outside&) { WriteFileBytes(d, "old and longer"); }, {}},
        {"file over a link", [](const fs::path& s) { WriteFileBytes(s, "new"); },
         [](const fs::path& d, const Outside& o) { fs::create_symlink(o.dir / "file.txt", d); }, {}},
        {"folder over a folder",
         [](const fs::path& s) {
             fs::create_directories(s / "x");
             WriteFileBytes(s / "x" / "new.xml", "new");
         },
         [](const fs::path& d, const Outside&) {
             fs::create_directories(d / "x");
             WriteFileBytes(d / "x" / "old.xml", "old");
             WriteFileBytes(d / "kept-if-merged.xml", "old");
             WriteFileBytes(d / "readonly.xml", "old");
             // The expected listing {"x", "x/new.xml"} shows that every old entry is gone, this
             // read-only one included. The folder is replaced whole, not merged.
             MakeReadOnly(d / "readonly.xml");
         },
         {"x", "x/new.xml"}},
        {"folder over a link to a folder",
         [](const fs::path& s) {
             fs::create_directories(s);
             WriteFileBytes(s / "new.xml", "new");
         },
         [](const fs::path& d, const Outside& o) { fs::create_directory_symlink(o.dir / "folder", d); },
         {"new.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = dir / "source", destination = dir / "destination";
        c.plantSource(source);
        c.plantDestination(destination, outside);
        MoveReplace(source.string(), destination.string());
        EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
        // In the link cases the link itself is replaced, so the destination is a real file or
        // folder and the outside target is left as it was.
        ASSERT_FALSE(fs::is_symlink(destination));
        if (c.expected.empty())
            EXPECT_EQ(ReadFileBytes(destination), "new");
        else
            EXPECT_EQ(Listing(destination), c.expected);
    }
    // Every case above succeeded at the first attempt.
    EXPECT_TRUE(waits.empty());
    outside.ExpectUntouched();
}

namespace {

// renameat2 as NFS, SMB and many FUSE mounts answer RENAME_NOREPLACE.
int RefuseTheFlag(const char*, const char*)
{
    // Fails with EINVAL, the answer of a file system that does not support the no-replace flag.
    errno = EINVAL;
    return -1;
}

}  // namespace

TEST_F(MoveReplaceTest, AFileSystemThatRefusesTheNoReplaceFlagStillMovesAtTheFirstAttempt)
{
    // The hook returns the call it replaces, which is restored after both moves so later tests use
    // the real one.
    const RenameNoReplaceCall previous = SetRenameNoReplaceCall(&RefuseTheFlag);
    fs::create_directories(P("source") + "/slides");
    WriteFileBytes(P("source") + "/slides/slide1.xml", "new");
    fs::create_directories(P("dest") + "/slides");
    WriteFileBytes(P("dest") + "/slides/slide9.xml", "old");
    WriteFileBytes(P("file"), "new file");
    WriteFileBytes(P("over"), "old file");
    MoveReplace(P("source"), P("dest"));
    MoveReplace(P("file"), P("over"));
    SetRenameNoReplaceCall(previous);
    // The refusal is not counted as a failed attempt, so there are no retries.
    EXPECT_TRUE(waits.empty());
    // Even without the flag the old "slide9.xml" is gone, so the folder is still replaced whole.
    EXPECT_EQ(Listing(m_temp.path() / "dest"), (std::set<std::string>{"slides", "slides/slide1.xml"}));
    EXPECT_EQ(ReadFileBytes(P("over")), "new file");
    EXPECT_FALSE(fs::exists(P("source")));
    EXPECT_FALSE(fs::exists(P("file")));
}

TEST_F(MoveReplaceTest, ADestinationThatCannotBeRemovedGetsOneHundredAndOneAttempts)
{
    WriteFileBytes(P("source"), "new");
    WriteFileBytes(P("dest"), "read-only");
    MakeReadOnly(P("dest"));
    MoveReplace(P("source"), P("dest"));
    // 100 pauses of 500 each separate 101 attempts. After the last one the move stops.
    EXPECT_EQ(waits, std::vector<unsigned>(100, 500u));
    // After giving up, both files keep their contents.
    EXPECT_EQ(ReadFileBytes(P("source")), "new");
    EXPECT_EQ(ReadFileBytes(P("dest")), "read-only");
}

TEST_F(MoveReplaceTest, TheLastAttemptStillMoves)
{
    struct Case {
        int clearAtWait;
        std::size_t expectedWaits;
    } cases[] = {{1, 1}, {37, 37}, {100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearAtWait);
        // waits belongs to the fixture, so it is cleared between cases.
        waits.clear();
        WriteFileBytes(P("source"), "new");
        WriteFileBytes(P("dest"), "in the way");
        // Each case plants a fresh read-only destination, because the previous case replaced it.
        MakeReadOnly(P("dest"));
        // The obstacle goes away during a pause, as a file closed by another program would.
        onWait = [&](int n) {
            if (n == c.clearAtWait)
                fs::remove(P("dest"));
        };
        MoveReplace(P("source"), P("dest"));
        EXPECT_EQ(waits.size(), c.expectedWaits);
        EXPECT_EQ(ReadFileBytes(P("dest")), "new");
        EXPECT_FALSE(fs::exists(P("source")));
    }
}

TEST_F(MoveReplaceTest, AMoveThatKeepsFailingGivesUpWithoutTouchingTheSource)
{
    fs::create_directory(P("folder"));
    WriteFileBytes(P("folder") + "/part.xml", "part");
    // The destination's parent folder does not exist, so every attempt fails.
    MoveReplace(P("folder"), P("no-such-parent/folder"));
    // That gives the same 100 pauses, and the source folder with its contents stays where it was.
    EXPECT_EQ(waits.size(), 100u);
    EXPECT_EQ(ReadFileBytes(P("folder") + "/part.xml"), "part");
}
