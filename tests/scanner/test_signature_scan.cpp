// The signature scan: which positions become candidates (chunks, their overlap, the tail, the
// plausibility test) and every progress message with its value and order.
#include "tests/scanner/scan_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/support/zip_builder.h"

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using zip_builder::Le16;

namespace {

// One MiB is the chunk size the cases are built around: a chunk stops testing 30 bytes before its
// end, and the next chunk starts 30 bytes before that.
constexpr std::size_t kMiB = 1048576;
// After a local signature a chunk skips 26 more bytes, 30 in all, whether or not the header
// passes. After a central one it steps 4.
const std::string kLocal("PK\x03\x04", 4);
const std::string kCentral("PK\x01\x02", 4);

std::string Zeros(std::size_t size)
{
    return std::string(size, '\0');
}

// Overwrites in place. Callers keep at + piece.size() within the buffer, since
// std::string::replace would otherwise lengthen it.
void Put(std::string& bytes, std::size_t at, const std::string& piece)
{
    bytes.replace(at, piece.size(), piece);
}

// Dense, deterministic noise: many 'P' and 'K', whole signatures and plausible headers.
std::string Noise(std::size_t size, unsigned seed)
{
    // The fixed seed makes each case repeatable. About 6% of bytes are 'P', 3% 'K' and 3% byte 3,
    // and the rest are uniform, so partial signatures are frequent.
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned roll = rng() % 1000;
        bytes[i] = static_cast<char>(roll < 60 ? 'P' : roll < 90 ? 'K' : roll < 120 ? 3 : rng() % 256);
    }
    // Every 200 to 3,199 bytes, up to 40 bytes short of the end, a central signature or a header
    // is planted. Version, flags and extra length are each negative in about a third of the
    // headers, and name lengths up to 1,099 straddle the 1,024 limit, so both outcomes of the
    // plausibility test occur.
    for (std::size_t i = 0; i + 40 < size; i += 200 + rng() % 3000) {
        if (rng() % 2) {
            Put(bytes, i, kCentral);
        } else {
            Put(bytes, i, HeaderBytes(static_cast<std::uint16_t>(rng() % 3 ? 20 : 0x8000),
                                      static_cast<std::uint16_t>(rng() % 3 ? 8 : 0xFFFF),
                                      static_cast<std::uint16_t>(rng() % 1100),
                                      static_cast<std::uint16_t>(rng() % 3 ? 0 : 0x9000)));
        }
    }
    return bytes;
}

}  // namespace

TEST_F(ScannerTest, ArchivesBelowFourBytesSendOnlyTheFrameMessages)
{
    for (const std::string& bytes : {std::string(), std::string("P"), std::string("PK"), std::string("PK\x03", 3)}) {
        SCOPED_TRACE(bytes.size());
        m_window.messages.clear();
        EXPECT_TRUE(Scan(bytes));
        EXPECT_TRUE(m_zip.m_headerOffsets.empty());
        // Under four bytes there is no scan step. Only the range, the extraction's 0 and the end
        // are sent, and the file is closed again afterwards.
        EXPECT_EQ(m_window.messages, (std::vector<Message>{Range(), Pos(0), Pos(1000)}));
        EXPECT_FALSE(m_zip.m_file.IsOpen());
    }
}

TEST_F(ScannerTest, LoneLocalSignatureIsRecordedAndReportedAfterItsFourByteStep)
{
    EXPECT_TRUE(Scan(kLocal));
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{0}));
    // Scan step to 4 of 4, then the extraction's 0, candidate 0 of 1, and the end.
    EXPECT_EQ(m_window.messages, (std::vector<Message>{Range(), Pos(1000), Pos(0), Pos(0), Pos(1000)}));
}

TEST_F(ScannerTest, ProgressAtMultiplesOfTenThousandOnlyWhereAStepLands)
{
    // The central signature at 9,998 is stepped over by 4, so no step lands on 10,000;
    // a one-byte step lands on 20,000 (value 800 of 25,000).
    std::string bytes = Zeros(25000);
    Put(bytes, 9998, kCentral);
    EXPECT_TRUE(Scan(bytes));
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{9998}));
    // 800 is 20,000 * 1000 / 25,000. The scan sends no 1000 of its own here: only a four-byte step
    // over a signature in the last four bytes lands on the end.
    EXPECT_EQ(m_window.messages, (std::vector<Message>{Range(), Pos(800), Pos(0), Pos(0), Pos(1000)}));
}

