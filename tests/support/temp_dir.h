// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The folder with a trailing "/", as the program's folder arguments are written.
    std::string slash() const { return m_path.string() + "/"; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// TMPDIR set to a folder while it lives, and put back after: the work folder and every TempDir
// are made there, by this process and by those it starts, which inherit TMPDIR. A death test's
// child runs the test again and makes folders of its own, then ends by _Exit or a crash, where
// no destructor removes them; made inside the parent's folder, they go with it.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::filesystem::path& folder);
    ~ScopedTmpdir();
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> m_previous;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The shared corpus of real decks, or an empty path when it is not present.
std::filesystem::path CorpusDir();
