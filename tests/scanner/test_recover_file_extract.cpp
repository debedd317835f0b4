// The headless driver's "extract IN OUTDIR": runs the scan with the running flag set and
// reports by its exit code.
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

int Extract(const std::string& in, const std::string& out)
{
    // Each argument is wrapped in single quotes for the shell and stderr is discarded, so the
    // outcome is read only from the exit code.
    const std::string command = std::string("'") + DECKMENDER_BUILD_DIR + "/tools/recover_file' extract '" + in +
                                "' '" + out + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system gives a wait status: the tool's own code is unpacked only on a normal exit, and
    // anything else becomes -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RecoverFileExtract, ExtractsAnArchiveAndReportsOpenFailures)
{
    TempDir dir;
    zip_builder::WriteArchive(dir / "deck.pptx", {{"ppt/slides/slide1.xml", "<p:sld/>", true, false}});
    fs::create_directory(dir / "out");
    EXPECT_EQ(Extract((dir / "deck.pptx").string(), (dir / "out").string()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out" / "ppt" / "slides" / "slide1.xml"), "<p:sld/>");
    // Exit code 1 for an input that cannot be opened, and 2 for an empty output directory
    // argument.
    EXPECT_EQ(Extract((dir / "missing.pptx").string(), (dir / "out").string()), 1);
    EXPECT_EQ(Extract((dir / "deck.pptx").string(), ""), 2);
}
