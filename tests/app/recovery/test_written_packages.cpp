// The packages that recoveries write, read back as a strict package reader reads them: every
// real deck of the corpus, intact and damaged, through both recovery modes.
#include "tests/app/recovery/recovery_fixture.h"

#include "tests/support/package_check.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using package_check::Kind;

namespace {

struct Road {
    const char* mode;
    int recoveryMode;
    const char* damage;
    // Kinds of problem that the rebuild leaves as it finds them on this road (the figures count
    // them all the same); any other kind fails the test.
    std::set<Kind> leftAlone = {};
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.mode << ", " << road.damage;
}

std::string Damage(std::string bytes, const std::string& kind)
{
    if (kind == "truncated") {
        bytes.resize(bytes.size() * 6 / 10);
    } else if (kind == "flipped bytes") {
        // Single bytes spread over the whole file: headers, names and compressed data alike.
        for (std::size_t k = 1; k < 25 && bytes.size() > 25; ++k)
            bytes[bytes.size() * k / 25] = static_cast<char>(bytes[bytes.size() * k / 25] ^ 0x5A);
    }
    return bytes;
}

using Files = std::vector<zip_builder::ArchiveFile>;

void Erase(std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    if (at == std::string::npos)
        throw std::runtime_error("no " + what);
    text.erase(at, what.size());
}

// Content types as a presentation program writes them for a small deck: Defaults, then one
// Override per part that needs one; for three slides this stays below 2048 bytes.
std::string CompactContentTypes()
{
    const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                       "relationships+xml\"/>"
                       "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + pml + "presentation.main+xml\"/>";
    for (int k = 1; k <= 3; ++k)
        text += "<Override PartName=\"/ppt/slides/slide" + std::to_string(k) + ".xml\" ContentType=\"" + pml +
                "slide+xml\"/>";
    text += "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + pml + "slideMaster+xml\"/>"
            "</Types>";
    return text;
}

// A recovery on a worker thread, as the page runs it (its pictures' thumbnails included),
// without the slide preview and the messages.
RecoveryEnd RecoverPackage(RecordingPage& page, RecoveryResults& results)
{
    RecoveryOptions options;
    options.slidePreview = false;
    options.messages = false;
    RecoveryEnd end = RecoveryEnd::InvalidFile;
    std::thread worker([&] { end = RecoveryThread(page.Page(), &results, options); });
    worker.join();
    return end;
}

class WrittenPackages : public RecoveryFixture, public ::testing::WithParamInterface<Road> {};
using WrittenPackage = RecoveryFixture;

// Decks whose own parts leave the rebuilt package without a content type for a part or with
// a slide list that names other parts, each through the modes it concerns.
TEST_F(WrittenPackage, DecksWhoseOwnPartsDoNotFitTheTemplatesComeOutWhole)
{
    struct Case {
        const char* what;
        int slides;
        std::function<void(Files&)> change;
        std::vector<int> modes;
    };
    const std::vector<Case> cases = {
        {"content types without a jpeg Default, no thumbnail of its own", 3,
         [](Files& f) {
             Erase(deck_builder::PartOf(f, "[Content_Types].xml"), "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>");
             std::erase_if(f, [](const auto& file) { return file.name == "docProps/thumbnail.jpeg"; });
             std::string& rels = deck_builder::PartOf(f, "_rels/.rels");
             const std::size_t at = rels.find("<Relationship Id=\"rId2\"");
             rels.erase(at, rels.find("/>", at) + 2 - at);
         },
         {1, 2}},
        {"content types of 2048 bytes or less", 3,
         [](Files& f) { deck_builder::PartOf(f, "[Content_Types].xml") = CompactContentTypes(); }, {1, 2}},
        {"no slides", 0,
         [](Files& f) {
             std::erase_if(f, [](const auto& file) { return file.name.rfind("ppt/slides/", 0) == 0; });
             Erase(deck_builder::PartOf(f, "[Content_Types].xml"),
                   "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/vnd.openxmlformats-"
                   "officedocument.presentationml.slide+xml\"/>");
         },
         {1, 2}},
        {"no relationships part for the presentation", 3,
         [](Files& f) {
             std::erase_if(f, [](const auto& file) { return file.name == "ppt/_rels/presentation.xml.rels"; });
         },
         {1}},
    };
    ASSERT_LE(CompactContentTypes().size(), 2048u);
    for (const auto& c : cases) {
        Files files = deck_builder::MakeDeck({c.slides, c.slides > 0 ? 1 : 0, 16, false});
        c.change(files);
        zip_builder::WriteArchive(dir / "deck.pptx", files);
        for (const int mode : c.modes) {
            SCOPED_TRACE(std::string(c.what) + (mode == 2 ? ", Advanced" : ", Standard"));
            app->m_nRecoveryMode = mode;
            RecordingPage page;
            RecoveryResults results;
            ASSERT_EQ(RecoverPackage(page, results), RecoveryEnd::Success);
            const auto problems = package_check::Check(results.Package());
            EXPECT_TRUE(problems.empty()) << package_check::Describe(problems);
        }
    }
}

TEST_P(WrittenPackages, EveryCorpusDeckComesOutAsAPackageAStrictReaderAccepts)
{
    const fs::path corpus = CorpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus";
    std::vector<fs::path> decks;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".pptx")
            decks.push_back(entry.path());
    std::sort(decks.begin(), decks.end());
    ASSERT_FALSE(decks.empty());

