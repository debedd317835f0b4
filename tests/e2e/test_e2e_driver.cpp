// The headless driver's repair command: its stages, exit codes, the work folder it leaves
// behind (none) and the input it must never change.
#include "tests/e2e/deck_builder.h"
#include "tests/e2e/run_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const fs::path kTool = fs::path(DECKMENDER_BUILD_DIR) / "tools" / "recover_file";

class RepairDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kTool))
            GTEST_SKIP() << "recover_file is not built";
        fs::create_directory(dir / "tmp");
        ::chmod((dir / "tmp").c_str(), 0700);
        zip_builder::WriteArchive(dir / "deck.pptx", deck_builder::MakeDeck({3, 1, 64, false}));
    }
    ProcessResult Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {kTool.string(), "repair"};
        argv.insert(argv.end(), args.begin(), args.end());
        fs::remove(dir / "log");
        return RunProcess(argv, (dir / "tmp").string(), std::chrono::seconds(60), (dir / "log").string());
    }
    std::string Log() const { return ReadFileBytes(dir / "log"); }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
};

TEST_F(RepairDriver, RunsTheStagesInOrderAndLeavesOnlyTheOutput)
{
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    ProcessResult r = Run({"--mode", "standard", P("deck.pptx"), P("out.pptx")});
    ASSERT_EQ(r.exitCode, 0) << Log();
    EXPECT_EQ(ReadFileBytes(dir / "deck.pptx"), before);

    const std::string log = Log();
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
        if (e.name.rfind("ppt/slides/slide", 0) == 0)
            ++slides;
        names.insert(e.name);
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
        EXPECT_NE(e.name.back(), '/') << "no entry for a folder";
    }
    EXPECT_EQ(slides, 3);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/slides/slide1.xml",
                             "ppt/_rels/presentation.xml.rels", "docProps/app.xml"})
        EXPECT_EQ(names.count(part), 1u) << part;
    EXPECT_FALSE(fs::exists(dir / "tmp" / "tmp45DF")) << "the work folder is removed";
    EXPECT_FALSE(fs::exists(dir / ".out.pptx.part"));
}

TEST_F(RepairDriver, ADamagedFileNamedLikeTheTemplateIsRepairedToo)
{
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
    const std::vector<Case> cases = {
        {{"--mode", "standard", P("missing.pptx"), P("out.pptx")}, 1},
        {{"--mode", "standard", P("deck.pptx"), P("deck.pptx")}, 2},
        {{"--mode", "standard", P("deck.pptx"), P("./deck.pptx")}, 2},
        {{"--mode", "quick", P("deck.pptx"), P("out.pptx")}, 2},
        {{"--mode", "standard", P("deck.pptx")}, 2},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2];
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_EQ(ReadFileBytes(dir / "deck.pptx"), before);
    }
}

TEST_F(RepairDriver, FilesInsideTheWorkFolderAreRefused)
{
    // The run empties the work folder first: a damaged file kept there would be deleted.
    const fs::path work = dir / "tmp" / "tmp45DF";
    fs::create_directory(work);
    ::chmod(work.c_str(), 0700);
    fs::copy_file(dir / "deck.pptx", work / "in.pptx");
    fs::create_symlink(work / "in.pptx", dir / "link.pptx");
    const std::string before = ReadFileBytes(dir / "deck.pptx");
    struct Case {
        std::vector<std::string> args;
        fs::path mustStay;
    };
    const std::vector<Case> cases = {
        {{"--mode", "standard", (work / "in.pptx").string(), P("out.pptx")}, work / "in.pptx"},
        {{"--mode", "advanced", P("link.pptx"), P("out.pptx")}, work / "in.pptx"},
        {{"--mode", "standard", P("deck.pptx"), (work / "out.pptx").string()}, dir / "deck.pptx"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[2] << " " << c.args[3] << "\n" << Log();
        EXPECT_EQ(ReadFileBytes(c.mustStay), before) << c.args[2];
        EXPECT_FALSE(fs::exists(dir / "out.pptx"));
        EXPECT_FALSE(fs::exists(work / "out.pptx"));
    }
}

}  // namespace
