// Tests of the headless driver's "unpack" command: the damaged file and the template unpacked
// as a recovery run does it, copied out, and the work folder gone afterwards.
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

int RunUnpack(const TempDir& temp, const std::string& in, const std::string& out)
{
    const std::string tool = std::string(DECKMENDER_BUILD_DIR) + "/tools/recover_file";
    const std::string command = "TMPDIR='" + temp.path().string() + "' '" + tool + "' unpack '" + in + "' '" +
                                out + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t FileCount(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        n += e.is_regular_file();
    return n;
}

}  // namespace

TEST(UnpackCommand, ADamagedFileNamedLikeTheTemplateGetsItsOwnFolder)
{
    TempDir temp, work;
    // Named like the template package and cut short inside its last entry.
    const fs::path damaged = work / "Sample.pptx";
    std::string bytes = zip_builder::Concat({zip_builder::DeflatedEntry("ppt/slides/slide3.xml", std::string(3000, 's')),
                                             zip_builder::StoredEntry("docProps/app.xml", "<Properties/>")});
    bytes += zip_builder::DeflatedEntry("ppt/media/image1.png", std::string(5000, 'p')).Bytes().substr(0, 80);
    WriteFileBytes(damaged, bytes);

    const fs::path out = work / "out";
    ASSERT_EQ(RunUnpack(temp, damaged.string(), out.string()), 0);
    EXPECT_EQ(ReadFileBytes(out / "Damaged Sample.pptx" / "ppt" / "slides" / "slide3.xml"), std::string(3000, 's'));
    EXPECT_EQ(ReadFileBytes(out / "Damaged Sample.pptx" / "docProps" / "app.xml"), "<Properties/>");
    EXPECT_EQ(FileCount(out / "Damaged Sample.pptx"), 2u);  // the cut entry leaves no file
    EXPECT_EQ(FileCount(out / "Sample pptx"), 42u);
    EXPECT_FALSE(fs::exists(temp / "tmp45DF"));
}

TEST(UnpackCommand, AMissingDamagedFileFails)
{
    TempDir temp, work;
    EXPECT_EQ(RunUnpack(temp, (work / "missing.pptx").string(), (work / "out").string()), 1);
    EXPECT_FALSE(fs::exists(work / "out"));
    EXPECT_FALSE(fs::exists(temp / "tmp45DF"));
}
