// Zip: opening the archive and the signature scan that fills the candidate list.
// The extraction of the candidates is in zip_extract.cpp.
#include "scanner/zip.h"

#include "app/tarn_slidemend_dlg_proj_app.h"
#include "scanner/le_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kSkipWindow = 65536;  // the running flag is read at least this often
constexpr std::uint64_t kProgressStep = 10000;

bool IsLocalSignature(const unsigned char* p)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == 3 && p[3] == 4;
}

bool IsCentralSignature(const unsigned char* p)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == 1 && p[3] == 2;
}

// The fields a chunk tests before it records a local header, each read as signed.
bool IsPlausibleHeader(const unsigned char* header)
{
    LeReader r(header, Zip::kHeaderSize);
    r.Skip(4);
    const std::int16_t version = r.I16();
    const std::int16_t flags = r.I16();
    r.Skip(18);
    const std::int16_t nameLength = r.I16();
    const std::int16_t extraLength = r.I16();
    return r.Ok() && version >= 0 && flags >= 0 && extraLength >= 0 && nameLength <= 1024;
}

}  // namespace

bool Zip::IsRunning()
{
    return AfxGetApp()->m_bRunning.load() != 0;
}

Zip::Zip() = default;
Zip::~Zip() = default;

bool Zip::ScanAndExtract(std::string archivePath, std::string outputFolder)
{
    m_headerOffsets.clear();
    if (!m_file.Open(archivePath, File::modeRead))
        return false;
    try {
        const std::uint64_t length = m_file.GetLength();
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunkSize]);
        if (!buffer) {
            m_file.Close();
            return false;
        }
        SendMessage(m_hNotifyWnd, WM_SCAN_SETRANGE, 0, 1000);
        Scan(std::move(buffer), length);
        Extract(outputFolder, length);
    } catch (...) {
        m_file.Close();
        throw;
    }
    m_file.Close();
    SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, 1000, 0);
    return true;
}

void Zip::SendScanPosition(std::uint64_t position, std::uint64_t length)
{
    const double value = static_cast<double>(position) / static_cast<double>(length) * 1000.0;
    SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, static_cast<WPARAM>(value), 0);
}

void Zip::Scan(std::unique_ptr<unsigned char[]> buffer, std::uint64_t length)
{
    // Each chunk starts 30 bytes before the point where the previous one stopped testing, so
    // a header that begins near a chunk's end is seen whole by the next one.
    const std::uint64_t chunks = length / kChunkSize;
    std::uint64_t start = 0;
    bool stopped = false;
    for (std::uint64_t k = 0; k < chunks && !stopped; ++k) {
        if (!IsRunning()) {
            stopped = true;
            break;
        }
        m_file.Seek(static_cast<std::int64_t>(start), File::begin);
        const std::size_t got = m_file.Read(buffer.get(), kChunkSize);
        if (got < kChunkSize)  // the file shrank under us: never test stale bytes
            std::memset(buffer.get() + got, 0, kChunkSize - got);
        const std::size_t end = ScanBlock(buffer.get(), kChunkSize - kHeaderSize, start, true, length, stopped);
        start += end - kHeaderSize;
    }
    buffer.reset();

    if (stopped || !IsRunning())
        return;
    const std::uint64_t tailLength = length - start;
    if (tailLength < 4)
        return;
    std::unique_ptr<unsigned char[]> tail(new (std::nothrow) unsigned char[tailLength]);
    if (!tail)
        return;
    m_file.Seek(static_cast<std::int64_t>(start), File::begin);
    const std::size_t got = m_file.Read(tail.get(), tailLength);
    if (got < tailLength)
        std::memset(tail.get() + got, 0, tailLength - got);
    ScanBlock(tail.get(), tailLength - 3, start, false, length, stopped);
}

// Tests every offset below limit; buffer[limit + 29] (chunk) or buffer[limit + 2] (tail) is
// the last byte a test may read. Returns the offset where testing stopped.
std::size_t Zip::ScanBlock(const unsigned char* buffer, std::size_t limit, std::uint64_t base,
                           bool chunk, std::uint64_t length, bool& stopped)
{
    std::size_t p = 0;
    while (p < limit) {
        if (!IsRunning()) {
            stopped = true;
            break;
        }
        // Bytes other than 'P' are one-byte steps: jump over them, sending the messages their
        // steps would have sent, and read the flag again at least every window.
        const std::size_t window = std::min(limit, p + kSkipWindow);
        const void* hit = std::memchr(buffer + p, 'P', window - p);
        const std::size_t next = hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - buffer) : window;
        if (next > p) {
            // A message is followed by a flag check, as if the steps had been taken one by one.
            for (std::uint64_t m = (base + p) / kProgressStep * kProgressStep + kProgressStep;
                 m <= base + next; m += kProgressStep) {
                SendScanPosition(m, length);
                if (!IsRunning()) {
                    stopped = true;
                    return static_cast<std::size_t>(m - base);
                }
            }
            p = next;
            if (!hit)
                continue;
        }

        const unsigned char* at = buffer + p;
        if (IsLocalSignature(at)) {
            if (!chunk || IsPlausibleHeader(at))
                m_headerOffsets.push_back(base + p);
            p += chunk ? kHeaderSize : 4;
            SendScanPosition(base + p, length);
            continue;
        }
        if (IsCentralSignature(at)) {
            m_headerOffsets.push_back(base + p);
            p += 4;
        } else {
            p += 1;
        }
        if ((base + p) % kProgressStep == 0)
            SendScanPosition(base + p, length);
    }
    return p;
}
