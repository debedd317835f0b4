// Archives written by real ZIP writers (minizip, the zip command) and the real decks of the
// corpus, checked against unzip; damaged copies of them and pure garbage.
#include "tests/scanner/scan_fixture.h"

#include "tests/support/zip_builder.h"

#include <cstdlib>
#include <map>
#include <random>

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

namespace {

Files ReadTree(const fs::path& root)
{
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = ReadFileBytes(e.path());
    return files;
}

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}

std::string Random(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng());
    return out;
}

std::string Text(std::size_t size)
{
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += "<a:t>line " + std::to_string(i * 7919 % 10007) + "</a:t>\n";
    out.resize(size);
    return out;
}

std::vector<fs::path> CorpusDecks()
{
    std::vector<fs::path> decks;
    if (CorpusDir().empty())
        return decks;
    for (const auto& e : fs::directory_iterator(CorpusDir()))
        if (e.path().extension() == ".pptx")
            decks.push_back(e.path());
    std::sort(decks.begin(), decks.end());
    return decks;
}

// The scanner keeps the first local entry of a path. A deck that holds another package
// stored uncompressed (an embedded workbook) shows that package's own entries first, so a
// part of the deck may come from it: such a part must equal the embedded package's entry.
bool FromEmbeddedPackage(const Files& unzipped, const std::string& path, const std::string& bytes,
                         const fs::path& work)
{
    int k = 0;
    for (const auto& [name, content] : unzipped) {
        if (content.compare(0, 4, "PK\x03\x04", 4) != 0)
            continue;
        const fs::path inner = work / ("embedded" + std::to_string(k++));
        if (Shell("unzip -qq -o " + Quote(work / "unzipped" / name) + " -d " + Quote(inner) + " >/dev/null 2>&1") != 0)
            continue;
        if (fs::exists(inner / path) && ReadFileBytes(inner / path) == bytes)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(ScannerTest, MinizipArchivesRoundTrip)
{
    const Files files = {
        {"[Content_Types].xml", Text(3000)},
        {"ppt/slides/slide1.xml", Text(50000)},
        {"ppt/media/image1.png", Random(100000, 1)},
        {"ppt/media/movie.bin", Random(2600000, 2)},  // spans chunks, stored
        {"ppt/media/big.xml", Text(3000000)},
        {"docProps/caf\xC3\xA9.xml", Text(100)},
    };
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64 headers" : "classic headers");
        std::vector<zip_builder::ArchiveFile> entries;
        for (const auto& [name, bytes] : files)
            entries.push_back({name, bytes, name.find("movie") == std::string::npos, zip64});
        ClearOutput();
        zip_builder::WriteArchive(m_archive, entries);
        EXPECT_TRUE(ScanFile(m_archive));
        // The UTF-8 name bytes are widened one by one, as Latin-1.
        Files expected = files;
        expected.erase("docProps/caf\xC3\xA9.xml");
        expected["docProps/caf\xC3\x83\xC2\xA9.xml"] = files.at("docProps/caf\xC3\xA9.xml");
        EXPECT_TRUE(ReadTree(m_dir / "out") == expected);
    }
}

TEST_F(ScannerTest, ZipCommandArchiveRoundTrips)
{
    const fs::path src = m_dir / "src";
    const Files files = {
        {"a.xml", Text(20000)}, {"sub/b.bin", Random(70000, 3)}, {"sub/deeper/c.txt", Text(10)},
    };
    for (const auto& [name, bytes] : files) {
        fs::create_directories((src / name).parent_path());
        WriteFileBytes(src / name, bytes);
    }
    WriteFileBytes(src / "empty.txt", "");  // CRC and sizes 0: not written
    ASSERT_EQ(Shell("cd " + Quote(src) + " && zip -q -r " + Quote(m_dir / "z.zip") + " ."), 0);
    EXPECT_TRUE(ScanFile(m_dir / "z.zip"));
    EXPECT_TRUE(ReadTree(m_dir / "out") == files);
}

TEST_F(ScannerTest, CorpusDecksGiveExactlyTheEntriesThatUnzipGives)
{
    // Decks with charts hold stored workbooks, whose own entries (docProps, xl/...) stand in
    // the deck's bytes before the deck's: none of them may come out.
    const auto decks = CorpusDecks();
    if (decks.empty())
        GTEST_SKIP() << "no corpus";
    int compared = 0;
    for (const auto& deck : decks) {
        SCOPED_TRACE(deck.filename().string());
        TempDir work;
        fs::create_directory(work / "out");
        ASSERT_EQ(Shell("unzip -qq -o " + Quote(deck) + " -d " + Quote(work / "unzipped")), 0);
        Zip zip;
        ASSERT_TRUE(zip.ScanAndExtract(deck.string(), work.slash() + "out/"));
        Files unzipped = ReadTree(work / "unzipped");
        std::erase_if(unzipped, [](const auto& file) { return file.second.empty(); });  // CRC and sizes 0
        const Files scanned = ReadTree(work / "out");
        EXPECT_TRUE(scanned == unzipped);
        for (const auto& [path, bytes] : scanned)
            EXPECT_TRUE(unzipped.count(path) == 1 && unzipped.at(path) == bytes) << path;
        compared += static_cast<int>(unzipped.size());
    }
    EXPECT_GT(compared, 1000);
}

TEST_F(ScannerTest, TruncatedDecksKeepTheEntriesBeforeTheCut)
{
    const auto decks = CorpusDecks();
    if (decks.empty())
        GTEST_SKIP() << "no corpus";
    for (std::size_t i = 0; i < decks.size(); i += 5) {
        SCOPED_TRACE(decks[i].filename().string());
        TempDir work;
        fs::create_directory(work / "out");
        ASSERT_EQ(Shell("unzip -qq -o " + Quote(decks[i]) + " -d " + Quote(work / "unzipped")), 0);
        const std::string whole = ReadFileBytes(decks[i]);
        for (double cut : {0.3, 0.7}) {
            fs::remove_all(work / "out");
            fs::create_directory(work / "out");
            WriteFileBytes(work / "cut.pptx", whole.substr(0, static_cast<std::size_t>(whole.size() * cut)));
            Zip zip;
            ASSERT_TRUE(zip.ScanAndExtract((work / "cut.pptx").string(), work.slash() + "out/"));
            const Files unzipped = ReadTree(work / "unzipped");
            int identical = 0;
            for (const auto& [path, bytes] : ReadTree(work / "out")) {
                auto it = unzipped.find(path);
                if (it == unzipped.end())
                    continue;  // from an embedded package
                if (bytes == it->second)
                    ++identical;
                else
                    EXPECT_TRUE(bytes.empty() || FromEmbeddedPackage(unzipped, path, bytes, work.path())) << path;
            }
            EXPECT_GT(identical, 0);
        }
    }
}

TEST_F(ScannerTest, PureGarbageStaysInsideTheOutputFolder)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string bytes = Random(3 * 1048576 + seed * 1000, seed);
        // Sprinkle local signatures so that many candidates are examined.
        std::mt19937 rng(seed);
        for (int i = 0; i < 3000; ++i)
            bytes.replace(rng() % (bytes.size() - 4), 4, "PK\x03\x04", 4);
        EXPECT_TRUE(Scan(bytes));
        EXPECT_GT(m_zip.m_headerOffsets.size(), 100u);  // most fail the header test
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(m_dir.path()))
            beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"archive.zip", "out"}));
    }
}
