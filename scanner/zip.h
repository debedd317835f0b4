// Zip: recovers the entries of a damaged ZIP archive by scanning its bytes for header
// signatures and extracting every plausible local entry into a folder tree.
#pragma once

#include "platform/file.h"
#include "platform/win_types.h"
#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr UINT WM_SCAN_SETRANGE = WM_USER + 151;
inline constexpr UINT WM_SCAN_SETPOS = WM_USER + 152;

class Zip {
public:
    Zip();
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Scans the archive and extracts its entries below outputFolder (which ends in "/").
    // False only when the archive cannot be opened or the scan buffer cannot be had.
    // A failed read, seek or write throws FileException, with the archive closed again.
    bool ScanAndExtract(std::string archivePath, std::string outputFolder);

    File m_file;
    std::vector<std::uint64_t> m_headerOffsets;  // candidate list of the last scan
    HWND m_hNotifyWnd = nullptr;
    std::vector<std::string> m_pathParts;  // folder components of the entry being extracted

    static constexpr std::size_t kChunkSize = 1048576;
    static constexpr std::size_t kHeaderSize = 30;

private:
    struct Sizes {
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
    };

    static bool IsRunning();
    void Scan(std::unique_ptr<unsigned char[]> buffer, std::uint64_t length);
    std::size_t ScanBlock(const unsigned char* buffer, std::size_t limit, std::uint64_t base,
                          bool chunk, std::uint64_t length, bool& stopped);
    void SendScanPosition(std::uint64_t position, std::uint64_t length);
    void Extract(const std::string& outputFolder, std::uint64_t length);
    void ExtractCandidate(std::size_t i, const std::string& outputFolder, std::uint64_t length);
    std::optional<Sizes> ReadDescriptor(std::uint64_t nextCandidate, bool zip64);
    void CopyStored(File& out, std::uint64_t size);
    void Inflate(File& out, const Sizes& sizes);
};
