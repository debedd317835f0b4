// The tests' strict package check on decks of our own: it accepts a sound deck and refuses
// each defect that a strict reader refuses, under the right kind.
#include "tests/e2e/deck_builder.h"
#include "tests/support/package_check.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using package_check::Kind;

namespace {

using Files = std::vector<zip_builder::ArchiveFile>;

// Only the first occurrence of `from` is replaced. Throwing when it is absent makes a case fail
// loudly if its marker text is not in the built deck, instead of checking an undamaged deck as if
// it were damaged.
void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("no " + from);
    text.replace(at, from.size(), to);
}

// Drops every archive entry whose name matches exactly, letter case included. A name that is not
// there leaves the list as it was.
void Remove(Files& files, const std::string& name)
{
    std::erase_if(files, [&](const zip_builder::ArchiveFile& f) { return f.name == name; });
}

// The built deck must carry this exact Override, or Replace throws. Appending it once more gives
// the duplicate case, and removing it leaves slide 2 typed only by the xml Default.
const std::string kSlideOverride = "<Override PartName=\"/ppt/slides/slide2.xml\" "
                                   "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";

TEST(PackageCheck, AcceptsASoundDeckAndRefusesEachDefect)
{
    // Each case damages a freshly built deck. A nullopt kind means no problem may be reported at
    // all; otherwise at least one problem must match kind, part and emptyPart together.
    struct Case {
        const char* what;
        std::function<void(Files&)> damage;
        std::optional<Kind> kind;  // nullopt: accepted
        std::string part = {};     // the part the problem is found in
        // Also compared with OnlyEmptyParts over the whole problem list, so it must be true for
        // the empty-relationships case and false for every other refused one.
        bool emptyPart = false;
    };
    const std::vector<Case> cases = {
        {"a sound deck", [](Files&) {}, std::nullopt},
        {"parts named in another letter case and by paths with \"..\" and \"/\"",
         [](Files& f) {
             // The target gains a leading slash, a ".." step and other letter case; the case
             // passes only if this still counts as the same image part.
             Replace(deck_builder::PartOf(f, "ppt/slides/_rels/slide1.xml.rels"), "Target=\"../media/image1.png\"",
                     "Target=\"/ppt/slides/../MEDIA/Image1.PNG\"");
         },
         std::nullopt},
        {"an external target", [](Files& f) {
             // An External hyperlink points outside the package, and the case expects it not to be
             // looked up as a part.
             Replace(deck_builder::PartOf(f, "ppt/slides/_rels/slide1.xml.rels"), "</Relationships>",
                     "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/hyperlink\" Target=\"http://example.invalid/x\" TargetMode=\"External\"/>"
                     "</Relationships>");
         },
         std::nullopt},
        {"relationships of a part that is not there", [](Files& f) {
             // Relationships whose source part slide9.xml does not exist are expected to be
             // ignored, even though their bytes are not XML.
             f.push_back({"ppt/slides/_rels/slide9.xml.rels", "not even XML"});
         },
         std::nullopt},
        {"no Default for an extension", [](Files& f) {
             Replace(deck_builder::PartOf(f, "[Content_Types].xml"), "<Default Extension=\"png\" ContentType=\"image/png\"/>", "");
         },
         Kind::ContentTypes, "ppt/media/image1.png"},
        {"a part without an extension", [](Files& f) { f.push_back({"ppt/blob", "x"}); }, Kind::ContentTypes,
         "ppt/blob"},
        {"a second Override for a part", [](Files& f) {
             Replace(deck_builder::PartOf(f, "[Content_Types].xml"), "</Types>", kSlideOverride + "</Types>");
         },
         Kind::ContentTypes, "[Content_Types].xml"},
        {"no content types", [](Files& f) { Remove(f, "[Content_Types].xml"); }, Kind::ContentTypes,
         "[Content_Types].xml"},
        {"content types cut short", [](Files& f) { deck_builder::PartOf(f, "[Content_Types].xml").resize(300); },
         Kind::ContentTypes, "[Content_Types].xml"},
        {"a target that is missing", [](Files& f) { Remove(f, "ppt/media/image1.png"); }, Kind::Relationships,
         "ppt/slides/_rels/slide1.xml.rels"},
        {"a relationships part that is not XML", [](Files& f) { deck_builder::PartOf(f, "ppt/slides/_rels/slide2.xml.rels").resize(40); },
         Kind::Relationships, "ppt/slides/_rels/slide2.xml.rels"},
        {"an empty relationships part", [](Files& f) { deck_builder::PartOf(f, "ppt/slides/_rels/slide2.xml.rels").clear(); },
         Kind::Relationships, "ppt/slides/_rels/slide2.xml.rels", true},
        {"a slide typed by the xml Default only", [](Files& f) { Replace(deck_builder::PartOf(f, "[Content_Types].xml"), kSlideOverride, ""); },
         Kind::SlideList, "ppt/slides/slide2.xml"},
        {"a slide list entry naming a slide master", [](Files& f) {
             // Points the second slide's relationship at the slide master, so the slide list's
             // entry resolves to a part of the wrong type.
             Replace(deck_builder::PartOf(f, "ppt/_rels/presentation.xml.rels"), "relationships/slide\" Target=\"slides/slide2.xml\"",
                     "relationships/slideMaster\" Target=\"slideMasters/slideMaster1.xml\"");
         },
         Kind::SlideList, "ppt/presentation.xml"},
        {"a slide list entry naming no relationship", [](Files& f) {
             Replace(deck_builder::PartOf(f, "ppt/presentation.xml"), "r:id=\"rId102\"", "r:id=\"rId99\"");
         },
         Kind::SlideList, "ppt/presentation.xml"},
        {"no presentation part", [](Files& f) { Remove(f, "ppt/presentation.xml"); }, Kind::SlideList,
         "_rels/.rels"},
    };
    // One folder serves every case; each case writes deck.pptx over the previous one.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's damage never carries into the next.
        Files files = deck_builder::MakeDeck({3, 1, 16, false});
        c.damage(files);
        zip_builder::WriteArchive(dir / "deck.pptx", files);
        const auto problems = package_check::Check(dir / "deck.pptx");
        if (!c.kind) {
            EXPECT_TRUE(problems.empty()) << package_check::Describe(problems);
            continue;
        }
        // An ASSERT inside the loop ends the whole test, so after it fails neither the later cases
        // nor the archive check below run.
        ASSERT_FALSE(problems.empty());
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const package_check::Problem& p) {
            return p.kind == *c.kind && p.part == c.part && p.emptyPart == c.emptyPart;
        });
        EXPECT_TRUE(found) << package_check::Describe(problems);
        EXPECT_EQ(package_check::OnlyEmptyParts(problems), c.emptyPart);
    }

    // Starts with the ZIP signature letters but has no archive structure; exactly one problem, of
    // kind Archive, is expected.
    WriteFileBytes(dir / "not-a-zip.pptx", "PK but nothing more");
    const auto problems = package_check::Check(dir / "not-a-zip.pptx");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, Kind::Archive);
}

}  // namespace
