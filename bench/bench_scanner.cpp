// Benchmarks of the damaged archive scanner against peers run in the same process:
// the signature scan against memchr over the same bytes (read the same way, and in memory), the whole extraction of a large
// deck against `unzip -qo` of the same file, and files of nothing but signatures against that
// deck (time and peak memory, each in a child of its own). Each reports its ratio as a counter.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/window.h"
#include "platform/file.h"
#include "scanner/zip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Converts a steady_clock duration to seconds as a double, so that the timings of several
// iterations can be summed and divided.
double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Fills the string 8 bytes per 64-bit draw, with a fixed seed so that a given size and seed give
// the same bytes on every run. A tail shorter than 8 bytes would stay zero, but every size used
// here is a multiple of 8.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(&out[i], &v, 8);
    }
    return out;
}

std::string SlideXml(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out;
    // Appends whole paragraphs until the text reaches size, so the last one usually overshoots and
    // is cut mid-tag by the resize below.
    while (out.size() < size)
        out += "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(1000 + rng() % 3000) +
               "\"/><a:t>Item " + std::to_string(rng() % 100000) + "</a:t></a:r></a:p>\n";
    out.resize(size);
    return out;
}

// Reads the whole file once so that the timed runs find it in the page cache.
void Warm(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    // Loops while a full 1 MiB read succeeds or the final short read still returned bytes; it
    // stops once a read returns nothing.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// Removing the folder and then recreating it leaves it empty, so extracted files from one run are
// not there for the next.
void ClearFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directory(folder);
}

// memchr jumps to the next 'P', and the pointer steps one past it so the search goes on. When p
// reaches end, memchr searches 0 bytes and returns null. For example, "PKxP" gives 2.
std::size_t CountP(const unsigned char* p, const unsigned char* end)
{
    std::size_t hits = 0;
    while ((p = static_cast<const unsigned char*>(std::memchr(p, 'P', end - p))) != nullptr) {
        ++hits;
        ++p;
    }
    return hits;
}

// The peer: the same 1 MiB reads, then memchr to every 'P', the only byte that can start a
// signature.
std::size_t MemchrPass(const std::string& path)
{
    File file;
    if (!file.Open(path, File::modeRead))
        return 0;
    // Each byte falls in exactly one 1 MiB read, so a 'P' at the edge of a read is counted once. A
    // file that cannot be opened gives 0 hits.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[1 << 20]);
    std::size_t hits = 0;
    for (;;) {
        const std::size_t got = file.Read(buffer.get(), 1 << 20);
        if (got == 0)
            break;
        hits += CountP(buffer.get(), buffer.get() + got);
    }
    return hits;
}

