// Entry extraction from crafted local entries: which candidates are written, where, and with
// which bytes (stored copy, raw deflate in 16 KiB blocks, data descriptors, ZIP64, names).
#include "tests/scanner/scan_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/support/zip_builder.h"

#include <zlib.h>

#include <csignal>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zip_builder;

namespace {

std::string Text(std::size_t size, unsigned seed = 1)
{
    static const char* words[] = {"slide", "layout", "master", "theme", "notes", "<p:sp>", "</a:t>", "\n"};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size)
        out += words[rng() % 8] + std::to_string(rng() % 1000) + " ";
    out.resize(size);
    return out;
}

std::string Random(std::size_t size, unsigned seed = 2)
{
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng());
    return out;
}

// What the scanner's decoder yields from the first `input` bytes of a raw deflate stream when
// it drains every piece of output they give.
std::string InflatePrefix(const std::string& compressed, std::size_t input)
{
    z_stream zs{};
    // Window bits of -15 select raw deflate, with no zlib header or trailer.
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    // Only the first input bytes are offered, so the result is what that much of the stream
    // decodes to.
    zs.avail_in = static_cast<uInt>(std::min(input, compressed.size()));
    std::string out;
    std::string piece(16384, '\0');
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(piece.data());
        zs.avail_out = 16384;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(piece.data(), 16384 - zs.avail_out);
    } while (rc == Z_OK && zs.avail_out == 0);
    inflateEnd(&zs);
    return out;
}

// A trailing candidate keeps the entry before it from ending at the archive's last byte.
std::string WithEnd(std::vector<LocalEntry> entries)
{
    return Concat(entries) + std::string("PK\x01\x02", 4) + std::string(40, '\0');
}

LocalEntry WithDescriptor(LocalEntry e, bool signature = true)
{
    // The descriptor is built from the header's CRC and sizes before they are zeroed; signature
    // chooses whether it starts with its own signature.
    e.flags = 8;
    e.descriptor = DataDescriptor(e.crc, e.compressedSize, e.uncompressedSize, signature);
    e.crc = e.compressedSize = e.uncompressedSize = 0;
    return e;
}

LocalEntry Zip64Entry(LocalEntry e, std::uint32_t headerCompressed, std::string extra)
{
    // Version 45 marks a ZIP64 entry, unlike the version 44 case below; headerCompressed is what
    // the 32-bit header field states.
    e.version = 45;
    e.extra = std::move(extra);
    e.compressedSize = headerCompressed;
    return e;
}

struct Case {
    const char* what;
    std::string archive;
    std::vector<std::string> tree;                // everything below the output folder
    std::map<std::string, std::string> contents;  // bytes of the files that must be written
};

}  // namespace

