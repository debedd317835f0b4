// libFuzzer target: ScanAndExtract over arbitrary archive bytes. Aborts when the progress
// messages break their rules or when anything appears outside the output folder.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/window.h"
#include "scanner/zip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An entry name holds at most 1023 bytes, so at most 341 "../" steps: an output folder nested
// deeper than that keeps every escape inside the sandbox, where the folders' times show it.
constexpr int kDepth = 342;

struct Sandbox {
    std::vector<std::string> chain;  // sandbox root, the nested folders, the leaf
    std::vector<timespec> times;
    std::string input;
    std::string out;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_scan_and_extract: %s\n", what);
    std::abort();
}

timespec ModifiedTime(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail("sandbox folder changed");
    return st.st_mtim;
}

// Removes this process's sandbox when the fuzzer ends normally; after a crash it stays.
void RemoveSandbox();

// Each process works in a folder of its own under the shared root, so that parallel jobs
// and workers never write into, empty or time one another's output folders.
Sandbox& TheSandbox()
{
    static Sandbox box = [] {
        const char* root = std::getenv("DECKMENDER_FUZZ_SANDBOX");
        const fs::path base = root ? fs::path(root) : fs::temp_directory_path() / "deckmender-fuzz-sandbox";
        fs::create_directories(base);
        std::string pattern = (base / "job.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make the sandbox folder");
        std::string path = pattern;
        Sandbox b;
        b.chain.push_back(path);
        for (int i = 0; i < kDepth; ++i) {
            path += "/d";
            b.chain.push_back(path);
        }
        fs::create_directories(path);
        b.input = path + "/input.zip";
        b.out = path + "/out/";
        fs::create_directories(b.out);
        std::ofstream(b.input, std::ios::binary).flush();
        for (const auto& p : b.chain)
            b.times.push_back(ModifiedTime(p));
        return b;
    }();
    static const bool removeAtExit = std::atexit(RemoveSandbox) == 0;
    (void)removeAtExit;
    return box;
}

void RemoveSandbox()
{
    std::error_code ignored;
    fs::remove_all(TheSandbox().chain.front(), ignored);
}

class CheckingWindow : public Window {
public:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (count++ == 0 ? message != WM_SCAN_SETRANGE || wParam != 0 || lParam != 1000
                         : message != WM_SCAN_SETPOS || wParam > 1000 || lParam != 0)
            Fail("bad progress message");
        last = wParam;
        return 1;
    }
    std::size_t count = 0;
    WPARAM last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sandbox& box = TheSandbox();
    {
        std::ofstream input(box.input, std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    AfxGetApp()->m_bRunning = 1;
    CheckingWindow window;
    Zip zip;
    zip.m_hNotifyWnd = &window;
    if (!zip.ScanAndExtract(box.input, box.out))
        Fail("an existing archive could not be scanned");
    if (window.last != 1000 || window.count < 3 || zip.m_file.IsOpen())
        Fail("run did not end with the archive closed and the bar at 1000");
    for (std::size_t i = 0; i < box.chain.size(); ++i) {
        const timespec t = ModifiedTime(box.chain[i]);
        if (t.tv_sec != box.times[i].tv_sec || t.tv_nsec != box.times[i].tv_nsec)
            Fail("something was written outside the output folder");
    }
    // Each input starts from an empty output folder (first-entry-wins would hide later runs).
    for (const auto& e : fs::directory_iterator(box.out))
        fs::remove_all(e.path());
    return 0;
}