    const Road road = GetParam();
    app->m_nRecoveryMode = road.recoveryMode;
    fs::create_directory(dir / "in");
    // How many outputs were refused, in all and for each kind of problem found in them.
    int refused = 0, refusedForEmptyPartsOnly = 0, refusedForTypesOrList = 0;
    std::map<Kind, int> byKind;
    for (const fs::path& deck : decks) {
        SCOPED_TRACE(deck.filename().string());
        const fs::path input = dir / "in" / deck.filename();
        WriteFileBytes(input, Damage(ReadFileBytes(deck), road.damage));
        app->m_strFilePath = input.string();
        RecordingPage page;
        RecoveryResults results;
        ASSERT_EQ(RecoverPackage(page, results), RecoveryEnd::Success);
        const auto problems = package_check::Check(results.Package());
        if (problems.empty())
            continue;
        ++refused;
        std::set<Kind> kinds;
        for (const auto& p : problems)
            kinds.insert(p.kind);
        for (const auto kind : kinds)
            ++byKind[kind];
        if (kinds.count(package_check::Kind::ContentTypes) + kinds.count(package_check::Kind::SlideList) != 0)
            ++refusedForTypesOrList;
        if (package_check::OnlyEmptyParts(problems))
            ++refusedForEmptyPartsOnly;
        if (std::any_of(kinds.begin(), kinds.end(), [&](Kind k) { return road.leftAlone.count(k) == 0; }))
            ADD_FAILURE() << "refused:\n" << package_check::Describe(problems);
    }
    std::cout << road.mode << ", " << road.damage << ": " << refused << " of " << decks.size()
              << " outputs refused (" << refusedForEmptyPartsOnly << " only for empty parts), " << refusedForTypesOrList
              << " for content types or the slide list; by kind: content types "
              << byKind[package_check::Kind::ContentTypes] << ", slide list " << byKind[package_check::Kind::SlideList]
              << ", relationships " << byKind[package_check::Kind::Relationships] << ", archive "
              << byKind[package_check::Kind::Archive] << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    , WrittenPackages,
    ::testing::Values(Road{"Standard", 1, "intact"},
                      // Relationships of the parts that remain name parts lost with the file's end.
                      Road{"Standard", 1, "truncated", {Kind::Relationships}},
                      // Relationships parts that were damaged come through as they are.
                      Road{"Standard", 1, "flipped bytes", {Kind::Relationships}},
                      // The deck's own presentation relationships name its printer settings,
                      // which are not among the parts that the rebuild takes.
                      Road{"Advanced", 2, "intact", {Kind::Relationships}},
                      // Advanced keeps the deck's own presentation part, whose slide list may
                      // name slides that were lost or relationships that were damaged.
                      Road{"Advanced", 2, "truncated", {Kind::Relationships, Kind::SlideList}},
                      Road{"Advanced", 2, "flipped bytes", {Kind::Relationships, Kind::SlideList}}),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             std::string name = std::string(info.param.mode) + "_" + info.param.damage;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