TEST_F(ScannerTest, CraftedEntriesGiveTheExpectedTree)
{
    const std::string xml = Text(5000);
    const std::string png = Random(3000);
    LocalEntry deflated = DeflatedEntry("d.xml", xml);
    LocalEntry emptyWithCrc = StoredEntry("x.txt", "");
    // An empty stored entry with a CRC yields no bytes, so the later x.txt still takes the path.
    emptyWithCrc.crc = 0x1234;
    LocalEntry flags7 = DeflatedEntry("f7.xml", xml);
    flags7.flags = 7;
    // Flags 7 lack bit 3 and both sizes are 0, so no descriptor is read and the entry has no data.
    flags7.compressedSize = flags7.uncompressedSize = 0;
    LocalEntry flags16 = WithDescriptor(DeflatedEntry("f16.xml", xml));
    flags16.flags = 16;  // no bit 3, still "8 or more"
    LocalEntry ddLastNoCrc = WithDescriptor(DeflatedEntry("last.xml", xml));
    LocalEntry ddLastCrc = WithDescriptor(DeflatedEntry("lastcrc.xml", xml));
    // A header CRC beside the descriptor flag, contrasted with ddLastNoCrc at the archive's end.
    ddLastCrc.crc = 77;
    LocalEntry ddGrowing = DeflatedEntry("grow.bin", png);
    ddGrowing = WithDescriptor(ddGrowing);  // deflate of noise is larger than the noise
    LocalEntry rawCopy = DeflatedEntry("raw.bin", xml);
    // Equal stated sizes make the deflated bytes be copied as they are.
    rawCopy.uncompressedSize = rawCopy.compressedSize;
    LocalEntry withExtra = StoredEntry("extra.txt", "after the extra");
    withExtra.extra = "0123456789";
    LocalEntry negativeExtra = StoredEntry("negextra.txt", "no extra at all");
    // 0x8000 is negative as a signed 16-bit length, so no extra field is skipped.
    negativeExtra.extraLength = 0x8000;
    LocalEntry longName = StoredEntry(std::string(1024, 'n'), "x");
    LocalEntry negativeName = StoredEntry("neg", "x");
    // 0x8001 is a negative name length, skipped like the 1024-byte name.
    negativeName.nameLength = 0x8001;
    const std::string part(250, 'p');
    // Four 250-byte parts, four slashes and 19 bytes: 1,000 + 4 + 19 = 1,023, one under the
    // refused 1,024.
    const std::string name1023 = part + "/" + part + "/" + part + "/" + part + "/" + std::string(19, 'q');
    LocalEntry endsInSlash = StoredEntry("p/q/", "");
    endsInSlash.crc = 9;
    LocalEntry emptyName = StoredEntry("", "");
    emptyName.crc = 9;
    LocalEntry nameWithZero = StoredEntry(std::string("zero.txt\0junk", 13), "cut at zero");

    LocalEntry cutName = StoredEntry("0123456789abcdef", "");
    cutName.crc = 5;
    // Keeps the 30-byte header and 10 of the 16 name bytes, so the name runs past the archive's
    // end.
    const std::string cutNameBytes = cutName.Header().substr(0, 40);

    const std::vector<Case> cases = {
        {"header cut by the archive's end", Concat({StoredEntry("a.txt", "x")}) + StoredEntry("b.txt", "y").Header().substr(0, 20),
         {"a.txt"}, {{"a.txt", "x"}}},
        {"name cut by the archive's end", Concat({StoredEntry("a.txt", "x")}) + cutNameBytes, {"a.txt"}, {{"a.txt", "x"}}},
        {"stored and deflated entries, folders", BuildArchive({StoredEntry("a/b/c.png", png), deflated}),
         {"a/", "a/b/", "a/b/c.png", "d.xml"}, {{"a/b/c.png", png}, {"d.xml", xml}}},
        {"name bytes above 7F widen to U+0080..U+00FF", BuildArchive({StoredEntry("caf\xE9\x80\xFF.txt", "x")}),
         {"caf\xC3\xA9\xC2\x80\xC3\xBF.txt"}, {{"caf\xC3\xA9\xC2\x80\xC3\xBF.txt", "x"}}},
        {"name cut at its first zero byte", BuildArchive({nameWithZero}), {"zero.txt"}, {{"zero.txt", "cut at zero"}}},
        {"first entry of a path that yields bytes wins",
         BuildArchive({emptyWithCrc, StoredEntry("x.txt", "second"), StoredEntry("y.txt", "1"), StoredEntry("y.txt", "2")}),
         {"x.txt", "y.txt"}, {{"x.txt", "second"}, {"y.txt", "1"}}},
        {"zero sizes take the descriptor before the next candidate",
         WithEnd({WithDescriptor(DeflatedEntry("dd.xml", xml)), WithDescriptor(StoredEntry("dd.png", png), false)}),
         {"dd.png", "dd.xml"}, {{"dd.xml", xml}, {"dd.png", png}}},
        {"flags of 16 count as 8 or more", WithEnd({flags16}), {"f16.xml"}, {{"f16.xml", xml}}},
        {"flags of 7 never read a descriptor: no data, no file", WithEnd({flags7}), {}, {}},
        {"descriptor of the last candidate, no CRC: skipped", Concat({ddLastNoCrc}) + std::string(64, '\0'), {}, {}},
        {"descriptor of the last candidate, a CRC: no data, no file", Concat({ddLastCrc}) + std::string(64, '\0'),
         {}, {}},
        {"descriptor with compressed above uncompressed is refused", WithEnd({ddGrowing}), {}, {}},
        {"data ending at the archive's last byte", Concat({StoredEntry("a.txt", "x"), StoredEntry("end.txt", "abc")}),
         {"a.txt"}, {{"a.txt", "x"}}},
        {"equal sizes copy deflated data raw", WithEnd({rawCopy}), {"raw.bin"}, {{"raw.bin", rawCopy.data}}},
        {"extra field skipped", WithEnd({withExtra}), {"extra.txt"}, {{"extra.txt", "after the extra"}}},
        {"negative extra length counts as none", WithEnd({negativeExtra}), {"negextra.txt"},
         {{"negextra.txt", "no extra at all"}}},
        {"name length 1024 or negative skipped, 1023 written",
         WithEnd({longName, negativeName, StoredEntry(name1023, "deep")}),
         {part + "/", part + "/" + part + "/", part + "/" + part + "/" + part + "/",
          part + "/" + part + "/" + part + "/" + part + "/", name1023},
         {{name1023, "deep"}}},
        {"folder entry with zero CRC and sizes creates nothing", BuildArchive({StoredEntry("dir/", "")}), {}, {}},
        {"name ending in / makes its folders but no file", WithEnd({endsInSlash, emptyName}), {"p/"}, {}},
        {"dot and empty components are dropped", BuildArchive({StoredEntry("a/./b//c.txt", "c"), StoredEntry("./d.txt", "d")}),
         {"a/", "a/b/", "a/b/c.txt", "d.txt"}, {{"a/b/c.txt", "c"}, {"d.txt", "d"}}},
        {"backslash separates below an existing folder only",
         BuildArchive({StoredEntry("k\\no.txt", "no"), StoredEntry("a/x.txt", "x"), StoredEntry("a\\b.txt", "b")}),
         {"a/", "a/b.txt", "a/x.txt"}, {{"a/b.txt", "b"}, {"a/x.txt", "x"}}},
        {"backslash after the last / names a path below a missing folder",
         BuildArchive({StoredEntry("a/b\\c.txt", "c")}), {"a/", "a/b/"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, since a file left by an earlier case would win
        // its path.
        ClearOutput();
        EXPECT_TRUE(Scan(c.archive));
        EXPECT_EQ(Tree(), c.tree);
        for (const auto& [path, bytes] : c.contents)
            EXPECT_EQ(Content(path), bytes) << path;
    }
}

TEST_F(ScannerTest, EntriesInsideAnEntryExtractedWholeBelongToIt)
{
    // A deck with a chart keeps the chart's workbook stored: the workbook's own entries stand
    // inside the deck's bytes, before the deck's own docProps.
    const std::string core = "<cp:coreProperties>deck title</cp:coreProperties>";
    // A small archive stored whole inside the outer entry, so its local headers are candidates of
    // the outer scan too.
    const std::string workbook = BuildArchive({DeflatedEntry("docProps/core.xml", "<workbook core/>"),
                                               StoredEntry("xl/workbook.xml", "<workbook/>")});
    const LocalEntry embedded = StoredEntry("ppt/embeddings/Sheet1.xlsx", workbook);
    LocalEntry badCrc = embedded;
    // One flipped CRC bit stops the stored bytes from confirming as a whole entry.
    badCrc.crc ^= 1;
    LocalEntry cut = embedded;  // data cut by the archive's end: not extracted whole
    cut.data.resize(cut.data.size() / 2);
    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> tree;
        std::string core;
    };
    const std::vector<Case> cases = {
        {"CRC confirms the workbook: its entries are part of it",
         BuildArchive({embedded, DeflatedEntry("docProps/core.xml", core)}),
         {"docProps/", "docProps/core.xml", "ppt/", "ppt/embeddings/", "ppt/embeddings/Sheet1.xlsx"}, core},
        {"no CRC confirms it: every local entry counts",
         BuildArchive({badCrc, DeflatedEntry("docProps/core.xml", core)}),
         {"docProps/", "docProps/core.xml", "ppt/", "ppt/embeddings/", "ppt/embeddings/Sheet1.xlsx", "xl/",
          "xl/workbook.xml"},
         "<workbook core/>"},
        {"a workbook cut short is no confirmation", Concat({cut}),
         {"docProps/", "docProps/core.xml", "ppt/", "ppt/embeddings/", "xl/", "xl/workbook.xml"},
         "<workbook core/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOutput();
        EXPECT_TRUE(Scan(c.archive));
        EXPECT_EQ(Tree(), c.tree);
        EXPECT_EQ(Content("docProps/core.xml"), c.core);
    }
    // Checked after the loop, so it sees the last case, the cut workbook.
    EXPECT_FALSE(Exists("ppt/embeddings/Sheet1.xlsx")) << "cut short: reaches the archive's end";
}

TEST_F(ScannerTest, ZeroSizesWithoutADescriptorAreDecodedToTheStreamsEnd)
{
    // Streaming writers set the descriptor flag and leave the sizes 0; some write no descriptor.
    const std::string xml = Text(40000, 21);
    const std::string small = Text(700, 22);
    // Sets the descriptor flag and zero sizes but appends no descriptor, so only decoding to the
    // deflate stream's end finds the data.
    auto noDescriptor = [](LocalEntry e) {
        e.flags = 8;
        e.crc = e.compressedSize = e.uncompressedSize = 0;
        return e;
    };
    LocalEntry misplaced = WithDescriptor(DeflatedEntry("misplaced.xml", small));
    misplaced.descriptor += "junk";  // the descriptor does not end at the next candidate
    struct Case {
        const char* what;
        std::string archive;
        std::map<std::string, std::string> contents;
    };
    const std::vector<Case> cases = {
        {"no descriptor after either entry",
         WithEnd({noDescriptor(DeflatedEntry("a.xml", xml)), noDescriptor(DeflatedEntry("b.xml", small))}),
         {{"a.xml", xml}, {"b.xml", small}}},
        {"no descriptor, the entry before a real one",
         WithEnd({noDescriptor(DeflatedEntry("a.xml", small)), WithDescriptor(DeflatedEntry("b.xml", xml), false)}),
         {{"a.xml", small}, {"b.xml", xml}}},
        {"a descriptor that is not where the next candidate needs it", WithEnd({misplaced}),
         {{"misplaced.xml", small}}},
        {"no descriptor, the last candidate, nothing after it",
         Concat({noDescriptor(DeflatedEntry("a.xml", small)), noDescriptor(DeflatedEntry("b.xml", small))}) +
             std::string(64, '\0'),
         {{"a.xml", small}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOutput();
        EXPECT_TRUE(Scan(c.archive));
        for (const auto& [path, bytes] : c.contents)
            EXPECT_EQ(Content(path), bytes) << path;
    }
    // Checked after the loop: in the last case b.xml is the last candidate and gets no file.
    EXPECT_FALSE(Exists("b.xml")) << "the last candidate keeps the rule: zero sizes, no file";
}

TEST_F(ScannerTest, NamesThatDifferOnlyInLetterCaseGiveOneFolderAndOneFile)
{
    // A folder made beforehand, whose spelling the upper-case EXISTING entry must reuse.
    fs::create_directory(m_dir / "out" / "Existing");
    const std::vector<LocalEntry> entries = {
        StoredEntry("PPT/Slides/slide1.xml", "first"),  StoredEntry("ppt/slides/SLIDE1.XML", "second"),
        StoredEntry("ppt/slides/slide2.xml", "two"),    StoredEntry("Ppt/Media/image1.png", "png"),
        StoredEntry("caf\xC9.txt", "upper"),           StoredEntry("caf\xE9.txt", "lower"),
        StoredEntry("EXISTING/in.txt", "in"),           StoredEntry("ppt\\SLIDES\\slide3.xml", "three"),
        StoredEntry("\xD7.txt", "times"),              StoredEntry("\xF7.txt", "divide"),
    };
    EXPECT_TRUE(Scan(BuildArchive(entries)));
    // Each path keeps the spelling of its first entry or existing folder; the \xC9 and \xE9 names
    // fold to one file, while the \xD7 and \xF7 names stay two.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"Existing/", "Existing/in.txt", "PPT/", "PPT/Media/",
                                                "PPT/Media/image1.png", "PPT/Slides/", "PPT/Slides/slide1.xml",
                                                "PPT/Slides/slide2.xml", "PPT/Slides/slide3.xml",
                                                "caf\xC3\x89.txt", "\xC3\x97.txt", "\xC3\xB7.txt"}));
    EXPECT_EQ(Content("PPT/Slides/slide1.xml"), "first");
    // The first of the two case-folded names wins, so the later one is not written over it.
    EXPECT_EQ(Content("caf\xC3\x89.txt"), "upper");
}

TEST_F(ScannerTest, Zip64EntriesTakeTheirCompressedSizeFromTheBlockOrTheDescriptor)
{
    const std::string xml = Text(40000, 5);
    const LocalEntry base = DeflatedEntry("z.xml", xml);
    // The true compressed size, which each case states outside the header or beside a wrong header
    // value.
    const std::uint32_t size = base.compressedSize;
    LocalEntry streamed = base;
    streamed.version = 45;
    streamed.flags = 8;
    // A ZIP64 descriptor with 8-byte sizes, 24 bytes with its signature.
    streamed.descriptor = Zip64DataDescriptor(streamed.crc, size, xml.size());
    streamed.crc = streamed.compressedSize = streamed.uncompressedSize = 0;
    LocalEntry version44 = base;
    version44.version = 44;
    // The block states a wrong compressed size of 5 while the header keeps the right one.
    version44.extra = Zip64Extra(xml.size(), 5);

    const std::vector<std::pair<const char*, LocalEntry>> cases = {
        {"block size wins over a marker in the header", Zip64Entry(base, 0xFFFFFFFF, Zip64Extra(xml.size(), size))},
        {"block size wins over a wrong header size", Zip64Entry(base, 12345, Zip64Extra(xml.size(), size))},
        {"block declaring 8 data bytes leaves the header's size",
         Zip64Entry(base, size, Zip64Extra(xml.size(), 5, std::uint16_t{8}))},
        {"extra field too short for the size leaves the header's",
         Zip64Entry(base, size, Zip64Extra(xml.size(), 5).substr(0, 19))},
        {"zeroed block beside a header size (minizip) leaves the header's", Zip64Entry(base, size, Zip64Extra(0, 0))},
        {"zero header sizes read the 24-byte descriptor", streamed},
        {"version 44 ignores the block", version44},
    };
    for (const auto& [what, entry] : cases) {
        SCOPED_TRACE(what);
        ClearOutput();
        EXPECT_TRUE(Scan(WithEnd({entry})));
        EXPECT_EQ(Content("z.xml"), xml);
    }
}

TEST_F(ScannerTest, DecodingReadsWholeBlocksAndStopsAtTheStatedSizes)
{
    const std::string big = Random(20000, 3);                // deflates to about 20,005 bytes
    const std::string small = Text(12000, 4);                // deflates to a few thousand bytes
    const std::string text = Text(300000, 6);
    const std::string zeros(64u << 20, '\0');                // a bomb: about 64 KiB of input
    LocalEntry twoBlocks = DeflatedEntry("two.bin", big);
    // States 1 byte of output, yet the whole first 16 KiB block is decoded and written.
    twoBlocks.uncompressedSize = 1;
    LocalEntry oneBlock = DeflatedEntry("one.txt", small);
    oneBlock.uncompressedSize = 1;
    LocalEntry bomb = DeflatedEntry("bomb.bin", zeros);
    bomb.uncompressedSize = 1000;
    LocalEntry bomb2 = DeflatedEntry("bomb2.bin", zeros);
    // 20u << 20 is 20 MiB, which the bomb's first block does not reach, so a second block is
    // decoded.
    bomb2.uncompressedSize = 20u << 20;
    LocalEntry shortCompressed = DeflatedEntry("short.txt", text);
    // A stated compressed size of exactly one block ends reading after the first 16 KiB.
    shortCompressed.compressedSize = 16384;
    LocalEntry pastTheEntry = DeflatedEntry("past.txt", text);
    // 20,000 lies inside the second block, which is still read whole.
    pastTheEntry.compressedSize = 20000;
    LocalEntry zeroUncompressed = DeflatedEntry("zu.txt", small);
    // A stated uncompressed size of 0 decodes nothing, so no file is made.
    zeroUncompressed.uncompressedSize = 0;
    LocalEntry smallShort = DeflatedEntry("smallshort.txt", small);
    // Under 16 KiB, so exactly 1,000 bytes are handed to the decoder.
    smallShort.compressedSize = 1000;
    // Preconditions of the cases below: their block counts hold only for sizes on these sides of
    // 16 KiB and 32 KiB.
    ASSERT_GT(twoBlocks.data.size(), 16384u);
    ASSERT_LT(oneBlock.data.size(), 16384u);
    ASSERT_GT(smallShort.data.size(), 2000u);
    ASSERT_LT(InflatePrefix(smallShort.data, 1000).size(), small.size());
    ASSERT_GT(bomb.data.size(), 32768u);
    ASSERT_GT(shortCompressed.data.size(), 32768u);

    struct Expect {
        const char* what;
        LocalEntry entry;
        std::string bytes;
    };
    const std::vector<Expect> cases = {
        // The first block's whole output is written although one byte was asked for.
        {"understated size, 20,000 compressed bytes: one 16 KiB block", twoBlocks, InflatePrefix(twoBlocks.data, 16384)},
        {"under 16 KiB of input: read and decoded in one piece", oneBlock, small},
        {"deflate bomb stops after the block that passes the stated size", bomb, InflatePrefix(bomb.data, 16384)},
        {"stated 20 MiB: two blocks of the bomb", bomb2, InflatePrefix(bomb2.data, 32768)},
        {"understated compressed size ends at the block that reaches it", shortCompressed,
         InflatePrefix(shortCompressed.data, 16384)},
        // The second block is a whole 16 KiB too, running past the stated 20,000 bytes.
        {"understated compressed size of 20,000: two whole blocks", pastTheEntry,
         InflatePrefix(pastTheEntry.data, 32768)},
        {"under 16 KiB with an uncompressed size of 0: nothing decoded", zeroUncompressed, ""},
        // Exactly the stated 1,000 bytes reach the decoder, although the stream goes on.
        {"understated compressed size under 16 KiB: only those bytes", smallShort, InflatePrefix(smallShort.data, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOutput();
        // A stored entry after each case shows extraction goes on past it.
        EXPECT_TRUE(Scan(WithEnd({c.entry, StoredEntry("after.txt", "after")})));
        const std::string got = Content(c.entry.name);
        EXPECT_EQ(Exists(c.entry.name), !c.bytes.empty()) << "an entry that yields nothing leaves no file";
        EXPECT_EQ(got.size(), c.bytes.size());
        // Compared with == so a mismatch does not print both strings, which reach megabytes for
        // the bomb; the size check above reports the lengths.
        EXPECT_TRUE(got == c.bytes);
        EXPECT_EQ(Content("after.txt"), "after");
    }
    // The bomb's output stays far below what the stream holds.
    EXPECT_LT(InflatePrefix(bomb.data, 16384).size(), zeros.size() / 2);
}

TEST_F(ScannerTest, BrokenDeflateDataKeepsWhatWasDecoded)
{
    const std::string text = Text(9000, 8);
    LocalEntry truncated = DeflatedEntry("trunc.txt", text);
    // Half the compressed bytes, with the header stating that many, so the stream breaks off
    // before its end.
    truncated.data.resize(truncated.data.size() / 2);
    truncated.compressedSize = static_cast<std::uint32_t>(truncated.data.size());
    LocalEntry garbage = StoredEntry("garbage.txt", Random(5000, 9));
    garbage.uncompressedSize = 9000;  // sizes differ: decoded, and fails at once
    EXPECT_TRUE(Scan(WithEnd({truncated, garbage, StoredEntry("after.txt", "after")})));
    const std::string got = Content("trunc.txt");
    // What was decoded before the break is kept, and it is a prefix of the text.
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
    EXPECT_FALSE(Exists("garbage.txt")) << "it fails before its first byte: no file";
    EXPECT_EQ(Content("after.txt"), "after");
}

TEST_F(ScannerTest, HostileNamesWriteNothingOutsideOrInside)
{
    const std::vector<std::string> names = {
        "../evil.txt", "a/../../evil.txt", "..", "a/..", "/../evil.txt", "\\..\\evil.txt",
        "..\\evil.txt", "a\\..\\..\\evil.txt", "a/b\\..\\..\\..\\evil.txt",
    };
    std::vector<LocalEntry> entries;
    for (const auto& n : names)
        entries.push_back(StoredEntry(n, "hostile"));
    entries.push_back(StoredEntry("fine.txt", "fine"));
    fs::create_directory(m_dir / "out" / "a");  // so that "a/.." would resolve
    EXPECT_TRUE(Scan(BuildArchive(entries)));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a/", "fine.txt"}));
    // Lists the temporary folder itself: only the archive and the output folder may stand there.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(m_dir.path()))
        beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"archive.zip", "out"}));
}

