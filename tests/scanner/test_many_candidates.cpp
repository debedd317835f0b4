// Archives with more candidates than any real package has: the same entries and the same bar
// as the position-by-position model, with the candidate list kept only in part.
#include "tests/scanner/scan_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "tests/support/zip_builder.h"

namespace fs = std::filesystem;
using namespace zip_builder;

namespace {

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

}  // namespace

TEST_F(ScannerTest, ManyCandidatesGiveTheEntriesAndTheBarOfTheModel)
{
    const std::string central("PK\x01\x02", 4);
    const std::string zeroHeader = HeaderBytes(20, 0, 0, 0);  // plausible, sizes 0: skipped
    const std::string first = Concat({StoredEntry("first.txt", "first"), DeflatedEntry("a/b.xml", std::string(5000, 'b'))});
    const std::string last = Concat({StoredEntry("last.txt", "last")}) + central;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"central signatures, in a chunk and the tail", first + Repeat(central, 400000) + last},
        {"plausible empty local headers", first + Repeat(zeroHeader, 80000) + last},
        {"both, with gaps of one to three bytes",
         first + Repeat(central + "x" + zeroHeader + "yz" + central + "xyz", 30000) + last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOutput();
        m_window.messages.clear();
        EXPECT_TRUE(Scan(c.bytes));
        const ModelResult model = ModelScan(c.bytes);
        ASSERT_GT(model.offsets.size(), Zip::kManyCandidates);
        EXPECT_EQ(m_zip.m_candidateCount, model.offsets.size());
        EXPECT_EQ(m_zip.m_headerOffsets,
                  std::vector<std::uint64_t>(model.offsets.begin(), model.offsets.begin() + Zip::kRecordedCandidates));
        EXPECT_EQ(m_window.messages, model.messages);
        // Each value at most once after the budget: the bar gets no more than a few thousand.
        EXPECT_LT(m_window.messages.size(), Zip::kManyCandidates + 3000);
        EXPECT_EQ(Tree(), (std::vector<std::string>{"a/", "a/b.xml", "first.txt", "last.txt"}));
        EXPECT_EQ(Content("a/b.xml"), std::string(5000, 'b'));
        EXPECT_EQ(Content("last.txt"), "last");
    }
}