void BM_SignatureScanVsMemchr(benchmark::State& state)
{
    TempDir dir;
    const fs::path archive = dir / "noise.bin";
    // 256u << 20 is 268435456 bytes, 256 MiB of random noise.
    const std::size_t size = 256u << 20;
    const std::string bytes = RandomBytes(size, 42);
    std::ofstream(archive, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Warm(archive);
    ClearFolder(dir / "out");
    // The flag is held at 1 for all iterations and set back to 0 after the loop.
    AfxGetApp()->m_bRunning = 1;
    double scanTotal = 0;
    double memchrTotal = 0;
    double inMemoryTotal = 0;
    std::size_t candidates = 0;
    // Each iteration times three passes back to back over the same 256 MiB: the scanner (t0 to
    // t1), memchr with file reads (t1 to t2) and memchr in memory (t2 to t3).
    for (auto _ : state) {
        Zip zip;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(zip.ScanAndExtract(archive.string(), dir.slash() + "out/"));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(MemchrPass(archive.string()));
        const auto t2 = Clock::now();
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        benchmark::DoNotOptimize(CountP(data, data + bytes.size()));
        const auto t3 = Clock::now();
        scanTotal += Seconds(t1 - t0);
        memchrTotal += Seconds(t2 - t1);
        inMemoryTotal += Seconds(t3 - t2);
        // This is overwritten each iteration, so the counter shows the last run's candidate count.
        candidates = static_cast<std::size_t>(zip.m_candidateCount);
        // With UseManualTime, only the scanner's time becomes the reported iteration time. The
        // peers appear only in the counters.
        state.SetIterationTime(Seconds(t1 - t0));
        // Emptying the output folder between iterations is kept out of the timing.
        state.PauseTiming();
        ClearFolder(dir / "out");
        state.ResumeTiming();
    }
    AfxGetApp()->m_bRunning = 0;
    const double n = static_cast<double>(state.iterations());
    // Throughput is MiB per pass times passes, over total seconds. For example, 256 MiB times 5
    // iterations over 10 s gives 128 MiB/s.
    state.counters["scan_MiB_per_s"] = size / 1048576.0 * n / scanTotal;
    state.counters["memchr_MiB_per_s"] = size / 1048576.0 * n / memchrTotal;
    // Both passes cover the same bytes, so the ratio of their times is the scanner's speed as a
    // fraction of memchr's. With memchr at 2 s and the scan at 4 s, it is 0.5.
    state.counters["scan_speed_vs_memchr"] = memchrTotal / scanTotal;  // target >= 0.25
    // A harder peer: memchr over the bytes already in memory, without any reads.
    state.counters["memchr_in_memory_MiB_per_s"] = size / 1048576.0 * n / inMemoryTotal;
    state.counters["scan_speed_vs_memchr_in_memory"] = inMemoryTotal / scanTotal;
    state.counters["candidates"] = static_cast<double>(candidates);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// A deck of about 120 MiB: 300 media files of 256 KiB to 512 KiB (incompressible, as JPEG and
// PNG data are) and 400 slide parts, written by minizip.
void WriteLargeDeck(const fs::path& path)
{
    // There are 801 entries: 1 content-types part, 400 slides, 100 relationship parts (every
    // fourth slide) and 300 media files. Media take 256 KiB plus (i % 5) times 64 KiB, which sums
    // to 115200 KiB, about 112.5 MiB.
    std::vector<zip_builder::ArchiveFile> files;
    files.push_back({"[Content_Types].xml", SlideXml(4000, 1), true, false});
    for (int i = 1; i <= 400; ++i) {
        files.push_back({"ppt/slides/slide" + std::to_string(i) + ".xml", SlideXml(40000, i), true, false});
        if (i % 4 == 0)
            files.push_back({"ppt/slides/_rels/slide" + std::to_string(i) + ".xml.rels", SlideXml(900, i), true, false});
    }
    for (int i = 1; i <= 300; ++i)
        files.push_back({"ppt/media/image" + std::to_string(i) + (i % 3 ? ".png" : ".jpeg"),
                         RandomBytes((256u << 10) + (i % 5) * (64u << 10), i), true, false});
    zip_builder::WriteArchive(path, files);
}

void BM_ExtractVsUnzip(benchmark::State& state)
{
    TempDir dir;
    const fs::path deck = dir / "large.pptx";
    WriteLargeDeck(deck);
    Warm(deck);
    // Single quotes keep the shell from splitting the paths. -q runs quietly and -o overwrites
    // without asking.
    const std::string unzip = "unzip -qo '" + deck.string() + "' -d '" + (dir / "unzipped").string() + "'";
    AfxGetApp()->m_bRunning = 1;
    double scanTotal = 0;
    double unzipTotal = 0;
    for (auto _ : state) {
        // Both output folders are emptied outside the timing, so neither tool finds files from the
        // previous iteration.
        state.PauseTiming();
        ClearFolder(dir / "out");
        ClearFolder(dir / "unzipped");
        state.ResumeTiming();
        Zip zip;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(zip.ScanAndExtract(deck.string(), dir.slash() + "out/"));
        const auto t1 = Clock::now();
        // The unzip time includes starting the shell, because std::system is timed by wall clock.
        if (std::system(unzip.c_str()) != 0)
            state.SkipWithError("unzip failed");
        const auto t2 = Clock::now();
        scanTotal += Seconds(t1 - t0);
        unzipTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    AfxGetApp()->m_bRunning = 0;
    const double n = static_cast<double>(state.iterations());
    state.counters["deck_MiB"] = static_cast<double>(fs::file_size(deck)) / 1048576.0;
    state.counters["extract_s"] = scanTotal / n;
    state.counters["unzip_s"] = unzipTotal / n;
    // Values under 1 mean the extraction beat unzip. For example, 1.8 s against 1.5 s gives 1.2.
    state.counters["extract_time_vs_unzip"] = scanTotal / unzipTotal;  // target <= 1.2
}

// A window that only counts the progress messages it is sent.
class CountingWindow : public Window {
public:
    // Every message is counted and answered with 1, whatever its kind.
    LRESULT Send(UINT, WPARAM, LPARAM) override
    {
        ++count;
        return 1;
    }
    std::uint64_t count = 0;
};

// A value of -1 in seconds marks a child that failed. maxRssMiB is the child's peak resident
// memory, and messages is the count the child sent back through the pipe.
struct ChildRun {
    double seconds = 0;
    double maxRssMiB = 0;
    std::uint64_t messages = 0;
};

// Unpacks the archive in a child process, so that its peak memory is its own.
ChildRun UnpackInChild(const fs::path& archive, const fs::path& out)
{
    ClearFolder(out);
    int pipeFds[2];
    // If the pipe cannot be made, the caller gets a ChildRun of zeros.
    if (::pipe(pipeFds) != 0)
        return {};
    // The clock starts before fork, so the time includes process creation and the wait.
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    // The child runs the scan with a counting window and writes the count into the pipe. _exit
    // leaves without running atexit handlers or static destructors. It exits 0 only when the scan
    // succeeded and all 8 bytes of the count were written.
    if (pid == 0) {
        ::close(pipeFds[0]);
        AfxGetApp()->m_bRunning = 1;
        CountingWindow window;
        Zip zip;
        zip.m_hNotifyWnd = &window;
        const bool ok = zip.ScanAndExtract(archive.string(), out.string() + "/");
        const ssize_t written = ::write(pipeFds[1], &window.count, sizeof window.count);
        ::_exit(ok && written == sizeof window.count ? 0 : 1);
    }
    ::close(pipeFds[1]);
    ChildRun run;
    // The parent has closed its own write end, so a child that dies before writing yields
    // end-of-file rather than a hang, and the count then stays 0.
    if (::read(pipeFds[0], &run.messages, sizeof run.messages) != sizeof run.messages)
        run.messages = 0;
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = Seconds(Clock::now() - t0);
    // wait4 reports usage for that child alone. On Linux ru_maxrss is in kilobytes, so dividing by
    // 1024 gives MiB.
    run.maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A child that was killed by a signal or exited nonzero is marked with -1 seconds.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.seconds = -1;
    return run;
}

// Files of the deck's size made of nothing but candidates: central-directory signatures (one
// every 4 bytes), and plausible local headers with sizes 0 (one every 30 bytes).
void BM_ManyCandidatesVsOrdinaryDeck(benchmark::State& state)
{
    TempDir dir;
    const fs::path deck = dir / "large.pptx";
    WriteLargeDeck(deck);
    const std::uint64_t size = fs::file_size(deck);
    // A 4-byte piece puts a signature at every 4th byte.
    const std::string central("PK\x01\x02", 4);
    std::string localHeader("PK\x03\x04", 4);
    // The signature plus 26 zero bytes makes a 30-byte local header whose fields are all zero.
    localHeader += std::string(26, '\0');
    const std::vector<std::pair<std::string, fs::path>> files = {{central, dir / "central.bin"},
                                                                 {localHeader, dir / "local.bin"}};
    for (const auto& [piece, path] : files) {
        std::ofstream outFile(path, std::ios::binary);
        std::string block;
        // For the 4-byte piece the block is exactly 1048576 bytes. For the 30-byte piece it takes
        // 34953 copies, 1048590 bytes.
        while (block.size() < (1u << 20))
            block += piece;
        // The last write is cut to what remains, so each file matches the deck's size exactly. A
        // piece at the end may be truncated.
        for (std::uint64_t written = 0; written < size; written += block.size())
            outFile.write(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
    }
    for (const fs::path& path : {deck, files[0].second, files[1].second})
        Warm(path);
    ChildRun deckRun, centralRun, localRun;
    // Each iteration runs the three unpacks one after another. Each run empties the shared output
    // folder first.
    for (auto _ : state) {
        deckRun = UnpackInChild(deck, dir / "out");
        centralRun = UnpackInChild(files[0].second, dir / "out");
        localRun = UnpackInChild(files[1].second, dir / "out");
        if (deckRun.seconds < 0 || centralRun.seconds < 0 || localRun.seconds < 0)
            state.SkipWithError("an unpack failed");
        // The reported iteration time is the central-signature file's run.
        state.SetIterationTime(centralRun.seconds);
    }
    // The runs are overwritten each iteration, so these counters describe the last iteration only.
    state.counters["file_MiB"] = static_cast<double>(size) / 1048576.0;
    state.counters["deck_s"] = deckRun.seconds;
    state.counters["central_s"] = centralRun.seconds;
    state.counters["local_s"] = localRun.seconds;
    // For example, a central run of 6 s against a deck run of 2 s gives 3.
    state.counters["central_time_vs_deck"] = centralRun.seconds / deckRun.seconds;
    state.counters["local_time_vs_deck"] = localRun.seconds / deckRun.seconds;
    state.counters["deck_maxrss_MiB"] = deckRun.maxRssMiB;
    state.counters["central_maxrss_MiB"] = centralRun.maxRssMiB;
    state.counters["local_maxrss_MiB"] = localRun.maxRssMiB;
    state.counters["central_memory_vs_deck"] = centralRun.maxRssMiB / deckRun.maxRssMiB;
    state.counters["local_memory_vs_deck"] = localRun.maxRssMiB / deckRun.maxRssMiB;
    state.counters["deck_messages"] = static_cast<double>(deckRun.messages);
    state.counters["central_messages"] = static_cast<double>(centralRun.messages);
    state.counters["local_messages"] = static_cast<double>(localRun.messages);
}

}  // namespace

// Setup happens outside each loop, so the large files are built once per benchmark call. Fixed
// iteration counts keep the runs few.
BENCHMARK(BM_ManyCandidatesVsOrdinaryDeck)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureScanVsMemchr)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractVsUnzip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// This supplies main, which parses the benchmark flags and runs the registered benchmarks.
BENCHMARK_MAIN();