TEST_F(ScannerTest, NamesWithALeadingSeparatorAreWrittenInsideTheOutputFolder)
{
    // Joined to the output folder, "/ppt/slides/slide1.xml" names the same file as
    // "ppt/slides/slide1.xml"; a name with "\\" only reaches folders that exist already.
    const std::vector<LocalEntry> entries = {
        StoredEntry("/ppt/slides/slide1.xml", "one"), StoredEntry("\\ppt\\slides\\slide2.xml", "two"),
        StoredEntry("//abs.txt", "abs"),           StoredEntry("\\abs.txt", "second abs"),
        StoredEntry("/tmp/x.txt", "x"),            StoredEntry("\\missing\\y.txt", "y"),
        StoredEntry("/", "nothing"),
    };
    EXPECT_TRUE(Scan(BuildArchive(entries)));
    // Leading separators are dropped; the backslash name under "missing" reaches no existing
    // folder, "/" names no file, and the backslash abs.txt loses to the earlier "//abs.txt".
    EXPECT_EQ(Tree(), (std::vector<std::string>{"abs.txt", "ppt/", "ppt/slides/", "ppt/slides/slide1.xml",
                                                "ppt/slides/slide2.xml", "tmp/", "tmp/x.txt"}));
    EXPECT_EQ(Content("ppt/slides/slide1.xml"), "one");
    EXPECT_EQ(Content("ppt/slides/slide2.xml"), "two");
    EXPECT_EQ(Content("abs.txt"), "abs");
    // The file system root is checked too, for the entry named "//abs.txt".
    EXPECT_FALSE(fs::exists("/abs.txt"));
}

