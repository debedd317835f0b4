// Slide preview speed: the slide export through the presentation renderer against LibreOffice's
// own PDF conversion followed by pdftoppm at 800 x 600, on the same 20-slide deck, in one run.
// Prints the ratio of the mean times at the end.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/soffice_converter.h"
#include "platform/dispatch.h"
#include "platform/image_list.h"
#include "platform/list_view.h"
#include "tests/automation/minimal_deck.h"
#include "tests/support/temp_dir.h"

#include "bench/peer_timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets both the deck's slide count and the checks: the list must end with 20 items, and pdftoppm
// must write page-20.ppm.
constexpr int kSlides = 20;

// Counts items and nothing more. InsertItem returns the count before adding, so the items get 0,
// 1, 2 in turn, and the image list passed in is ignored.
class CountingList : public ListView {
public:
    void SetImageList(ImageList*) override {}
    int GetItemCount() override { return m_count; }
    int InsertItem(int, const std::string&, int) override { return m_count++; }
    bool EnsureVisible(int, bool) override { return true; }

private:
    int m_count = 0;
};

// Keeps the images with the mask applied, as a real image list does.
class KeepingImages : public ImageList {
public:
    // Each pixel whose RGB equals the mask colour's becomes 0, fully transparent, whatever its
    // alpha. With white, 0xFFFFFFFF becomes 0. The returned index is the new image's place, 0 for
    // the first.
    int Add(const QImage& image, QRgb maskColour) override
    {
        QImage masked = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < masked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((line[x] & 0xFFFFFFu) == (maskColour & 0xFFFFFFu))
                    line[x] = 0;
        }
        m_images.push_back(masked);
        return static_cast<int>(m_images.size()) - 1;
    }
    // The image is made at once rather than when shown, so the cost of making each thumbnail falls
    // inside the timed export.
    int AddDeferred(QSize, double, std::function<QImage()> make, QRgb maskColour) override
    {
        return Add(make(), maskColour);
    }
    int GetImageCount() const override { return static_cast<int>(m_images.size()); }

private:
    std::vector<QImage> m_images;
};

class Quiet : public ProgressBar, public TextControl {
public:
    void SetRange32(int, int) override {}
    void SetPos(int) override {}
    void ShowWindow(bool) override {}
    void SetWindowText(const std::string&) override {}
};

// Slides alternate between the two fill colours: odd-numbered slides get the first, even-numbered
// the second. dir is built before the constructor body runs, so the deck file can go inside it.
struct Deck {
    Deck()
    {
        std::vector<minimal_deck::Slide> slides;
        for (int i = 1; i <= kSlides; ++i)
            slides.push_back({"Slide " + std::to_string(i), i % 2 ? "C0504D" : "4F81BD"});
        path = (dir / "deck20.pptx").string();
        minimal_deck::Write(path, slides);
    }
    TempDir dir;
    std::string path;
};

// The static deck is made on the first call only. main calls this before any run, so writing the
// deck is never timed.
Deck& TheDeck()
{
    static Deck deck;
    return deck;
}

// Quotes text for a POSIX shell by closing the quote, adding an escaped quote and reopening: it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void BM_ExportSlidePreviews(benchmark::State& state)
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    for (auto _ : state) {
        TempDir work;
        CountingList list;
        KeepingImages images;
        Quiet quiet;
        const auto start = std::chrono::steady_clock::now();
        // The renderer's start, the export and CoUninitialize all fall inside the timed span.
        app->m_bRunning = 1;
        if (app->StartPowerPoint() != 1) {
            state.SkipWithError("the presentation renderer did not start");
            break;
        }
        const int result = app->ExportSlidePreviews(TheDeck().path, TheDeck().path, &list, &images, work.slash(),
                                                    &quiet, &quiet);
        CoUninitialize();
        Record(state, "export", start);
        if (result != 1 || list.GetItemCount() != kSlides) {
            state.SkipWithError("the export failed");
            break;
        }
    }
}

// soffice --convert-to pdf, then pdftoppm scaled to 800 x 600; freshProfile makes a new private
// profile each time, as the renderer does, otherwise one profile is made once and reused.
void PeerConversion(benchmark::State& state, bool freshProfile, const std::string& name)
{
    // kept lasts for the whole call, while work is new in each iteration.
    TempDir kept;
    for (auto _ : state) {
        TempDir work;
        const std::string profile = (freshProfile ? work.path() : kept.path()).string() + "/profile";
        const std::string convert = Quoted(FindSoffice()) + " --headless --norestore -env:UserInstallation=file://" +
                                    profile + " --convert-to pdf --outdir " + Quoted(work.path().string()) + " " +
                                    Quoted(TheDeck().path) + " >/dev/null 2>&1";
        // soffice names its output after the input, so deck20.pptx becomes deck20.pdf.
        const std::string pdf = work.slash() + "deck20.pdf";
        const std::string render = "pdftoppm -scale-to-x 800 -scale-to-y 600 " + Quoted(pdf) + " " +
                                   Quoted(work.slash() + "page") + " >/dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        // && skips pdftoppm when the conversion fails; both commands fall inside the timed span.
        const bool ok = std::system(convert.c_str()) == 0 && std::system(render.c_str()) == 0;
        Record(state, name, start);
        if (!ok || !fs::exists(work.slash() + "page-20.ppm")) {
            state.SkipWithError("the peer conversion failed");
            break;
        }
    }
}

void BM_SofficeThenPdftoppm_FreshProfile(benchmark::State& state)
{
    PeerConversion(state, true, "peer, fresh profile");
}

void BM_SofficeThenPdftoppm_ReusedProfile(benchmark::State& state)
{
    PeerConversion(state, false, "peer, reused profile");
}

// One run per repetition, the repetitions of the three interleaved at random (see main), so
// that a change in the machine's load falls on all three alike.
BENCHMARK(BM_ExportSlidePreviews)->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SofficeThenPdftoppm_FreshProfile)->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SofficeThenPdftoppm_ReusedProfile)->Iterations(1)->Repetitions(6)->ReportAggregatesOnly(true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// With no soffice installed, there is nothing to compare, and the program exits with 0, not as a
// failure.
int main(int argc, char** argv)
{
    if (FindSoffice().empty()) {
        std::fprintf(stderr, "LibreOffice (soffice) is not installed: nothing to measure\n");
        return 0;
    }
    TheDeck();
    if (!RunInterleaved(argc, argv))
        return 1;
    const double ours = MeanSeconds("export");
    for (const char* peer : {"peer, fresh profile", "peer, reused profile"}) {
        const double theirs = MeanSeconds(peer);
        // A ratio is printed only when both means are positive. For example, 1.2 s against 3.0 s
        // prints 0.40 x.
        if (ours > 0 && theirs > 0)
            std::printf("%d-slide preview: ExportSlidePreviews %.3f s, %s %.3f s, ratio %.2f x\n", kSlides, ours,
                        peer, theirs, ours / theirs);
    }
    return 0;
}
