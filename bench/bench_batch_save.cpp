// The batch Save of 50 damaged decks against `recover_file repair` run on each deck in turn, in
// the same run. The rebuild's pauses are the same on both sides (same decks, same code): the
// batch side counts them instead of sleeping, and they are taken off the peer's time.
#include "app/multiple_files/batch_save.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/standard_repairs.h"
#include "platform/message_box.h"
#include "tests/e2e/damaged_decks.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kDecks = 50;

std::atomic<unsigned> g_pausedMs{0};
void CountPause(unsigned ms)
{
    g_pausedMs += ms;
}

struct Decks {
    TempDir dir;
    std::vector<std::string> paths;
    Decks()
    {
        for (const fs::path& deck : damaged_decks::Make(dir / "decks", kDecks))
            paths.push_back(deck.string());
        // The work folder lives in the user's temporary folder: keep it inside ours.
        fs::create_directory(dir / "tmp");
        fs::permissions(dir / "tmp", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool RunPeer(const Decks& decks, const fs::path& out)
{
    const std::string tool = DECKMENDER_BUILD_DIR "/tools/recover_file";
    for (std::size_t i = 0; i < decks.paths.size(); ++i) {
        const std::string command = "'" + tool + "' repair --mode standard '" + decks.paths[i] + "' '" +
                                    (out / ("deck" + std::to_string(i) + "_repaired.pptx")).string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

void BM_BatchSaveAgainstRecoverFile(benchmark::State& state)
{
    Decks decks;
    AfxGetApp()->m_nRecoveryMode = 1;
    MessageBoxPresenter previousBox = SetMessageBoxPresenter([](const MessageBoxRequest&) { return MessageBoxReply{}; });
    double batchTotal = 0, peerTotal = 0;
    unsigned pausedTotal = 0;
    int repaired = 0;
    for (auto _ : state) {
        const fs::path peerOut = decks.dir / "peer", batchOut = decks.dir / "batch";
        fs::remove_all(peerOut);
        fs::remove_all(batchOut);
        fs::create_directories(peerOut);
        fs::create_directories(batchOut);

        auto start = std::chrono::steady_clock::now();
        if (!RunPeer(decks, peerOut)) {
            state.SkipWithError("recover_file repair failed");
            break;
        }
        const double peerSeconds = Seconds(start);

        PackagePauseFn previousPause = SetPackagePause(&CountPause);
        g_pausedMs = 0;
        SaveRequest request;
        request.destinationFolder = batchOut.string();
        BatchSave batch;
        start = std::chrono::steady_clock::now();
        if (!batch.Start(request, decks.paths)) {
            SetPackagePause(previousPause);
            state.SkipWithError("the batch did not start");
            break;
        }
        batch.Join();
        const double batchSeconds = Seconds(start);
        SetPackagePause(previousPause);
        repaired = batch.Summary().repaired;

        const double peerWork = peerSeconds - g_pausedMs / 1000.0;
        state.SetIterationTime(batchSeconds);
        batchTotal += batchSeconds;
        peerTotal += peerWork;
        pausedTotal += g_pausedMs;
    }
    SetMessageBoxPresenter(previousBox);
    const double n = static_cast<double>(state.iterations());
    state.counters["decks"] = kDecks;
    state.counters["repaired"] = repaired;
    state.counters["batch_s"] = batchTotal / n;
    state.counters["recover_file_s"] = peerTotal / n;
    state.counters["ratio"] = batchTotal / peerTotal;
    // What both sides sleep on top of their work; not part of the ratio.
    state.counters["pauses_s"] = pausedTotal / n / 1000.0;
}

BENCHMARK(BM_BatchSaveAgainstRecoverFile)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