TEST_F(ScannerTest, OutputThatCannotBeCreatedIsSkipped)
{
    // A name component of 400 bytes once widened is longer than any file system allows.
    std::vector<LocalEntry> entries = {StoredEntry(std::string(200, '\xE9'), "too long"),
                                       StoredEntry("ok.txt", "ok")};
    // Permission bits do not stop the superuser, so the locked-folder case only runs for other
    // users.
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot) {
        fs::create_directory(m_dir / "out" / "locked");
        ::chmod((m_dir / "out" / "locked").c_str(), 0500);
        entries.insert(entries.begin(), StoredEntry("locked/in.txt", "no access"));
    }
    EXPECT_TRUE(Scan(BuildArchive(entries)));
    // ok.txt after the failing entries shows they are skipped, not fatal.
    EXPECT_EQ(Content("ok.txt"), "ok");
    if (!asRoot) {
        EXPECT_FALSE(Exists("locked/in.txt"));
    }
}

TEST_F(ScannerTest, DescriptorLookupNeverReadsBeforeTheArchive)
{
    // The central signature four bytes on is the next candidate; the bytes "before" it lie
    // before the archive's start.
    std::string bytes = HeaderBytes(20, 8, 0, 0);
    // Bytes 4 to 7, version and flags, become the central signature, leaving flags of 0x0201,
    // still 8 or more.
    bytes.replace(4, 4, std::string("PK\x01\x02", 4));
    bytes += std::string(100, 'z');
    EXPECT_TRUE(Scan(bytes));
    // Under 1 MiB only the tail scan runs: the local header at 0 moves on 4 bytes, so the central
    // signature at 4 is the next candidate.
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{0, 4}));
    EXPECT_TRUE(Tree().empty());
}

