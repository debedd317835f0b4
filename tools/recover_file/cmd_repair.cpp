// recover_file repair: the wizard's recovery run with printed statuses instead of a page; the
// repaired package it keeps is then copied to the output path.
#include "app/recovery_results.h"
#include "app/recovery_run.h"
#include "app/tarn_slidemend_dlg_proj_app.h"
#include "tools/recover_file/commands.h"
#include "tools/recover_file/preview.h"
#include "tools/recover_file/run_checks.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Status(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Ctrl+C asks for a stop, as the wizard's Stop button does.
void OnInterrupt(int)
{
    AfxGetApp()->m_bRunning.store(0);
}

// Copies the rebuilt package beside the output under a temporary name and renames it into
// place, so a failed copy never leaves a half-written file under the output's name.
bool CopyOut(const std::string& from, const std::string& to)
{
    const fs::path target = fs::absolute(to);
    std::string partName = ".";
    partName += target.filename().string();
    partName += ".part";
    const fs::path temporary = target.parent_path() / partName;
    std::error_code ec;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

int Repair(const std::vector<std::string>& args)
{
    std::string mode, previewDir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mode" && i + 1 < args.size())
            mode = args[++i];
        else if (args[i] == "--preview" && i + 1 < args.size())
            previewDir = args[++i];
        else
            paths.push_back(args[i]);
    }
    if ((mode != "standard" && mode != "advanced") || paths.size() != 2) {
        std::fputs("usage: recover_file repair --mode standard|advanced [--preview DIR] IN OUT.pptx\n", stderr);
        return 2;
    }
    const std::string input = fs::absolute(paths[0]).lexically_normal().string();
    const std::string output = paths[1];

    std::error_code ec;
    if (!fs::is_regular_file(input, ec)) {
        Status("Selected file is not valid.Please select another file to recover.");
        return 1;
    }
    // The damaged file is only ever read: refuse an output that is the input itself.
    if (fs::exists(output, ec) && fs::equivalent(input, output, ec)) {
        std::fputs("recover_file repair: OUT must not be IN\n", stderr);
        return 2;
    }

    // Nothing in the work folder is looked at before the run holds it.
    WorkDirLock lock;
    if (const int refused = HoldWorkFolder(lock, "repair"))
        return refused;
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    const std::string workFolder = app->GetWorkDir();
    if (LiesInside(input, workFolder) || LiesInside(output, workFolder)) {
        std::fputs("recover_file repair: IN and OUT must lie outside the work folder\n", stderr);
        return 2;
    }
    app->m_strFilePath = input;
    app->m_nRecoveryMode = mode == "advanced" ? 2 : 1;
    std::signal(SIGINT, &OnInterrupt);

    if (!previewDir.empty())
        fs::create_directories(previewDir, ec);
    PrintedPage page;
    PreviewSlides slides(workFolder, previewDir);
    RecoveryResults results;
    RecoveryOptions options;
    options.slidePreview = !previewDir.empty();
    options.heldLock = &lock;
    const RecoveryEnd end = RecoveryThread(page.Page(options.slidePreview ? &slides : nullptr), &results, options);
    if (!RecoveryCompleted(end))
        return 1;

    if (!CopyOut(results.Package(), output)) {
        Status("Recovery process aborted.");
        return 1;
    }
    std::printf("Repaired package written: %s\n", output.c_str());
    if (previewDir.empty())
        return 0;
    if (end != RecoveryEnd::Success) {
        Status("Slide preview failed.");
        return 3;
    }
    return slides.Failures() + WriteSlideThumbnails(slides, page.slideThumbnails, previewDir) == 0 ? 0 : 3;
}

CommandRegistrar reg("repair", "--mode standard|advanced [--preview DIR] IN OUT.pptx", &Repair);

}  // namespace
