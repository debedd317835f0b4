// Image collection: which files of the rebuilt tree count as images, in which order, and how
// the running flag ends the walk.
#include "app/tarn_slidemend_dlg_proj_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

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
    for (const char* name : {"p.JPG", "q.Jpeg", "r.wmf", "a.bmp", "b.PNG", "c.gif", "d.EmF", ".png",
                             "s.jpe", "t.tiff", "u.svg", "v.jpg.bak", "png", "w.jpg ", "x.j\xC3\xA9pg"})
        Put(std::string("ppt/media/") + name);
    fs::create_directories(dir / "x.png" / "inner");
    Put("x.png/inner/deep.gif");

    ASSERT_EQ(app->CollectImageFiles(dir.slash()), 1);
    std::vector<std::string> expected = {"ppt/media/.png",  "ppt/media/a.bmp", "ppt/media/b.PNG",
                                         "ppt/media/c.gif", "ppt/media/d.EmF", "ppt/media/p.JPG",
                                         "ppt/media/q.Jpeg", "ppt/media/r.wmf", "x.png/inner/deep.gif"};
    EXPECT_EQ(Collected(), expected);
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
    for (const auto& p : app->m_arrImagePaths)
        if (p.find("/a/b/") != std::string::npos)
            inB.push_back(p);
    auto first = std::find(app->m_arrImagePaths.begin(), app->m_arrImagePaths.end(), inB.front());
    EXPECT_TRUE(std::equal(inB.begin(), inB.end(), first));
}

TEST_F(ImageCollectionTest, NothingToCollect)
{
    app->m_arrImagePaths.push_back("kept");
    EXPECT_EQ(app->CollectImageFiles((dir / "absent").string() + "/"), 1);
    EXPECT_EQ(app->CollectImageFiles(dir.slash()), 1);
    Put("a.png");
    app->m_bRunning = 0;
    EXPECT_EQ(app->CollectImageFiles(dir.slash()), 1);
    EXPECT_EQ(app->m_arrImagePaths, std::vector<std::string>{"kept"});
}

}  // namespace
