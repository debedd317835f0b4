// The converter's waits on small scripts standing in for soffice: a Stop ends a conversion at
// once, the time limit grows with the deck, and soffice is found on PATH.
#include "automation/soffice_converter.h"
#include "tests/automation/minimal_deck.h"
#include "tests/automation/process_check.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void WriteScript(const fs::path& path, const std::string& body)
{
    WriteFileBytes(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

TEST(SofficeConverter, StopEndsARunningConversionAtOnceAndStartsNoOther)
{
    TempDir root;
    const fs::path started = root / "started";
    // Never finishes on its own; says when it runs.
    const std::string fake = root.slash() + "fake-soffice";
    WriteScript(fake, "echo run >> '" + started.string() + "'\nwhile :; do sleep 1; done\n");
    const std::string input = root.slash() + "deck.pptx";
    WriteFileBytes(input, "x");

    std::atomic<int> running{1};
    std::optional<Clock::time_point> cleared;
    {
        // A limit far beyond the waits below: only the Stop can end this conversion in time.
        SofficeConverter converter(fake, root.slash(), 2min, std::string(), &running);
        std::thread stopper([&] {
            const auto deadline = Clock::now() + 90s;
            while (!fs::exists(started) && Clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            cleared = Clock::now();
            running = 0;
        });
        std::string pdf;
        EXPECT_FALSE(converter.ConvertToPdf(input, &pdf));
        const auto ended = Clock::now();
        stopper.join();
        ASSERT_TRUE(fs::exists(started)) << "the stand-in never ran";
        const auto afterStop = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *cleared);
        RecordProperty("conversion_end_after_stop_ms", static_cast<int>(afterStop.count()));
        EXPECT_LT(afterStop, 60s) << "the conversion ran on after the Stop";
        EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());

        // Stopped: the next conversion does not start soffice at all.
        EXPECT_FALSE(converter.ConvertToPdf(input, &pdf));
        EXPECT_EQ(ReadFileBytes(started), "run\n");
    }
    EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());
}

// A stand-in that takes a few seconds to convert: with a base limit of one second it only
// finishes when the deck earns it more time, minutes of it for the two large decks here.
TEST(SofficeConverter, TheTimeLimitGrowsWithTheDecksSlidesAndBytes)
{
    TempDir root;
    const std::string fake = root.slash() + "slow-soffice";
    WriteScript(fake,
                "out=; prev=\n"
                "for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                "sleep 4\n"
                "name=$(basename \"$prev\")\n"
                "echo pdf > \"$out/${name%.*}.pdf\"\n");
    std::vector<minimal_deck::Slide> slides(28, minimal_deck::Slide{"Slide", "C00000"});
    minimal_deck::Write(root / "28-slides.pptx", slides);
    WriteFileBytes(root / "few-bytes.pptx", "x");
    WriteFileBytes(root / "24-mib-no-slides.pptx", std::string(24 << 20, 'z'));
    const struct {
        const char* name;
        bool converted;
    } cases[] = {{"few-bytes.pptx", false}, {"28-slides.pptx", true}, {"24-mib-no-slides.pptx", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SofficeConverter converter(fake, root.slash(), 1s);
        std::string pdf;
        EXPECT_EQ(converter.ConvertToPdf((root / c.name).string(), &pdf), c.converted);
        if (c.converted) {
            EXPECT_EQ(ReadFileBytes(pdf), "pdf\n");
        }
    }
    EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());
}

TEST(FindSoffice, TakesTheFirstExecutableSofficeOnThePath)
{
    TempDir root;
    const fs::path plain = root / "plain", folder = root / "folder", good = root / "good", later = root / "later";
    for (const fs::path& dir : {plain, folder, good, later})
        fs::create_directory(dir);
    WriteFileBytes(plain / "soffice", "not executable");
    fs::create_directory(folder / "soffice");
    WriteScript(good / "soffice", "exit 0\n");
    WriteScript(later / "soffice", "exit 0\n");

    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    const struct {
        std::string path;
        std::string found;
    } cases[] = {
        {plain.string() + ":" + folder.string() + ":" + good.string() + ":" + later.string(),
         (good / "soffice").string()},
        {later.string() + ":" + good.string(), (later / "soffice").string()},
        {plain.string() + ":" + folder.string(), ""},
        {(root / "absent").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(FindSoffice(), c.found);
    }
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
