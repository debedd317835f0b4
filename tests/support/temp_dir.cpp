// Temporary folders and whole-file helpers for tests.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder, so
    // pattern then holds its path.
    std::string pattern = (std::filesystem::temp_directory_path() / "deckmender-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Errors go to ec rather than throwing, so a folder that cannot be removed is left behind
    // without ending the program.
    std::error_code ec;
    // Tests make files read-only; give write permission back so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped so that permissions change only on entries inside the folder, not on
        // what a link points to.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

ScopedTmpdir::ScopedTmpdir(const std::filesystem::path& folder)
{
    // The earlier TMPDIR, or none when it was unset, so the destructor restores exactly that
    // state.
    if (const char* previous = std::getenv("TMPDIR"))
        m_previous = previous;
    ::setenv("TMPDIR", folder.c_str(), 1);
}

ScopedTmpdir::~ScopedTmpdir()
{
    if (m_previous)
        ::setenv("TMPDIR", m_previous->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state covers both opening and writing; ReadFileBytes instead gives an empty
    // string for a file it cannot open.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path CorpusDir()
{
    std::filesystem::path dir = DECKMENDER_CORPUS_DIR;
    std::error_code ec;
    return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}
