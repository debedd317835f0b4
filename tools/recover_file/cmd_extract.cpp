// recover_file extract IN OUTDIR: scans IN and extracts its entries below OUTDIR (made when
// missing) with the running flag set; exits 0 when the scan ran, 1 when IN could not be opened,
// 2 on bad arguments, 3 on a file error.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/file.h"
#include "scanner/zip.h"
#include "tools/recover_file/commands.h"

#include <cstdio>
#include <filesystem>

namespace {

int Extract(const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0].empty() || args[1].empty()) {
        std::fputs("usage: recover_file extract IN OUTDIR\n", stderr);
        return 2;
    }
    std::string folder = args[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "not a folder: %s\n", folder.c_str());
        return 2;
    }
    if (folder.back() != '/')
        folder += '/';
    AfxGetApp()->m_bRunning = 1;
    Zip zip;
    try {
        const bool ok = zip.ScanAndExtract(args[0], folder);
        AfxGetApp()->m_bRunning = 0;
        if (!ok)
            std::fprintf(stderr, "cannot open %s\n", args[0].c_str());
        return ok ? 0 : 1;
    } catch (const FileException& e) {
        AfxGetApp()->m_bRunning = 0;
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}

CommandRegistrar reg("extract", "IN OUTDIR", Extract);

}  // namespace
