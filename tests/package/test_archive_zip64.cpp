// The rebuilt package's end records: 65,535 entries or more get the ZIP64 end record and its
// locator, which ZIP readers and our own scanner follow; smaller packages keep the plain end.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "scanner/zip.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct EndRecords {
    bool zip64 = false;              // a ZIP64 locator stands before the end record
    std::uint16_t endCount = 0;      // the end record's total entry count
    std::uint64_t zip64Count = 0;    // the ZIP64 record's total, when there is one
};

std::uint64_t Little(const std::string& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

EndRecords ReadEnd(const fs::path& archive)
{
    const std::string bytes = ReadFileBytes(archive);
    EndRecords r;
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(Little(bytes, end, 4), 0x06054b50u);
    r.endCount = static_cast<std::uint16_t>(Little(bytes, end + 10, 2));
    r.zip64 = end >= 20 && Little(bytes, end - 20, 4) == 0x07064b50u;
    if (r.zip64) {
        const std::size_t record = static_cast<std::size_t>(Little(bytes, end - 12, 8));
        EXPECT_EQ(Little(bytes, record, 4), 0x06064b50u);
        EXPECT_EQ(record + 56, end - 20) << "the ZIP64 record stands right before its locator";
        r.zip64Count = Little(bytes, record + 32, 8);
        EXPECT_EQ(Little(bytes, record + 24, 8), r.zip64Count);
        EXPECT_EQ(Little(bytes, record + 48, 8) + Little(bytes, record + 40, 8), record)
            << "the directory ends where the ZIP64 record starts";
    }
    return r;
}

std::size_t FileCount(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        n += e.is_regular_file();
    return n;
}

class ArchiveZip64Test : public ::testing::Test {
protected:
    void SetUp() override { AfxGetApp()->m_bRunning = 1; }
    void TearDown() override { AfxGetApp()->m_bRunning = 0; }

    // Grows the tree to n files, 1,000 to a folder.
    void GrowTo(std::size_t n)
    {
        for (; m_files < n; ++m_files) {
            const fs::path folder = dir / "tree" / ("f" + std::to_string(m_files / 1000));
            if (m_files % 1000 == 0)
                fs::create_directories(folder);
            std::ofstream(folder / ("part" + std::to_string(m_files) + ".xml")) << Content(m_files);
        }
    }
    // Long enough that Deflate shrinks it: a deflated entry as long as its content would be
    // taken as stored by the scanner.
    static std::string Content(std::size_t n)
    {
        return "<part n=\"" + std::to_string(n) + "\">" + std::string(40, 'x') + "</part>";
    }
    fs::path Write(const std::string& name)
    {
        const fs::path archive = dir / name;
        EXPECT_EQ(AfxGetApp()->WritePackageArchive(archive.string(), (dir / "tree").string(), nullptr), 1);
        return archive;
    }

    TempDir dir;
    std::size_t m_files = 0;
};

}  // namespace

TEST_F(ArchiveZip64Test, TheZip64EndRecordsComeWithTheSixtyFiveThousandFiveHundredAndThirtyFifthEntry)
{
    GrowTo(3);
    EndRecords small = ReadEnd(Write("small.pptx"));
    EXPECT_FALSE(small.zip64);
    EXPECT_EQ(small.endCount, 3u);

    GrowTo(65534);
    EndRecords below = ReadEnd(Write("below.pptx"));
    EXPECT_FALSE(below.zip64);
    EXPECT_EQ(below.endCount, 65534u);

    // 0xFFFF in the end record means "see the ZIP64 record", so 65,535 entries need it too.
    GrowTo(65535);
    EndRecords at = ReadEnd(Write("at.pptx"));
    EXPECT_TRUE(at.zip64);
    EXPECT_EQ(at.endCount, 0xFFFFu);
    EXPECT_EQ(at.zip64Count, 65535u);

    // 70,000 entries read back by the ZIP tools and by our own scanner.
    GrowTo(70000);
    const fs::path archive = Write("Rep_file.pptx");
    EndRecords end = ReadEnd(archive);
    EXPECT_TRUE(end.zip64);
    EXPECT_EQ(end.zip64Count, 70000u);

    if (ProgramOnPath("unzip")) {
        EXPECT_NE(CommandOutput("unzip -tqq '" + archive.string() + "' 2>&1; echo exit=$?").find("exit=0"),
                  std::string::npos);
        EXPECT_NE(CommandOutput("zipinfo -h '" + archive.string() + "'").find("number of entries: 70000"),
                  std::string::npos);
    }
    Zip zip;
    fs::create_directory(dir / "scanned");
    ASSERT_TRUE(zip.ScanAndExtract(archive.string(), (dir / "scanned").string() + "/"));
    EXPECT_EQ(FileCount(dir / "scanned"), 70000u);
    EXPECT_EQ(ReadFileBytes(dir / "scanned" / "f69" / "part69999.xml"), Content(69999));
}
