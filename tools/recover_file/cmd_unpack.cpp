// recover_file unpack IN WORKDIR_OUT: writes the template package, unpacks IN and the template
// into the work folder as a recovery run does, and copies the two unpacked trees to WORKDIR_OUT.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/workspace.h"
#include "platform/file_system.h"
#include "tools/recover_file/commands.h"
#include "tools/recover_file/run_checks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Creates the folder (an existing one is kept) and gives it with its trailing "/".
std::string RunFolder(const std::string& path)
{
    CreateFolder(path);
    return path.back() == '/' ? path : path + "/";
}

int Unpack(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        std::fputs("usage: recover_file unpack IN WORKDIR_OUT\n", stderr);
        return 2;
    }
    const std::string& damagedPath = args[0];
    const fs::path out = args[1];
    WorkDirLock lock;
    if (const int refused = HoldWorkFolder(lock, "unpack"))
        return refused;
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    // The work folder is emptied first: a damaged file kept there would be deleted, and an
    // output there would go with the folder at the end.
    const std::string workFolder = app->GetWorkDir();
    if (LiesInside(damagedPath, workFolder) || LiesInside(out.string(), workFolder)) {
        std::fputs("recover_file unpack: IN and WORKDIR_OUT must lie outside the work folder\n", stderr);
        return 2;
    }
    app->m_bRunning = 1;
    app->DeleteWorkDir();

    std::string templatePath;
    if (!app->WriteTemplatePackage(templatePath)) {
        std::fputs("cannot write the template package\n", stderr);
        app->m_bRunning = 0;
        return 1;
    }
    const std::string workDir = app->GetWorkDir();
    const std::string damagedName = DamagedPackageFolderName(app->GetFileNameFromPath(damagedPath));
    const std::string damagedFolder = RunFolder(workDir + damagedName);
    const std::string templateFolder = RunFolder(workDir + kTemplateFolderName);

    const int unpacked = app->UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, nullptr);
    app->m_bRunning = 0;
    int result = 0;
    if (!unpacked) {
        std::fprintf(stderr, "cannot unpack %s\n", damagedPath.c_str());
        result = 1;
    } else {
        std::error_code ec;
        fs::create_directories(out, ec);
        for (const std::string& name : {damagedName, std::string(kTemplateFolderName)}) {
            if (!ec)
                fs::copy(workDir + name, out / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        }
        if (ec) {
            std::fprintf(stderr, "cannot copy to %s: %s\n", out.c_str(), ec.message().c_str());
            result = 1;
        } else {
            std::printf("%s\n%s\n", (out / damagedName).c_str(), (out / kTemplateFolderName).c_str());
        }
    }
    app->DeleteWorkDir();
    return result;
}

CommandRegistrar reg("unpack", "IN WORKDIR_OUT", Unpack);

}  // namespace
