// Shared pieces of the scanner tests: recording window, scan fixture, reference model.
#include "tests/scanner/scan_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/support/zip_builder.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

// Prints a message as SETRANGE(0,1000) or SETPOS(p,0), so a failed comparison of two message lists
// shows readable entries; any other message code prints as "?".
std::ostream& operator<<(std::ostream& os, const Message& m)
{
    const char* name = m.message == WM_SCAN_SETRANGE ? "SETRANGE" : m.message == WM_SCAN_SETPOS ? "SETPOS" : "?";
    return os << name << "(" << m.wParam << "," << m.lParam << ")";
}

Message Range()
{
    return {WM_SCAN_SETRANGE, 0, 1000};
}

Message Pos(WPARAM position)
{
    return {WM_SCAN_SETPOS, position, 0};
}

// The message is stored before onMessage runs, so the first message gets index 0 and a callback
// that clears the running flag finds it already recorded; the reply is always 1.
LRESULT RecordingWindow::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    messages.push_back({message, wParam, lParam});
    if (onMessage)
        onMessage(messages.size() - 1);
    return 1;
}

std::function<void(std::size_t)> StopAfterMessage(std::size_t index)
{
    // Clears the flag only when the message with this zero-based index arrives; no other message
    // sets it back.
    return [index](std::size_t i) {
        if (i == index)
            AfxGetApp()->m_bRunning = 0;
    };
}

ModelResult ModelScan(const std::string& bytes, std::optional<std::size_t> stopAfter)
{
    // Whole chunks of 1 MiB are scanned first, each testing offsets up to 30 bytes before its end;
    // the remainder is then scanned up to its fourth-to-last byte.
    constexpr std::uint64_t kChunk = 1048576;
    const std::uint64_t length = bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ModelResult r;
    bool running = true;
    WPARAM last = static_cast<WPARAM>(-1);
    std::uint64_t localSteps = 0;
    auto send = [&](Message m) {
        if (m.message == WM_SCAN_SETPOS)
            last = m.wParam;
        r.messages.push_back(m);
        // After the message with index stopAfter is recorded, each later check of running sees it
        // cleared.
        if (stopAfter && r.messages.size() - 1 == *stopAfter)
            running = false;
    };
    // Past Zip::kManyCandidates, a candidate's message that repeats the last value is left out.
    auto sendSparing = [&](WPARAM value, bool spare) {
        if (!spare || value != last)
            send(Pos(value));
    };
    auto value = [&](std::uint64_t p) {
        // Scales an offset to 0..1000 and truncates: offset 30 in a 3,000-byte archive gives 10.
        return static_cast<WPARAM>(static_cast<double>(p) / static_cast<double>(length) * 1000.0);
    };
    auto position = [&](std::uint64_t p) { send(Pos(value(p))); };
    // Counts local candidates; from the one after the kManyCandidates-th on, a position equal to
    // the last one sent is dropped.
    auto localStep = [&](std::uint64_t p) { sendSparing(value(p), ++localSteps > Zip::kManyCandidates); };
    auto local = [&](std::uint64_t at) {
        return data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 3 && data[at + 3] == 4;
    };
    auto central = [&](std::uint64_t at) {
        return data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 1 && data[at + 3] == 2;
    };
    auto field = [&](std::uint64_t at) {
        return static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
    };

    send(Range());
    std::uint64_t start = 0;
    bool stopped = false;
    // Only whole chunks run here: 2,500,000 bytes give two passes, and an archive under 1 MiB goes
    // straight to the tail scan from offset 0.
    for (std::uint64_t k = 0; k < length / kChunk; ++k) {
        if (!running) {
            stopped = true;
            break;
        }
        std::uint64_t p = 0;
        while (p < kChunk - 30) {
            if (!running) {
                stopped = true;
                break;
            }
            const std::uint64_t at = start + p;
            if (local(at)) {
                // The signed 16-bit version, flags and extra length must not be negative and the
                // name length at most 1024; a header that fails is not recorded but is still
                // skipped as 30 bytes.
                if (field(at + 4) >= 0 && field(at + 6) >= 0 && field(at + 28) >= 0 && field(at + 26) <= 1024)
                    r.offsets.push_back(at);
                p += 30;
                localStep(start + p);
                continue;
            }
            if (central(at)) {
                r.offsets.push_back(at);
                p += 4;
            } else {
                p += 1;
            }
            // Checked after each step, so a jump of 4 or 30 bytes can pass over a multiple of
            // 10,000 without a message.
            if ((start + p) % 10000 == 0)
                position(start + p);
        }
        if (stopped)
            break;
        // The next chunk begins 30 bytes before where this one stopped: a header at 1,048,545
        // moves p to 1,048,575, so start becomes 1,048,545 and that header is recorded a second
        // time.
        start += p - 30;
    }
    // Needs four bytes left because length - start - 4 is unsigned; in this tail each local
    // candidate is recorded without the field checks and moves on only 4 bytes.
    if (!stopped && running && length - start >= 4) {
        for (std::uint64_t q = 0; q <= length - start - 4; ) {
            if (!running)
                break;
            const std::uint64_t at = start + q;
            if (local(at)) {
                r.offsets.push_back(at);
                q += 4;
                localStep(start + q);
                continue;
            }
            if (central(at)) {
                r.offsets.push_back(at);
                q += 4;
            } else {
                q += 1;
            }
            if ((start + q) % 10000 == 0)
                position(start + q);
        }
    }
    // Extraction messages: Pos(0), one position per candidate as i/n*1000 (four candidates give 0,
    // 250, 500, 750) until running is cleared, then Pos(1000) even after a stop.
    send(Pos(0));
    const std::size_t n = r.offsets.size();
    for (std::size_t i = 0; i < n && running; ++i)
        sendSparing(static_cast<WPARAM>(static_cast<double>(i) / static_cast<double>(n) * 1000.0),
                    n > Zip::kManyCandidates);
    send(Pos(1000));
    return r;
}

