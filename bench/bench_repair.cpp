// Repair of a large deck (100+ MiB, many pictures) against `unzip -q` then `zip -qr` of the same
// deck in the same run. The rebuild's one-second pauses are left out of the ratio and reported.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/standard_repairs.h"
#include "package/workspace.h"
#include "platform/file_system.h"
#include "tests/e2e/deck_builder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> g_pausedMs{0};
void CountPause(unsigned ms)
{
    g_pausedMs += ms;
}

struct LargeDeck {
    TempDir dir;
    fs::path deck;
    LargeDeck()
    {
        deck = dir / "large.pptx";
        deck_builder::DeckOptions options;
        options.slides = 200;
        options.pictures = 140;
        options.pictureSide = 512;  // 768 KiB of noise each: about 105 MiB of pictures
        options.noisyPictures = true;
        zip_builder::WriteArchive(deck, deck_builder::MakeDeck(options));
        // The work folder lives in the user's temporary folder: keep it inside ours.
        fs::create_directory(dir / "tmp");
        fs::permissions(dir / "tmp", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
};

LargeDeck& Deck()
{
    static LargeDeck deck;
    return deck;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The recovery road of `recover_file repair`, from clearing the work folder to the copy of
// the rebuilt package. False when a stage fails.
bool Repair(const fs::path& input, const fs::path& output, int mode)
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    app->m_nRecoveryMode = mode;
    app->m_bRunning = 1;
    app->DeleteWorkDir();
    std::string templatePackage;
    if (app->WriteTemplatePackage(templatePackage) == 0)
        return false;
    const std::string work = app->GetWorkDir();
    const std::string damaged = work + DamagedPackageFolderName(app->GetFileNameFromPath(input.string()));
    const std::string templ = work + kTemplateFolderName;
    CreateFolder(damaged);
    CreateFolder(templ);
    if (app->UnpackPackages(input.string(), templatePackage, damaged + "/", templ + "/", nullptr) == 0)
        return false;
    if (app->RebuildPackage(damaged, templ) == 0)
        return false;
    app->DeleteFolder(damaged);
    app->m_arrImagePaths.clear();
    app->CollectImageFiles(templ + "/");
    const std::string rebuilt = work + kRebuiltPackageName;
    if (app->WritePackageArchive(rebuilt, templ, nullptr) == 0)
        return false;
    app->DeleteFolder(templ);
    std::error_code ec;
    fs::copy_file(rebuilt, output, fs::copy_options::overwrite_existing, ec);
    app->DeleteWorkDir();
    app->m_bRunning = 0;
    return !ec;
}

void BM_RepairAgainstUnzipZip(benchmark::State& state)
{
    LargeDeck& large = Deck();
    const int mode = static_cast<int>(state.range(0));
    const fs::path peer = large.dir / "peer";
    const fs::path output = large.dir / "repaired.pptx";
    PackagePauseFn previous = SetPackagePause(&CountPause);
    double repairTotal = 0, peerTotal = 0;
    unsigned pausedTotal = 0;
    for (auto _ : state) {
        fs::remove_all(peer);
        fs::create_directories(peer / "x");
        const std::string command = "cd '" + (peer / "x").string() + "' && unzip -q '" + large.deck.string() +
                                    "' && zip -qr ../out.zip .";
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip or zip failed");
            break;
        }
        const double peerSeconds = Seconds(start);

        g_pausedMs = 0;
        start = std::chrono::steady_clock::now();
        if (!Repair(large.deck, output, mode)) {
            state.SkipWithError("repair failed");
            break;
        }
        const double repairSeconds = Seconds(start);
        state.SetIterationTime(repairSeconds);
        repairTotal += repairSeconds;
        peerTotal += peerSeconds;
        pausedTotal += g_pausedMs;
    }
    SetPackagePause(previous);
    fs::remove_all(peer);
    const double n = static_cast<double>(state.iterations());
    state.counters["deck_MiB"] = static_cast<double>(fs::file_size(large.deck)) / (1 << 20);
    state.counters["repair_s"] = repairTotal / n;
    state.counters["unzip_zip_s"] = peerTotal / n;
    state.counters["ratio"] = repairTotal / peerTotal;
    // What the program would sleep on top of repair_s; not part of the ratio.
    state.counters["pauses_s"] = pausedTotal / n / 1000.0;
}

BENCHMARK(BM_RepairAgainstUnzipZip)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mode")
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
