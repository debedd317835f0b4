// Hostile files against ordinary decks of the same size, each repaired by the headless driver
// in a process of its own: time, peak memory and bytes written to disk, and their ratios.
#include "bench/peer_timing.h"
#include "tests/e2e/deck_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// The headless driver's path under the build folder; the benchmark stops with an error before
// building any deck when nothing is there.
const fs::path kTool = fs::path(DECKMENDER_BUILD_DIR) / "tools" / "recover_file";

// What one child run gave. If fork or the wait fails, every field keeps its default: zero seconds,
// memory and bytes, and exit code -1.
struct ChildRun {
    double seconds = 0;
    double maxRssMiB = 0;
    double writtenMiB = 0;
    int exitCode = -1;
};

// `recover_file repair` in a child with its own temporary folder; the child's resource usage
// is its own: peak resident memory and the bytes it wrote to the file system.
ChildRun RepairInChild(const fs::path& input, const fs::path& work)
{
    // Clearing the work folder first keeps a previous run's out.pptx and temporary files out of
    // this run. The tmp folder is made readable and writable by the owner only.
    fs::remove_all(work);
    fs::create_directories(work / "tmp");
    fs::permissions(work / "tmp", fs::perms::owner_all, fs::perm_options::replace);
    // The strings are made before fork, so the child's argv points into its own copy of them until
    // execv replaces its memory.
    const std::string tool = kTool.string(), in = input.string(), out = (work / "out.pptx").string();
    // The clock starts before fork, so the time includes making the child and loading the tool.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // Only the child takes this branch. It points TMPDIR into work/tmp, so the tool's temporary
    // files stay inside work, and it sends stdout, not stderr, to /dev/null.
    if (pid == 0) {
        ::setenv("TMPDIR", (work / "tmp").c_str(), 1);
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        // execv needs a null-terminated char* const* array, hence the nullptr and the const_cast.
        // If exec fails, _exit(127) leaves without flushing the parent's copied stdio buffers, and
        // the nonzero code marks the run as failed.
        const char* argv[] = {tool.c_str(), "repair", "--mode", "standard", in.c_str(), out.c_str(), nullptr};
        ::execv(tool.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ChildRun run;
    int status = 0;
    // wait4 fills usage with the resources of that one child only, not of earlier children.
    struct rusage usage {};
    // When fork or the wait fails, the work folder is left in place.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_maxrss is taken as KiB, as Linux reports it; for example, 204800 becomes 200 MiB.
    run.maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // Each block output is counted as 512 bytes, so 204800 blocks come to 100 MiB.
    run.writtenMiB = static_cast<double>(usage.ru_oublock) * 512.0 / 1048576.0;
    // A child killed by a signal has no exit status and gets -1, which the caller treats as a
    // failed repair.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    fs::remove_all(work);
    return run;
}

// A small deck whose parts come first, so that what follows them is all the hostile part.
void WriteDeckStart(std::ofstream& out)
{
    // Each entry is deflated and written as its local header and data, one after another.
    for (const auto& f : deck_builder::MakeDeck({3, 0, 64, false})) {
        const zip_builder::LocalEntry e = zip_builder::DeflatedEntry(f.name, f.bytes);
        const std::string bytes = e.Bytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// Writes count stored entries, each holding the single byte "x". They are named prefix, index,
// suffix: "ppt/media/i0.png" to "ppt/media/i19999.png" for the pictures.
void WriteEntries(std::ofstream& out, std::size_t count, const std::string& prefix, const std::string& suffix)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::string bytes = zip_builder::StoredEntry(prefix + std::to_string(i) + suffix, "x").Bytes();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// 20,000 one-byte .png pictures: about 1 MB.
void WriteTinyPictures(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    WriteDeckStart(out);
    WriteEntries(out, 20000, "ppt/media/i", ".png");
}

// 1,000,000 one-byte entries: about 39 MB.
void WriteMillionEntries(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
    WriteDeckStart(out);
    WriteEntries(out, 1000000, "e", "");
}

// One honest part of 300 MiB (right sizes and CRC) among the deck's parts.
void WriteOversizedPart(const fs::path& path)
{
    // One MiB of zeros is fed 300 times into a single raw deflate stream, and the CRC runs over
    // the same bytes. The part therefore truly inflates to 300 MiB, yet it takes little room on
    // disk.
    const std::string mib(1 << 20, '\0');
    z_stream zs{};
    // windowBits -15 gives raw deflate with no zlib header or trailer, the form a zip entry with
    // method 8 holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string data;
    char piece[65536];
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < 300; ++i) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mib.data()));
        zs.avail_in = static_cast<uInt>(mib.size());
        // A full output buffer means deflate may have more to give, so the loop drains it into
        // data until some room is left. Z_FINISH on the last MiB closes the stream.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(piece);
            zs.avail_out = sizeof piece;
            deflate(&zs, i == 299 ? Z_FINISH : Z_NO_FLUSH);
            data.append(piece, sizeof piece - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    zip_builder::LocalEntry part;
    part.name = "ppt/media/image1.emf";
    part.method = 8;
    part.crc = static_cast<std::uint32_t>(crc);
    part.data = std::move(data);
    part.compressedSize = static_cast<std::uint32_t>(part.data.size());
    // 300 << 20 is 314,572,800, which still fits the 32-bit size field.
    part.uncompressedSize = 300u << 20;
    std::ofstream out(path, std::ios::binary);
    WriteDeckStart(out);
    const std::string bytes = part.Bytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An ordinary deck of about `size` bytes: slides with incompressible pictures.
void WriteOrdinaryDeck(const fs::path& path, std::uintmax_t size)
{
    deck_builder::DeckOptions options;
    // Each noisy picture takes 3 x side x side bytes. The side is 196,608 bytes at 256 and 27,648
    // at 96. So the million-entry file of about 39 MB gets 198 pictures, while the 1 MB file gets
    // 36. There are never fewer slides than pictures, or fewer than three.
    options.pictureSide = size > (8u << 20) ? 256 : 96;
    options.noisyPictures = true;
    const std::uintmax_t picture = 3ull * options.pictureSide * options.pictureSide;
    options.pictures = static_cast<int>(std::max<std::uintmax_t>(1, size / picture));
    options.slides = std::max(options.pictures, 3);
    zip_builder::WriteArchive(path, deck_builder::MakeDeck(options));
}

struct Shape {
    const char* name;
    void (*write)(const fs::path&);
};
const Shape kShapes[] = {
    {"tiny_pictures", &WriteTinyPictures},
    {"million_entries", &WriteMillionEntries},
    {"oversized_part", &WriteOversizedPart},
};

void BM_HostileVsOrdinaryDeck(benchmark::State& state)
{
    if (!fs::exists(kTool)) {
        state.SkipWithError("recover_file is not built");
        return;
    }
    // state.range(0) runs from 0 to 2 by the DenseRange below, one entry of kShapes each.
    const Shape& shape = kShapes[state.range(0)];
    TempDir dir;
    const fs::path hostile = dir / "hostile.pptx";
    const fs::path ordinary = dir / "ordinary.pptx";
    shape.write(hostile);
    // The ordinary deck is sized to the hostile file just written, so the two differ in shape, not
    // in bytes.
    WriteOrdinaryDeck(ordinary, fs::file_size(hostile));
    ChildRun hostileRun, deckRun;
    const std::string name = shape.name;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        deckRun = RepairInChild(ordinary, dir / "deck-run");
        // The ordinary deck's time is the child's own wall time. The hostile time is handed to
        // Record along with the start taken just before its run.
        Seconds()[name + "/deck"].push_back(deckRun.seconds);
        start = std::chrono::steady_clock::now();
        hostileRun = RepairInChild(hostile, dir / "hostile-run");
        Record(state, name + "/hostile", start);
        if (deckRun.exitCode != 0 || hostileRun.exitCode != 0) {
            state.SkipWithError("a repair did not complete");
            break;
        }
    }
    // The times are means over every iteration recorded under each name. The memory and disk
    // figures below come from the last iteration only.
    const double hostileSeconds = MeanSeconds(name + "/hostile");
    const double deckSeconds = MeanSeconds(name + "/deck");
    state.counters["hostile_MiB"] = static_cast<double>(fs::file_size(hostile)) / 1048576.0;
    state.counters["deck_MiB"] = static_cast<double>(fs::file_size(ordinary)) / 1048576.0;
    state.counters["hostile_s"] = hostileSeconds;
    state.counters["deck_s"] = deckSeconds;
    state.counters["time_ratio"] = hostileSeconds / deckSeconds;
    state.counters["hostile_maxrss_MiB"] = hostileRun.maxRssMiB;
    state.counters["deck_maxrss_MiB"] = deckRun.maxRssMiB;
    state.counters["memory_ratio"] = hostileRun.maxRssMiB / deckRun.maxRssMiB;
    state.counters["hostile_written_MiB"] = hostileRun.writtenMiB;
    state.counters["deck_written_MiB"] = deckRun.writtenMiB;
    state.counters["written_ratio"] = hostileRun.writtenMiB / deckRun.writtenMiB;
}

}  // namespace

// Gives three instances, shape:0 to shape:2, each with two iterations whose times are set by hand.
BENCHMARK(BM_HostileVsOrdinaryDeck)
    ->DenseRange(0, 2)
    ->ArgName("shape")
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

// RunInterleaved replaces the usual benchmark main; the process exits with 1 when it returns
// false.
int main(int argc, char** argv)
{
    return RunInterleaved(argc, argv) ? 0 : 1;
}
