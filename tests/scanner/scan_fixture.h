// Shared pieces of the scanner tests: a window that records the progress messages, a fixture
// that runs one scan over given bytes, and a plain byte-by-byte model of the signature scan
// that the fast scanner must match message for message.
#pragma once

#include "platform/window.h"
#include "scanner/zip.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct Message {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Message& m);

Message Range();               // WM_SCAN_SETRANGE (0, 1000)
Message Pos(WPARAM position);  // WM_SCAN_SETPOS (position, 0)

class RecordingWindow : public Window {
public:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<Message> messages;
    // Called after each message is recorded, with its index (to stop the run, for example).
    std::function<void(std::size_t)> onMessage;
};

// Clears the running flag once the message with this index has been received.
std::function<void(std::size_t)> StopAfterMessage(std::size_t index);

struct ModelResult {
    std::vector<std::uint64_t> offsets;
    std::vector<Message> messages;
};
// The signature scan and the extraction's messages exactly as described, one position at a
// time, with the running flag read before every test. stopAfter: index of the message after
// which the flag is found cleared.
ModelResult ModelScan(const std::string& bytes, std::optional<std::size_t> stopAfter = std::nullopt);

class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Empties the output folder (the first entry of a path wins, so cases must not share it).
    void ClearOutput();
    // Writes the bytes as the archive and scans it into the output folder with the flag set.
    bool Scan(const std::string& bytes);
    bool ScanFile(const std::filesystem::path& archive);

    std::filesystem::path OutPath(const std::string& relative) const { return m_dir.path() / "out" / relative; }
    bool Exists(const std::string& relative) const;
    std::string Content(const std::string& relative) const { return ReadFileBytes(OutPath(relative)); }
    // Every path below the output folder, "/"-separated, folders with a trailing "/".
    std::vector<std::string> Tree() const;

    TempDir m_dir;
    std::string m_out;  // output folder with its trailing "/"
    std::filesystem::path m_archive;
    RecordingWindow m_window;
    Zip m_zip;
};

// Bytes of a 30-byte local header with the given signed fields and everything else zero.
std::string HeaderBytes(std::uint16_t version, std::uint16_t flags, std::uint16_t nameLength,
                        std::uint16_t extraLength);
