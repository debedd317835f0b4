// End to end: damaged and intact decks go through `recover_file repair` and the results are
// opened with LibreOffice; intact decks must keep every slide, damaged ones must open.
#include "tests/e2e/deck_builder.h"
#include "tests/e2e/run_process.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The tool's path is fixed at build time; SetUp skips the tests when no file stands there.
const fs::path kTool = fs::path(DECKMENDER_BUILD_DIR) / "tools" / "recover_file";

// Returns a damaged copy of a deck's bytes; an unknown kind returns them unchanged.
std::string Damage(std::string bytes, const std::string& kind)
{
    if (kind == "truncated") {
        // Keeps the first 60 percent of the bytes: 50,000 bytes become 30,000.
        bytes.resize(bytes.size() * 6 / 10);
    } else if (kind == "central directory wiped") {
        // Searches from the end for the last match of the four-byte end-record signature. The
        // little-endian 32-bit value 16 bytes into that record, the central directory's offset in
        // the ZIP layout, is built most significant byte first by the loop. Everything from that
        // offset to the end is then zeroed.
        std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
        std::uint32_t offset = 0;
        for (int i = 3; i >= 0; --i)
            offset = offset << 8 | static_cast<unsigned char>(bytes[eocd + 16 + i]);
        std::fill(bytes.begin() + offset, bytes.end(), '\0');
    } else if (kind == "first local header zeroed") {
        // Zeroes the first 30 bytes, the fixed part of the first local file header in the ZIP
        // layout.
        std::fill(bytes.begin(), bytes.begin() + 30, '\0');
    } else if (kind == "block zeroed") {
        // Zeroes 4096 bytes from one third of the file: for 30,000 bytes, bytes 10,000 to 14,095.
        std::fill(bytes.begin() + bytes.size() / 3, bytes.begin() + bytes.size() / 3 + 4096, '\0');
    }
    return bytes;
}

struct Job {
    std::string name;     // unique: names the output and its PDF
    fs::path input;
    std::string mode;
    int expectedPages;    // -1: the package must open, with at least one page
    // Checked before expectedPages, which is then ignored; the corpus jobs pass 0 there.
    std::string pagesOf = {};  // when set: as many pages as this original converted alongside
    std::string mustShow = {};  // text that one of the pages must show
};

class RepairEndToEnd : public ::testing::Test {
protected:
    // Skips without the built tool, soffice or pdfinfo. Makes "in" for damaged inputs, "out" for
    // repaired decks and "pdf" for the conversions.
    void SetUp() override
    {
        if (!fs::exists(kTool))
            GTEST_SKIP() << "recover_file is not built";
        if (!ProgramOnPath("soffice") || !ProgramOnPath("pdfinfo"))
            GTEST_SKIP() << "LibreOffice or pdfinfo is not installed";
        fs::create_directories(dir / "in");
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "pdf");
    }

    fs::path Input(const std::string& name, const std::string& bytes)
    {
        WriteFileBytes(dir / "in" / name, bytes);
        return dir / "in" / name;
    }

    // Repairs every job (a few at a time, each with its own temporary folder), checks that the
    // input is unchanged, then opens every result with LibreOffice in one conversion.
    void RepairAndOpen(const std::vector<Job>& jobs, const std::vector<fs::path>& alsoConvert = {})
    {
        std::vector<std::future<void>> running;
        // Codes stay -1 for a job whose run never stores one.
        std::vector<int> codes(jobs.size(), -1);
        // Not vector<bool>: its elements share words, and the jobs write theirs at once.
        std::vector<char> unchanged(jobs.size(), 0);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            running.push_back(std::async(std::launch::async, [&, i] {
                const Job& job = jobs[i];
                const std::string before = ReadFileBytes(job.input);
                // Each job gets its own temporary folder, so jobs that run at once do not compete
                // for one work folder, which would refuse some of them.
                fs::path tmp = dir / ("tmp" + std::to_string(i));
                fs::create_directory(tmp);
                ::chmod(tmp.c_str(), 0700);
                ProcessResult r = RunProcess({kTool.string(), "repair", "--mode", job.mode, job.input.string(),
                                              (dir / "out" / (job.name + ".pptx")).string()},
                                             tmp.string(), std::chrono::minutes(10));
                codes[i] = r.exitCode;
                unchanged[i] = ReadFileBytes(job.input) == before;
            }));
            // Waits after every fourth job: with nine jobs it waits after the fourth and the
            // eighth, and the loop below waits for the ninth.
            if (running.size() == 4) {
                for (auto& f : running)
                    f.get();
                running.clear();
            }
        }
        for (auto& f : running)
            f.get();

        // A private LibreOffice profile in the test folder. Each PDF is named after its input's
        // stem, which is why job names must be unique and PDFs are looked up by job.name.
        std::vector<std::string> command = {"soffice", "--headless", "--norestore",
                                            "-env:UserInstallation=file://" + (dir / "profile").string(),
                                            "--convert-to", "pdf", "--outdir", (dir / "pdf").string()};
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(codes[i], 0) << jobs[i].name;
            EXPECT_TRUE(unchanged[i] != 0) << jobs[i].name << ": the input was changed";
            // Only outputs that exist are converted; a failed repair then has no PDF, and its page
            // check fails as well.
            if (fs::exists(dir / "out" / (jobs[i].name + ".pptx")))
                command.push_back((dir / "out" / (jobs[i].name + ".pptx")).string());
        }
        for (const auto& p : alsoConvert)
            command.push_back(p.string());
        // Ten more seconds per argument: 8 fixed arguments and 20 files give 600 + 280 = 880
        // seconds.
        ProcessResult converted = RunProcess(command, "", std::chrono::seconds(600 + 10 * command.size()));
        EXPECT_FALSE(converted.timedOut);

        for (const auto& job : jobs) {
            const int pages = PdfPageCount(dir / "pdf" / (job.name + ".pdf"));
            if (!job.pagesOf.empty()) {
                const int original = PdfPageCount(dir / "pdf" / (job.pagesOf + ".pdf"));
                ASSERT_GE(original, 1) << job.pagesOf << " itself does not convert";
                EXPECT_EQ(pages, original) << job.name << " lost slides";
            } else if (job.expectedPages < 0) {
                EXPECT_GE(pages, 1) << job.name << " does not open in LibreOffice";
            } else {
                EXPECT_EQ(pages, job.expectedPages) << job.name;
            }
            if (!job.mustShow.empty()) {
                EXPECT_NE(CommandOutput("pdftotext '" + (dir / "pdf" / (job.name + ".pdf")).string() + "' - 2>/dev/null").find(job.mustShow), std::string::npos)
                    << job.name << " does not show " << job.mustShow;
            }
        }
    }

    TempDir dir;
};

