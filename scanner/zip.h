// Zip: recovers the entries of a damaged ZIP archive by scanning its bytes for header
// signatures and extracting every plausible local entry into a folder tree.
#pragma once

#include "platform/file.h"
#include "platform/win_types.h"
#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr UINT WM_SCAN_SETRANGE = WM_USER + 151;
inline constexpr UINT WM_SCAN_SETPOS = WM_USER + 152;

class OutputTree;

class Zip {
public:
    Zip();
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Scans the archive and extracts its entries below outputFolder (which ends in "/").
    // False only when the archive cannot be opened or the scan buffer cannot be had.
    // A failed read, seek or write throws FileException, with the archive closed again.
    // An entry whose output would pass WriteLimit is left out; the others are still written.
    bool ScanAndExtract(std::string archivePath, std::string outputFolder);

    File m_file;
    // The candidates of the last scan in list order, as far as the first kRecordedCandidates;
    // m_candidateCount counts them all. The extraction finds them again in the archive, so
    // that no amount of signatures makes the memory grow.
    std::vector<std::uint64_t> m_headerOffsets;
    std::uint64_t m_candidateCount = 0;
    HWND m_hNotifyWnd = nullptr;
    std::vector<std::string> m_pathParts;  // folder components of the entry being extracted

    static constexpr std::size_t kChunkSize = 1048576;
    static constexpr std::size_t kHeaderSize = 30;
    static constexpr std::size_t kRecordedCandidates = 65536;
    // A real package has fewer entries than this (65,535 is the most a ZIP without ZIP64 records
    // holds). Past this many candidates, or local-header steps of the scan, a progress message
    // that would repeat the value sent just before is left out: the bar would not move.
    static constexpr std::uint64_t kManyCandidates = 65536;
    // The most one scan writes: 256 MiB, plus 32 times the archive's length. Every file and
    // folder it creates counts one block on top of its bytes, so that a multitude of tiny
    // entries ends within the limit as well.
    static std::uint64_t WriteLimit(std::uint64_t archiveLength);
    static constexpr std::uint64_t kBlockCharge = 4096;
    // The most files and folders one scan creates: 65,536, which no real package comes near,
    // plus one per 1,024 bytes of the archive past that.
    static std::uint64_t CreateLimit(std::uint64_t archiveLength);

private:
    struct Sizes {
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
    };
    struct Candidate {
        std::uint64_t position = 0;
        std::size_t size = 0;  // header bytes that stood in the archive
        unsigned char header[kHeaderSize] = {};
    };
    struct Buffers {
        std::unique_ptr<unsigned char[]> chunk;
        std::unique_ptr<unsigned char[]> tail;
        std::uint64_t tailStart = 0;
        std::size_t tailLength = 0;
    };
    // Gets each candidate's position and the bytes from it on that the buffer holds (at least
    // 4, at most 30 of them); false ends the pass.
    using CandidateSink = std::function<bool(std::uint64_t, const unsigned char*, std::size_t)>;
    // One entry's output file, created with its first byte: an entry that yields nothing
    // leaves no file. `ended` once the entry can write no more (its file could not be made,
    // or it would pass the limit and was removed again).
    struct Output {
        std::string path;
        File file;
        std::uint64_t charged = 0;
        std::uint32_t crc = 0;
        bool whole = false;
        bool ended = false;
    };

    static bool IsRunning();
    void EndCall();
    bool Pass(bool report, std::uint64_t length, Buffers& buffers, const CandidateSink& found);
    std::size_t ScanBlock(const unsigned char* buffer, std::size_t limit, std::uint64_t base, bool chunk,
                          std::uint64_t length, bool report, const CandidateSink& found, bool& stopped);
    void SendScanPosition(std::uint64_t position, std::uint64_t length, bool spare);
    void SendPosition(WPARAM value, bool spare);
    void Extract(const std::string& outputFolder, std::uint64_t length, Buffers& buffers);
    void ExtractCandidate(const Candidate& candidate, const Candidate* next, std::uint64_t length);
    std::size_t ReadArchive(std::uint64_t position, void* out, std::size_t count);
    std::optional<Sizes> ReadDescriptor(std::uint64_t nextCandidate, bool zip64);
    bool InsideExtractedEntry(std::uint64_t position) const;
    std::uint64_t Allowance() const { return m_writeLimit - m_written; }
    bool WriteOutput(Output& output, const unsigned char* data, std::size_t count);
    void DropOutput(Output& output);
    void CopyStored(std::uint64_t size, Output& output);
    void Inflate(const Sizes& sizes, Output& output);

    // State of one call.
    std::unique_ptr<OutputTree> m_tree;
    std::map<std::uint64_t, std::uint64_t> m_extracted;  // data ranges of entries confirmed by CRC
    std::uint64_t m_written = 0;  // bytes and blocks counted against m_writeLimit
    std::uint64_t m_writeLimit = 0;
    std::uint64_t m_created = 0;  // files and folders
    std::uint64_t m_createLimit = 0;
    std::uint64_t m_localSteps = 0;
    WPARAM m_lastPosition = 0;
    const unsigned char* m_view = nullptr;  // the bytes of the archive the second pass holds
    std::uint64_t m_viewStart = 0;
    std::size_t m_viewSize = 0;
};