TEST_F(ScannerTest, DuplicateCandidateOfTheOverlapIsWrittenOnce)
{
    // A stored entry whose header is the first chunk's last tested offset is recorded twice.
    const std::size_t at = 1048576 - 31;
    const std::string body = Text(200, 11);
    std::string bytes(at, '\0');
    bytes += StoredEntry("twice.txt", body).Bytes();
    bytes += std::string(2000, '\0');
    EXPECT_TRUE(Scan(bytes));
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{at, at}));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"twice.txt"}));
    EXPECT_EQ(Content("twice.txt"), body);
}

TEST_F(ScannerTest, DuplicateCandidateDecodesItsDataWhenTheBytesBeforeItsHeaderAreNoDescriptor)
{
    // A descriptor entry at the first chunk's last tested offset stands twice in the list: for
    // the first copy the next candidate is the copy itself, so the 16 bytes before its own
    // header stand where its descriptor is looked for. They cannot be its descriptor (its data
    // lies after them), so the data is decoded to the end of its stream.
    const std::size_t at = 1048576 - 31;
    const std::string xml = Text(3000, 14);
    const LocalEntry entry = WithDescriptor(DeflatedEntry("dd.xml", xml));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"zeros before the header", std::string(16, '\0')},
        {"a descriptor-like record before the header", DataDescriptor(1, 5, 10, true)},
    };
    for (const auto& [what, before] : cases) {
        SCOPED_TRACE(what);
        ClearOutput();
        ASSERT_EQ(before.size(), 16u);
        // Fills up to 16 bytes before the header, so the chosen bytes sit exactly where the
        // descriptor is looked for.
        std::string bytes(at - 16, '\0');
        bytes += before + WithEnd({entry, StoredEntry("after.txt", "after")});
        EXPECT_TRUE(Scan(bytes));
        // The header twice, then at least the stored entry after it.
        ASSERT_GE(m_zip.m_headerOffsets.size(), 3u);
        EXPECT_EQ(m_zip.m_headerOffsets[0], at);
        EXPECT_EQ(m_zip.m_headerOffsets[1], at);
        EXPECT_EQ(Content("dd.xml"), xml);
        EXPECT_EQ(Content("after.txt"), "after");
    }
}

