// Opens the written template package in LibreOffice (headless, with a profile of its own) and
// checks that it shows one 4:3 slide. Skipped where LibreOffice or poppler's pdfinfo is missing.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/package/private_temp_folder.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>

namespace fs = std::filesystem;

namespace {

// Kills every process whose command line names the profile folder: only the LibreOffice
// processes this test started use it.
void KillProcessesUsing(const std::string& profile)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(profile) != std::string::npos)
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
}

}  // namespace

class TemplateInLibreOffice : public PrivateTempFolder {};

TEST_F(TemplateInLibreOffice, OpensWithOneFourByThreeSlide)
{
    if (!ProgramOnPath("soffice") || !ProgramOnPath("pdfinfo"))
        GTEST_SKIP() << "LibreOffice or pdfinfo is not installed";
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
    std::string templatePath;
    ASSERT_EQ(app.WriteTemplatePackage(templatePath), 1);

    TempDir work;
    const std::string profile = work.slash() + "profile";
    const std::string outDir = work.slash() + "out";
    fs::create_directory(outDir);
    const std::string command = "timeout -k 10 600 soffice --headless --norestore -env:UserInstallation=file://" +
                                profile + " --convert-to pdf --outdir '" + outDir + "' '" + templatePath +
                                "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    KillProcessesUsing(profile);
    ASSERT_EQ(status, 0) << command;

    const std::string pdf = outDir + "/Sample.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       720 x 540 pts"), std::string::npos) << info;
}