TEST_F(ScannerTest, TailRecordsEverySignatureWithoutTheHeaderTest)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::uint64_t> offsets;
    };
    // A file this short is read only by the tail. A header with negative version and flags and a
    // name length over the limit is still recorded.
    std::string implausible = Zeros(100);
    Put(implausible, 10, HeaderBytes(0x8000, 0xFFFF, 5000, 0x8000));
    std::string back = Zeros(64);
    Put(back, 0, kLocal);
    Put(back, 4, kLocal);   // four bytes on: the tail steps by 4, not 30
    Put(back, 12, kCentral);
    Put(back, 60, kLocal);  // the last four bytes
    // Three bytes of a signature at the very end are no candidate: the tail records only a whole
    // four-byte signature.
    std::string cut = Zeros(50);
    Put(cut, 47, std::string("PK\x03", 3));
    const std::vector<Case> cases = {
        {"implausible header", implausible, {10}},
        {"local headers four bytes apart, central, signature at the end", back, {0, 4, 12, 60}},
        {"signature cut by the end", cut, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_window.messages.clear();
        EXPECT_TRUE(Scan(c.bytes));
        EXPECT_EQ(m_zip.m_headerOffsets, c.offsets);
        // Besides the hand-written offsets, each case must agree with the position-by-position
        // model in offsets and messages alike.
        const ModelResult model = ModelScan(c.bytes);
        EXPECT_EQ(m_zip.m_headerOffsets, model.offsets);
        EXPECT_EQ(m_window.messages, model.messages);
    }
}

TEST_F(ScannerTest, ChunkPlausibilityTestReadsTheFieldsAsSigned)
{
    struct Case {
        const char* what;
        std::uint16_t version, flags, nameLength, extraLength;
        bool recordedInChunk;
    };
    // Each field is read as signed 16-bit. Version, flags and extra length fail once negative. The
    // name length fails only from 1,025 to 32,767, because from 32,768 it reads negative and
    // passes the upper bound.
    const std::vector<Case> cases = {
        {"ordinary", 20, 6, 19, 0, true},
        {"name length 1024", 20, 0, 1024, 0, true},
        {"name length 1025", 20, 0, 1025, 0, false},
        {"name length 32767", 20, 0, 32767, 0, false},
        {"name length 32768 (negative)", 20, 0, 32768, 0, true},
        {"name length 65535 (negative)", 20, 0, 65535, 0, true},
        {"version 32767", 32767, 0, 10, 0, true},
        {"version 32768", 32768, 0, 10, 0, false},
        {"flags 32768", 20, 32768, 10, 0, false},
        {"extra length 32767", 20, 0, 10, 32767, true},
        {"extra length 32768", 20, 0, 10, 32768, false},
    };
    // One copy inside the first chunk, one only in the tail, where nothing is tested.
    const std::size_t length = kMiB + 100;
    // 1,048,636 lies past 1,048,546, where the only chunk stops testing, so just the tail sees
    // this copy.
    const std::uint64_t inTail = length - 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Zeros(length);
        const std::string header = HeaderBytes(c.version, c.flags, c.nameLength, c.extraLength);
        Put(bytes, 1000, header);
        Put(bytes, inTail, header);
        EXPECT_TRUE(Scan(bytes));
        std::vector<std::uint64_t> expected;
        if (c.recordedInChunk)
            expected.push_back(1000);
        expected.push_back(inTail);
        EXPECT_EQ(m_zip.m_headerOffsets, expected);
    }
}

TEST_F(ScannerTest, ChunkSkipsTheTwentySixBytesAfterAnyLocalSignature)
{
    std::string bytes = Zeros(kMiB + 100);
    Put(bytes, 1000, HeaderBytes(0x8000, 0, 0, 0));  // implausible, still skipped over
    Put(bytes, 1010, kCentral);                     // inside the skipped bytes: unseen
    Put(bytes, 1030, kCentral);                     // the first position tested again
    Put(bytes, 2000, HeaderBytes(20, 0, 0, 0));
    Put(bytes, 2018, kLocal);                       // unseen, even as a local signature
    EXPECT_TRUE(Scan(bytes));
    // Only 1030 and 2000 come out. The header at 1000 fails the test, and the signatures at 1010
    // and 2018 lie within the 30 bytes stepped over.
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{1030, 2000}));
}