TEST_F(ScannerTest, FullDiskThrowsFileExceptionWithNothingLeftOpen)
{
    const std::string archive = BuildArchive({StoredEntry("big.bin", Random(1 << 20, 12)),
                                              DeflatedEntry("later.txt", Text(1 << 20, 13))});
    WriteFileBytes(m_archive, archive);
    // The size limit and the exit status stay in a child process, so the test process is
    // untouched.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Child: a file-size limit of 64 KiB stands in for a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // Counts open descriptors; the count before the scan is compared with the one after the
        // scanner is destroyed.
        const auto fds = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
        const auto before = fds();
        rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AfxGetApp()->m_bRunning = 1;
        // Exit codes: 0 the expected write failure with the file closed, 1 no exception, 2 another
        // cause, 3 file left open, 4 another exception type, 5 a descriptor left open.
        int code = 10;
        {
            // Scoped so the Zip is destroyed before the descriptors are counted again.
            Zip zip;
            try {
                zip.ScanAndExtract(m_archive.string(), m_out);
                code = 1;  // no exception
            } catch (const FileException& e) {
                code = e.m_cause != FileException::Cause::Write ? 2 : zip.m_file.IsOpen() ? 3 : 0;
            } catch (...) {
                code = 4;
            }
        }
        if (code == 0 && fds() != before)
            code = 5;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file being written when the disk filled stays, cut short; nothing after it.
    EXPECT_LE(fs::file_size(OutPath("big.bin")), 65536u);
    EXPECT_FALSE(Exists("later.txt"));
}