TEST_F(RepairEndToEnd, OwnDecksIntactKeepEverySlideAndDamagedOnesOpen)
{
    std::vector<Job> jobs;
    // Each deck is built from its options, with slides as the first field, and is repaired in both
    // modes; each result must keep every slide.
    const std::vector<std::pair<std::string, deck_builder::DeckOptions>> decks = {
        {"one", {1, 0, 64, false}},
        {"three", {3, 1, 64, false}},
        {"twelve", {12, 4, 96, true}},
    };
    std::string twelve;
    for (const auto& [name, options] : decks) {
        const fs::path archive = dir / "in" / (name + ".pptx");
        zip_builder::WriteArchive(archive, deck_builder::MakeDeck(options));
        if (name == "twelve")
            twelve = ReadFileBytes(archive);
        for (const char* mode : {"standard", "advanced"})
            jobs.push_back({name + "-" + mode, archive, mode, options.slides});
    }
    for (const char* kind : {"truncated", "central directory wiped", "first local header zeroed", "block zeroed"}) {
        std::string stem = kind;
        // File stems without spaces: "block zeroed" becomes "block_zeroed".
        std::replace(stem.begin(), stem.end(), ' ', '_');
        const fs::path input = Input(stem + ".pptx", Damage(twelve, kind));
        for (const char* mode : {"standard", "advanced"})
            jobs.push_back({stem + "-" + mode, input, mode, -1});
    }
    // A deck that lost its second slide: the other eleven, the last one included, come out.
    auto files = deck_builder::MakeDeck({12, 0, 64, false});
    // Drops the second slide's part and its relationships, so the deck has slides 1 and 3 to 12.
    std::erase_if(files, [](const zip_builder::ArchiveFile& f) {
        return f.name == "ppt/slides/slide2.xml" || f.name == "ppt/slides/_rels/slide2.xml.rels";
    });
    zip_builder::WriteArchive(dir / "in" / "gap.pptx", files);
    jobs.push_back({"gap-standard", dir / "in" / "gap.pptx", "standard", 11, {}, "Slide 12"});
    RepairAndOpen(jobs);
}

TEST_F(RepairEndToEnd, CorpusDecks)
{
    const fs::path corpus = CorpusDir();
    // An empty path means no corpus is present, and the test is skipped.
    if (corpus.empty())
        GTEST_SKIP() << "no corpus";
    std::vector<Job> jobs;
    std::vector<fs::path> originals;
    // Every intact deck keeps all its slides; a few of them, cut short, must still open.
    const std::set<std::string> alsoTruncated = {"test.pptx",       "prs-notes.pptx",   "shp-picture.pptx",
                                                 "cht-charts.pptx", "sld-slides.pptx", "txt-text.pptx"};
    std::vector<fs::path> decks;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".pptx")
            decks.push_back(entry.path());
    // Sorted, so jobs and conversions run in the same order on every run.
    std::sort(decks.begin(), decks.end());
    for (const fs::path& original : decks) {
        const std::string stem = original.stem().string();
        // The original converted beside the results tells how many pages all its slides make.
        originals.push_back(original);
        // Compares against the original's own PDF, named after its stem, which is converted in the
        // same call.
        jobs.push_back({stem + "-intact", original, "standard", 0, stem});
        if (alsoTruncated.count(original.filename().string()) != 0)
            jobs.push_back({stem + "-truncated",
                            Input(stem + "-cut.pptx", Damage(ReadFileBytes(original), "truncated")), "standard", -1});
    }
    RepairAndOpen(jobs, originals);
}

}  // namespace