TEST_F(ScannerTest, ChunkOverlapRecordsSignaturesTwice)
{
    struct Case {
        const char* what;
        std::size_t length;
        std::vector<std::pair<std::size_t, std::string>> pieces;
        std::vector<std::uint64_t> offsets;
    };
    // Without signatures a chunk stops testing at 1,048,546 and the next starts 30 earlier.
    const std::size_t s1 = kMiB - 60;
    // s1 is 1,048,516, where the second chunk starts. s1 + 4 lies in both chunks' tested ranges,
    // and s1 - 4 only in the first's.
    const std::vector<Case> cases = {
        {"central signature in the overlap", kMiB + 500, {{s1 + 4, kCentral}}, {s1 + 4, s1 + 4}},
        {"central signature just before the overlap", kMiB + 500, {{s1 - 4, kCentral}}, {s1 - 4}},
        // Stepping over it ends the chunk past 1,048,546: the next chunk starts at the header.
        {"plausible header at the chunk's last tested offset", kMiB + 500,
         {{kMiB - 31, HeaderBytes(20, 0, 8, 0)}}, {kMiB - 31, kMiB - 31}},
        // Exactly 2 MiB: two chunks and a tail of 120 bytes (S(2) = 2,097,032).
        {"two chunks and a 120-byte tail", 2 * kMiB,
         {{2 * kMiB - 120 + 8, kCentral}, {2 * kMiB - 4, kLocal}},
         {2 * kMiB - 112, 2 * kMiB - 112, 2 * kMiB - 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = Zeros(c.length);
        for (const auto& [at, piece] : c.pieces)
            Put(bytes, at, piece);
        m_window.messages.clear();
        EXPECT_TRUE(Scan(bytes));
        EXPECT_EQ(m_zip.m_headerOffsets, c.offsets);
        const ModelResult model = ModelScan(bytes);
        // The hand-derived offsets are checked against the model too, so both agree on where
        // chunks and tail begin.
        EXPECT_EQ(model.offsets, c.offsets);
        EXPECT_EQ(m_window.messages, model.messages);
    }
}

TEST_F(ScannerTest, TwoMiBArchiveMessagesCountedByHand)
{
    // Chunk 0 steps onto 10,000 ... 1,040,000 (104 messages), chunk 1 (from 1,048,516) onto
    // 1,050,000 ... 2,090,000 (105), the tail (from 2,097,032) onto no multiple; the local
    // signature in the last four bytes steps onto the end: 1000.
    std::string bytes = Zeros(2 * kMiB);
    Put(bytes, 2 * kMiB - 112, kCentral);
    Put(bytes, 2 * kMiB - 4, kLocal);
    EXPECT_TRUE(Scan(bytes));
    const auto& m = m_window.messages;
    // One range message, 104 and 105 multiples of 10,000, one step onto the end, the extraction's
    // 0, three candidates and the final 1000.
    ASSERT_EQ(m.size(), 1u + 104 + 105 + 1 + 1 + 3 + 1);
    EXPECT_EQ(m[0], Range());
    EXPECT_EQ(m[1], Pos(4));      // 10,000 / 2,097,152
    EXPECT_EQ(m[104], Pos(495));  // 1,040,000
    EXPECT_EQ(m[105], Pos(500));  // 1,050,000
    EXPECT_EQ(m[209], Pos(996));  // 2,090,000
    EXPECT_EQ(m[210], Pos(1000));
    // The three candidates are the central signature found by the second chunk and again by the
    // tail, and the tail's local one. Candidate i of 3 gives i * 1000 / 3, so 0, 333 and 666.
    EXPECT_EQ(std::vector<Message>(m.begin() + 211, m.end()),
              (std::vector<Message>{Pos(0), Pos(0), Pos(333), Pos(666), Pos(1000)}));
}

TEST_F(ScannerTest, MessagesMatchThePositionByPositionScan)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string zeros2 = Zeros(2 * kMiB);
    Put(zeros2, 500000, kLocal);
    // The sizes fall just under, at and just over one MiB, and a little over three MiB, moving
    // where chunks and tail meet. The run without any 'P' lets single-byte steps land on every
    // multiple of 10,000.
    const std::vector<Case> cases = {
        {"noise under 1 MiB", Noise(700001, 1)},
        {"noise of exactly 1 MiB", Noise(kMiB, 2)},
        {"noise of 1 MiB minus 1", Noise(kMiB - 1, 3)},
        {"noise of 3 MiB and a bit", Noise(3 * kMiB + 777, 4)},
        {"2 MiB of zeros with one signature", zeros2},
        {"1.5 MiB without a single P", std::string(kMiB + kMiB / 2, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_window.messages.clear();
        EXPECT_TRUE(Scan(c.bytes));
        const ModelResult model = ModelScan(c.bytes);
        EXPECT_EQ(m_zip.m_headerOffsets, model.offsets);
        ASSERT_EQ(m_window.messages.size(), model.messages.size());
        EXPECT_EQ(m_window.messages, model.messages);
    }
}

TEST_F(ScannerTest, StopDuringTheRunEndsAtTheNextFlagCheck)
{
    // Noise: stops inside the scan, on the extraction's 0, on a candidate, on the last one.
    const std::string noise = Noise(2 * kMiB + 5000, 7);
    const ModelResult full = ModelScan(noise);
    const std::size_t n = full.offsets.size();
    ASSERT_GT(n, 10u);
    // The messages end with the extraction's 0, one per candidate and the final 1000. With 20
    // messages and n = 5, the 0 sits at index 13.
    const std::size_t scanEnd = full.messages.size() - n - 2;  // index of the extraction's 0
    // A long run without 'P': several multiples of 10,000 are passed between two signatures.
    std::string plain(kMiB + 300000, 'x');
    Put(plain, kMiB + 100, kCentral);
    // More candidates than a real package has: stops among the candidates whose messages are
    // left out, and among the last ones.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += kCentral;
    many += kLocal + std::string(40, '\0') + kCentral;
    const std::size_t manyEnd = ModelScan(many).messages.size() - 1;
    // Noise stops cover the range, the first progress message, midway and just before the scan's
    // end, the extraction's 0, the fourth candidate and the last candidate's message. For the
    // plain run, 104 and 105 are the last multiple from the first chunk and the first from the
    // second.
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> cases = {
        {noise, {0, 1, scanEnd / 2, scanEnd - 1, scanEnd, scanEnd + 4, full.messages.size() - 2}},
        {plain, {1, 3, 50, 104, 105}},
        {many, {3, manyEnd - 200, manyEnd - 1}},
    };
    for (const auto& [bytes, stops] : cases) {
        for (std::size_t stop : stops) {
            SCOPED_TRACE(stop);
            ClearOutput();
            // Each run starts with the flag set, so the stop comes only from the callback and the
            // next check of the flag after the chosen message.
            AfxGetApp()->m_bRunning = 1;
            m_window.messages.clear();
            m_window.onMessage = StopAfterMessage(stop);
            EXPECT_TRUE(Scan(bytes));
            const ModelResult model = ModelScan(bytes, stop);
            // Only the first kRecordedCandidates offsets are kept, though the model may count more
            // before the stop.
            const std::size_t recorded = std::min(model.offsets.size(), Zip::kRecordedCandidates);
            EXPECT_EQ(m_zip.m_headerOffsets, std::vector<std::uint64_t>(model.offsets.begin(), model.offsets.begin() + recorded));
            EXPECT_EQ(m_window.messages, model.messages);
            // However early the stop, the run still closes with the end message.
            EXPECT_EQ(m_window.messages.back(), Pos(1000));
        }
    }
    m_window.onMessage = nullptr;
}

TEST_F(ScannerTest, FlagClearedOnEntryRecordsAndWritesNothing)
{
    const std::string bytes = zip_builder::BuildArchive({zip_builder::StoredEntry("a.txt", "hello")});
    // With the flag cleared before the run, nothing is recorded or written and only the three
    // frame messages go out, as for an archive under four bytes.
    AfxGetApp()->m_bRunning = 0;
    EXPECT_TRUE(Scan(bytes));
    EXPECT_TRUE(m_zip.m_headerOffsets.empty());
    EXPECT_EQ(m_window.messages, (std::vector<Message>{Range(), Pos(0), Pos(1000)}));
    EXPECT_TRUE(Tree().empty());
}

TEST_F(ScannerTest, AnyNonZeroFlagCountsAsRunning)
{
    const std::string bytes = zip_builder::BuildArchive({zip_builder::StoredEntry("a.txt", "hello")});
    // Only zero counts as stopped: a negative value still lets the entry be extracted.
    AfxGetApp()->m_bRunning = -7;
    EXPECT_TRUE(Scan(bytes));
    EXPECT_EQ(Content("a.txt"), "hello");
}

TEST_F(ScannerTest, SecondScanWithTheSameObjectStartsAfresh)
{
    std::string first = Zeros(300);
    Put(first, 100, kCentral);
    Put(first, 200, kCentral);
    std::string second = Zeros(80);
    Put(second, 40, kLocal);
    EXPECT_TRUE(Scan(first));
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{100, 200}));
    m_window.messages.clear();
    EXPECT_TRUE(Scan(second));
    // The second scan replaces the first's offsets rather than appending. Its messages start again
    // with the range message and equal a scan of the second archive alone.
    EXPECT_EQ(m_zip.m_headerOffsets, (std::vector<std::uint64_t>{40}));
    ASSERT_FALSE(m_window.messages.empty());
    EXPECT_EQ(m_window.messages.front(), Range());
    EXPECT_EQ(m_window.messages, ModelScan(second).messages);
}

TEST_F(ScannerTest, ExtractionMessagesFollowTheCandidates)
{
    // Seven candidates: 0, 142, 285, 428, 571, 714, 857 thousandths, then the end.
    std::string bytes = Zeros(200);
    for (int i = 0; i < 7; ++i)
        Put(bytes, 10 + 20 * i, kCentral);
    EXPECT_TRUE(Scan(bytes));
    // The last nine are the extraction's 0, one per candidate at i * 1000 / 7 truncated (1000 / 7
    // = 142.8 gives 142), and the end.
    const std::vector<Message> tail(m_window.messages.end() - 9, m_window.messages.end());
    EXPECT_EQ(tail, (std::vector<Message>{Pos(0), Pos(0), Pos(142), Pos(285), Pos(428), Pos(571),
                                          Pos(714), Pos(857), Pos(1000)}));
}

TEST_F(ScannerTest, WithoutAWindowTheScanIsTheSame)
{
    std::string bytes = Noise(kMiB + 1234, 9);
    // With no window handle nothing is sent, yet the candidates still equal the model's.
    m_zip.m_hNotifyWnd = nullptr;
    EXPECT_TRUE(Scan(bytes));
    EXPECT_EQ(m_zip.m_headerOffsets, ModelScan(bytes).offsets);
    EXPECT_TRUE(m_window.messages.empty());
}

TEST_F(ScannerTest, ArchiveThatCannotBeOpenedGivesFalseAndSendsNothing)
{
    struct Case {
        const char* what;
        fs::path path;
    };
    fs::create_directory(m_dir / "folder");
    WriteFileBytes(m_dir / "locked.zip", zip_builder::BuildArchive({zip_builder::StoredEntry("a", "b")}));
    ::chmod((m_dir / "locked.zip").c_str(), 0);
    std::vector<Case> cases = {{"missing", m_dir / "missing.zip"}, {"folder", m_dir / "folder"}};
    if (::geteuid() != 0)  // root reads files whatever their mode
        cases.push_back({"unreadable", m_dir / "locked.zip"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stale offsets show that a failed open still clears the list before returning false.
        // No message is sent, no file stays open and no output is written.
        m_zip.m_headerOffsets = {1, 2, 3};
        EXPECT_FALSE(ScanFile(c.path));
        EXPECT_TRUE(m_zip.m_headerOffsets.empty());
        EXPECT_TRUE(m_window.messages.empty());
        EXPECT_FALSE(m_zip.m_file.IsOpen());
        EXPECT_TRUE(Tree().empty());
    }
}
