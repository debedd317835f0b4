// recover_file repair: the wizard's recovery run with printed statuses instead of a page; the
// repaired package it keeps is then copied to the output path.
#include "app/recovery/recovery_results.h"
#include "app/recovery/recovery_run.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/exclusive_file.h"
#include "tools/recover_file/commands.h"
#include "tools/recover_file/preview.h"
#include "tools/recover_file/run_checks.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

void OnStopSignal(int)
{
    AfxGetApp()->m_bRunning.store(0);
}

// The output's temporary file is made beside it before the run starts, so an output that
// cannot be written is refused with the reason before anything is repaired; the finished
// package is linked into place, so a failed copy never leaves a half-written output, and an
// existing file is never replaced.
bool OpenOutput(const std::string& output, ExclusiveFile& file)
{
    std::error_code ec;
    if (fs::is_directory(output, ec)) {
        std::fprintf(stderr, "recover_file repair: cannot write %s: it is a folder\n", output.c_str());
        return false;
    }
    if (fs::exists(fs::symlink_status(output, ec))) {
        std::fprintf(stderr, "recover_file repair: cannot write %s: %s\n", output.c_str(), std::strerror(EEXIST));
        return false;
    }
    if (!file.CreateTemporaryBeside(fs::absolute(output).string())) {
        std::fprintf(stderr, "recover_file repair: cannot write %s: %s\n", output.c_str(),
                     std::strerror(file.Error()));
        return false;
    }
    return true;
}

// The preview folder receives this run's bitmaps and thumbnails only: it must be new or empty.
bool PreparePreviewFolder(const std::string& folder)
{
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec)) && !fs::is_empty(folder, ec)) {
        std::fprintf(stderr, "recover_file repair: --preview %s must be a new or empty folder\n", folder.c_str());
        return false;
    }
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "recover_file repair: cannot make the folder %s: %s\n", folder.c_str(),
                     ec ? ec.message().c_str() : "not a folder");
        return false;
    }
    return true;
}

// Ctrl+C and a termination request both ask for a stop, as the wizard's Stop button does.
void StopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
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
    if (!previewDir.empty() && LiesInside(previewDir, workFolder)) {
        std::fputs("recover_file repair: --preview DIR must lie outside the work folder\n", stderr);
        return 2;
    }
    ExclusiveFile outputFile;
    if (!OpenOutput(output, outputFile) || (!previewDir.empty() && !PreparePreviewFolder(previewDir)))
        return 2;
    app->m_strFilePath = input;
    app->m_nRecoveryMode = mode == "advanced" ? 2 : 1;
    StopOnSignals();

    PrintedPage page;
    PreviewSlides slides(workFolder, previewDir);
    RecoveryResults results;
    RecoveryOptions options;
    options.slidePreview = !previewDir.empty();
    options.heldLock = &lock;
    const RecoveryEnd end = RecoveryThread(page.Page(options.slidePreview ? &slides : nullptr), &results, options);
    if (!RecoveryCompleted(end))
        return 1;

    if (!outputFile.CopyFrom(results.Package()) || !outputFile.LinkTo(fs::absolute(output).string())) {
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
