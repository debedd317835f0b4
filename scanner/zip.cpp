// Zip: opening the archive and the signature scan that finds the candidates. The extraction
// of the candidates is in zip_extract.cpp.
#include "scanner/zip.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "scanner/le_reader.h"
#include "scanner/output_tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kSkipWindow = 65536;  // the running flag is read at least this often
constexpr std::uint64_t kProgressStep = 10000;
constexpr std::uint64_t kWriteAllowance = 256ull << 20;
constexpr std::uint64_t kWriteRatio = 32;
constexpr std::uint64_t kCreateAllowance = 65536;
constexpr std::uint64_t kArchiveBytesPerCreated = 1024;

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

std::uint64_t Zip::WriteLimit(std::uint64_t archiveLength)
{
    const std::uint64_t most = ~std::uint64_t{0};
    return archiveLength > (most - kWriteAllowance) / kWriteRatio ? most : kWriteAllowance + kWriteRatio * archiveLength;
}

std::uint64_t Zip::CreateLimit(std::uint64_t archiveLength)
{
    return kCreateAllowance + archiveLength / kArchiveBytesPerCreated;
}

Zip::Zip() = default;
Zip::~Zip() = default;

bool Zip::ScanAndExtract(std::string archivePath, std::string outputFolder)
{
    m_headerOffsets.clear();
    m_candidateCount = 0;
    m_localSteps = 0;
    m_lastPosition = static_cast<WPARAM>(-1);
    if (!m_file.Open(archivePath, File::modeRead))
        return false;
    try {
        const std::uint64_t length = m_file.GetLength();
        Buffers buffers;
        buffers.chunk.reset(new (std::nothrow) unsigned char[kChunkSize]);
        if (!buffers.chunk) {
            m_file.Close();
            return false;
        }
        SendMessage(m_hNotifyWnd, WM_SCAN_SETRANGE, 0, 1000);
        Pass(true, length, buffers, [this](std::uint64_t position, const unsigned char*, std::size_t) {
            if (m_headerOffsets.size() < kRecordedCandidates)
                m_headerOffsets.push_back(position);
            ++m_candidateCount;
            return true;
        });
        Extract(outputFolder, length, buffers);
    } catch (...) {
        EndCall();
        throw;
    }
    EndCall();
    SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, 1000, 0);
    return true;
}

void Zip::EndCall()
{
    m_file.Close();
    m_tree.reset();
    m_extracted.clear();
    m_view = nullptr;
}

void Zip::SendPosition(WPARAM value, bool spare)
{
    if (spare && value == m_lastPosition)
        return;
    m_lastPosition = value;
    SendMessage(m_hNotifyWnd, WM_SCAN_SETPOS, value, 0);
}

void Zip::SendScanPosition(std::uint64_t position, std::uint64_t length, bool spare)
{
    const double value = static_cast<double>(position) / static_cast<double>(length) * 1000.0;
    SendPosition(static_cast<WPARAM>(value), spare);
}

// The scan's chunks and tail. The first pass (report) sends the scan's messages and reads the
// running flag before every tested position; the second, which finds the same candidates
// again for the extraction, reads it before every chunk. False when the pass was stopped.
bool Zip::Pass(bool report, std::uint64_t length, Buffers& buffers, const CandidateSink& found)
{
    // Each chunk starts 30 bytes before the point where the previous one stopped testing, so
    // a header that begins near a chunk's end is seen whole by the next one.
    const std::uint64_t chunks = length / kChunkSize;
    std::uint64_t start = 0;
    bool stopped = false;
    for (std::uint64_t k = 0; k < chunks; ++k) {
        if (!IsRunning())
            return false;
        unsigned char* chunk = buffers.chunk.get();
        m_file.Seek(static_cast<std::int64_t>(start), File::begin);
        const std::size_t got = m_file.Read(chunk, kChunkSize);
        if (got < kChunkSize)  // the file shrank under us: never test stale bytes
            std::memset(chunk + got, 0, kChunkSize - got);
        m_view = chunk;
        m_viewStart = start;
        m_viewSize = got;
        const std::size_t end = ScanBlock(chunk, kChunkSize - kHeaderSize, start, true, length, report, found, stopped);
        if (stopped)
            return false;
        start += end - kHeaderSize;
    }

    if (!IsRunning())
        return false;
    const std::uint64_t tailLength = length - start;
    if (tailLength < 4)
        return true;
    if (report) {
        buffers.tail.reset(new (std::nothrow) unsigned char[tailLength]);
        if (!buffers.tail)
            return true;
        m_file.Seek(static_cast<std::int64_t>(start), File::begin);
        const std::size_t got = m_file.Read(buffers.tail.get(), tailLength);
        if (got < tailLength)
            std::memset(buffers.tail.get() + got, 0, tailLength - got);
        buffers.tailStart = start;
        buffers.tailLength = static_cast<std::size_t>(tailLength);
    }
    if (!buffers.tail || buffers.tailStart != start)
        return true;
    m_view = buffers.tail.get();
    m_viewStart = start;
    m_viewSize = buffers.tailLength;
    ScanBlock(buffers.tail.get(), buffers.tailLength - 3, start, false, length, report, found, stopped);
    return !stopped;
}

// Tests every offset below limit; buffer[limit + 29] (chunk) or buffer[limit + 2] (tail) is
// the last byte a test may read. Returns the offset where testing stopped.
std::size_t Zip::ScanBlock(const unsigned char* buffer, std::size_t limit, std::uint64_t base, bool chunk,
                           std::uint64_t length, bool report, const CandidateSink& found, bool& stopped)
{
    const std::size_t size = limit + (chunk ? kHeaderSize : 3);
    std::size_t p = 0;
    while (p < limit) {
        if (report && !IsRunning()) {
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
                 report && m <= base + next; m += kProgressStep) {
                SendScanPosition(m, length, false);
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
            if ((!chunk || IsPlausibleHeader(at)) && !found(base + p, at, std::min(kHeaderSize, size - p))) {
                stopped = true;
                return p;
            }
            p += chunk ? kHeaderSize : 4;
            if (report)
                SendScanPosition(base + p, length, ++m_localSteps > kManyCandidates);
            continue;
        }
        if (IsCentralSignature(at)) {
            if (!found(base + p, at, std::min(kHeaderSize, size - p))) {
                stopped = true;
                return p;
            }
            p += 4;
        } else {
            p += 1;
        }
        if (report && (base + p) % kProgressStep == 0)
            SendScanPosition(base + p, length, false);
    }
    return p;
}
