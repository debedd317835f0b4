// Image collection: which files of the rebuilt tree count as images, in which order, and how
// the running flag ends the walk.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

namespace {

// m_arrImagePaths lives on the shared app, and collecting adds to it without emptying it (see
// NothingToCollect), so each test clears it before and after.
class ImageCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = AfxGetApp();
        app->m_arrImagePaths.clear();
        app->m_bRunning = 1;
    }
    void TearDown() override
    {
        app->m_bRunning = 0;
        app->m_arrImagePaths.clear();
    }
    void Put(const std::string& relative)
    {
        fs::create_directories((dir / relative).parent_path());
        WriteFileBytes(dir / relative, "x");
    }
    // Paths relative to the temporary folder, sorted, for tests where only the set counts.
    std::vector<std::string> Collected() const
    {
        std::vector<std::string> names;
        for (const auto& p : app->m_arrImagePaths)
            names.push_back(fs::path(p).lexically_relative(dir.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    CTarnSlidemendDlgProjApp* app = nullptr;
};

TEST_F(ImageCollectionTest, TheSevenExtensionsInAnyCaseAndNothingElse)
{
    // Counted: jpg, jpeg, wmf, bmp, png, gif and emf in any case, and a name that is only ".png".
    // Left out: other extensions, a suffix that is not the last, "png" without a dot, a trailing
    // space, and a non-ASCII byte inside the extension.
    for (const char* name : {"p.JPG", "q.Jpeg", "r.wmf", "a.bmp", "b.PNG", "c.gif", "d.EmF", ".png",
                             "s.jpe", "t.tiff", "u.svg", "v.jpg.bak", "png", "w.jpg ", "x.j\xC3\xA9pg"})
        Put(std::string("ppt/media/") + name);
    // A folder named like an image is walked into, not collected.
    fs::create_directories(dir / "x.png" / "inner");
    Put("x.png/inner/deep.gif");

    ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
    std::vector<std::string> expected = {"ppt/media/.png",  "ppt/media/a.bmp", "ppt/media/b.PNG",
                                         "ppt/media/c.gif", "ppt/media/d.EmF", "ppt/media/p.JPG",
                                         "ppt/media/q.Jpeg", "ppt/media/r.wmf", "x.png/inner/deep.gif"};
    EXPECT_EQ(Collected(), expected);
    // Entries are full paths, not names relative to the folder.
    for (const auto& p : app->m_arrImagePaths)
        EXPECT_TRUE(fs::is_regular_file(p)) << p << " is a full path of the file";
}

TEST_F(ImageCollectionTest, SubFolderImagesComeWhereTheSubFolderIsMet)
{
    Put("a/1.png");
    Put("a/b/2.png");
    Put("a/b/c/3.png");
    Put("a/b/4.png");
    ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
    ASSERT_EQ(app->m_arrImagePaths.size(), 4u);
    // Depth first: every image of a folder, with those of its sub-folders, forms one run.
    std::vector<std::string> inB;
    // inB gathers 2, 3 and 4 in list order; they must stand together with 3 among them, though 3
    // lies a level deeper.
    for (const auto& p : app->m_arrImagePaths)
        if (p.find("/a/b/") != std::string::npos)
            inB.push_back(p);
    auto first = std::find(app->m_arrImagePaths.begin(), app->m_arrImagePaths.end(), inB.front());
    EXPECT_TRUE(std::equal(inB.begin(), inB.end(), first));
}

TEST_F(ImageCollectionTest, TheListFollowsTheWalkDepthFirstInTheFolderOrder)
{
    // Folders and images mixed at every level, so that a walk that takes a folder's files
    // first, or its sub-folders last, gives another order.
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        Put("f" + n + ".png");
        Put("d" + n + "/g" + n + ".png");
        Put("d" + n + "/e/h" + n + ".png");
        Put("d" + n + "/i" + n + ".png");
    }
    // The expected order, from the order in which the system lists each folder.
    bool folderBeforeFile = false;
    std::vector<std::string> expected;
    // Replays a depth-first walk over ListFolder's order, going into each folder at the place it
    // is listed.
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
        std::vector<FindEntry> entries;
        ASSERT_TRUE(ListFolder(folder, entries));
        bool sawFolder = false;
        for (const FindEntry& e : entries) {
            if (e.isFolder) {
                sawFolder = true;
                walk(folder + "/" + e.name);
            } else {
                // Marks a file listed after a folder of the same listing: without one, a walk that
                // takes files first would give the same order, and the test would prove nothing.
                folderBeforeFile = folderBeforeFile || sawFolder;
                expected.push_back(folder + "/" + e.name);
            }
        }
    };
    walk(dir.path().string());
    if (!folderBeforeFile)
        GTEST_SKIP() << "the file system lists every file before its folders";
    ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
    // Compared unsorted: the exact order must match.
    EXPECT_EQ(app->m_arrImagePaths, expected);
}

TEST_F(ImageCollectionTest, TheListIsInNameOrderWhateverOrderTheFilesWereMadeIn)
{
    // Made in reverse name order, with upper case and bytes above 7F, so that neither the
    // order of creation nor the directory's hashing can give the expected list by chance.
    const std::vector<std::string> names = {"B.png", "Z.png", "a.png", "b/c.png", "b/d.png", "image10.png",
                                            "image2.png", "m\xC3\xA9" "dia.png", "z.png"};
    // In byte order upper case (B, Z) comes before lower case, "b/c.png" falls between a.png and
    // image10.png, and "image10" comes before "image2"; creating the files in reverse keeps
    // creation order from matching.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        Put(*it);
    // A second run over the same tree must give the same list.
    for (int round = 0; round < 2; ++round) {
        app->m_arrImagePaths.clear();
        ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
        std::vector<std::string> got;
        for (const auto& p : app->m_arrImagePaths)
            got.push_back(fs::path(p).lexically_relative(dir.path()).string());
        EXPECT_EQ(got, names);
    }
}

TEST_F(ImageCollectionTest, LinksAreNeitherCollectedNorFollowed)
{
    Put("media/a.png");
    TempDir outside;
    WriteFileBytes(outside / "secret.png", "x");
    // A file link, a link to a folder outside, and a link back to the root, which would loop if
    // followed.
    fs::create_symlink(outside / "secret.png", dir / "media" / "link.png");
    fs::create_directory_symlink(outside.path(), dir / "media" / "elsewhere");
    fs::create_directory_symlink(dir.path(), dir / "media" / "loop");
    ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
    EXPECT_EQ(Collected(), std::vector<std::string>{"media/a.png"});
}

TEST_F(ImageCollectionTest, NothingToCollect)
{
    app->m_arrImagePaths.push_back("kept");
    // A missing folder and an empty one both return 1 and add nothing.
    EXPECT_EQ(app->CollectImageFiles((dir / "absent").string() + "/"), 1);
    EXPECT_EQ(app->CollectImageFiles(dir.slash()), 1);
    Put("a.png");
    app->m_bRunning = 0;
    // With the flag cleared even a.png is not collected, and the earlier "kept" entry survives all
    // three calls, so none of them empties the list.
    EXPECT_EQ(app->CollectImageFiles(dir.slash()), 1);
    EXPECT_EQ(app->m_arrImagePaths, std::vector<std::string>{"kept"});
}

}  // namespace
