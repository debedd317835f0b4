// The wizard's recovery run against the headless driver: the slide-preview page (real widgets,
// offscreen) runs a 20-slide deck, and `recover_file repair --preview` runs the same deck, one
// after the other in one process. Prints the ratio of the mean times at the end.
#include "app/wizard/tarn_file_preview_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/soffice_converter.h"
#include "platform/message_box.h"
#include "tests/e2e/deck_builder.h"
#include "tests/e2e/run_process.h"
#include "tests/support/temp_dir.h"

#include "bench/peer_timing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSlides = 20;
const fs::path kTool = fs::path(DECKMENDER_BUILD_DIR) / "tools" / "recover_file";

const DialogTemplate kParentTemplate{178, 500, 300, false, {}};

// Stands for the recovery-mode page that creates the slide-preview page.
class ParentPage : public CTarnWizardPage {
public:
    ParentPage() : CTarnWizardPage(kParentTemplate, nullptr) {}
};

// The deck and the temporary folder both runs share (so they share the renderer's profile).
struct Setup {
    Setup()
    {
        fs::create_directory(dir / "tmp");
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        zip_builder::WriteArchive(dir / "deck.pptx", deck_builder::MakeDeck({kSlides, 4, 96, false}));
    }
    TempDir dir;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_WizardRun(benchmark::State& state)
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    app->m_strFilePath = (TheSetup().dir / "deck.pptx").string();
    app->m_nRecoveryMode = 1;
    ParentPage parent;
    parent.Create();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CTarnFilePreviewDlg page(&parent);
        page.Create();
        page.ShowWindow(SW_SHOW);
        // An idle event loop, as the program's own, that looks for the run's end now and then.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (page.RunFinished())
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        Record(state, "wizard", start);
        if (page.LastEnd() != RecoveryEnd::Success) {
            state.SkipWithError("the wizard's run did not succeed");
            break;
        }
    }
    parent.DestroyWindow();
}

void BM_DriverRepairPreview(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        TempDir out;
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult r = RunProcess({kTool.string(), "repair", "--mode", "standard", "--preview",
                                            out.slash() + "preview", (setup.dir / "deck.pptx").string(),
                                            out.slash() + "out.pptx"},
                                           (setup.dir / "tmp").string(), std::chrono::seconds(300));
        Record(state, "driver", start);
        if (r.exitCode != 0) {
            state.SkipWithError("recover_file repair --preview failed");
            break;
        }
    }
}

// One run per repetition, the repetitions of both interleaved at random (see main), so that a
// change in the machine's load falls on both alike.
BENCHMARK(BM_WizardRun)->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverRepairPreview)->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (FindSoffice().empty() || !fs::exists(kTool)) {
        std::fprintf(stderr, "LibreOffice (soffice) or recover_file is missing: nothing to measure\n");
        return 0;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    // The run's closing message is answered at once, as a waiting user would.
    SetMessageBoxPresenter([](const MessageBoxRequest&) { return MessageBoxReply{}; });
    TheSetup();
    if (!RunInterleaved(argc, argv))
        return 1;
    const double wizard = MeanSeconds("wizard");
    const double driver = MeanSeconds("driver");
    if (wizard > 0 && driver > 0)
        std::printf("%d-slide deck: wizard's run %.3f s, recover_file repair --preview %.3f s, ratio %.2f x\n",
                    kSlides, wizard, driver, wizard / driver);
    return 0;
}
