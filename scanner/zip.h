// Zip: recovers the entries of a damaged ZIP archive by scanning its bytes for header
// signatures and extracting every plausible local entry into a folder tree.
#pragma once

#include "platform/file.h"
#include "platform/win_types.h"
#include "platform/window.h"

#include <cstdint>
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
    // A failed read, seek or write throws FileException.
    bool ScanAndExtract(std::string archivePath, std::string outputFolder);

    File m_file;
    std::vector<std::uint64_t> m_headerOffsets;
    HWND m_hNotifyWnd = nullptr;
    std::vector<std::string> m_pathParts;
};