void ScannerTest::SetUp()
{
    fs::create_directory(m_dir / "out");
    m_out = (m_dir / "out").string() + "/";
    m_archive = m_dir / "archive.zip";
    // Progress goes to m_window, and the running flag is set so a scan starts; TearDown clears it
    // again.
    m_zip.m_hNotifyWnd = &m_window;
    AfxGetApp()->m_bRunning = 1;
}

void ScannerTest::TearDown()
{
    AfxGetApp()->m_bRunning = 0;
}

void ScannerTest::ClearOutput()
{
    fs::remove_all(m_dir / "out");
    fs::create_directory(m_dir / "out");
}

bool ScannerTest::Scan(const std::string& bytes)
{
    WriteFileBytes(m_archive, bytes);
    return ScanFile(m_archive);
}

bool ScannerTest::ScanFile(const fs::path& archive)
{
    return m_zip.ScanAndExtract(archive.string(), m_out);
}

bool ScannerTest::Exists(const std::string& relative) const
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link counts even if its target is missing; the
    // error_code form does not throw.
    return fs::symlink_status(OutPath(relative), ec).type() != fs::file_type::not_found;
}

std::vector<std::string> ScannerTest::Tree() const
{
    std::vector<std::string> paths;
    const fs::path root = m_dir.path() / "out";
    // Paths are relative to the output folder with "/" separators and sorted, so they compare with
    // the expected lists.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        paths.push_back(e.is_directory() ? rel + "/" : rel);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string HeaderBytes(std::uint16_t version, std::uint16_t flags, std::uint16_t nameLength,
                        std::uint16_t extraLength)
{
    zip_builder::LocalEntry e;
    e.version = version;
    e.flags = flags;
    e.nameLength = nameLength;
    e.extraLength = extraLength;
    return e.Header();
}
