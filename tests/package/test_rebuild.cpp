// The package rebuild on unpacked trees built here: which parts of the damaged package reach
// the rebuilt tree, the content-types choice, both modes, and the template's parts that stay.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/standard_repairs.h"
#include "tests/e2e/deck_builder.h"
#include "tests/package/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/resource.h>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Every pause the package code asks for, in order. It is cleared before each test and each case so
// that counts do not add up across them.
std::vector<unsigned> g_pauses;
// Installed through SetPackagePause. It only records the requested milliseconds and returns at
// once, so the tests can compare the exact sequence asked for.
void RecordPause(unsigned ms)
{
    g_pauses.push_back(ms);
}

using Tree = std::map<std::string, std::string>;

// The template's own content types: they declare every part of the stand-in tree below.
const std::string& TemplateContentTypes()
{
    // Copied once from the deck builder's template parts; at() throws if that map has no
    // content-types entry.
    static const std::string types = deck_builder::TemplateParts().at("[Content_Types].xml");
    return types;
}

// True when the rebuilt content types are `chosen` up to its first "</Types>", then only whole
// Default and Override elements (the declarations that the rebuild adds), then "</Types>".
bool IsChosenWithDeclarations(const std::string& result, const std::string& chosen)
{
    // If chosen has no "</Types>", find gives npos and head is the whole string.
    const std::string head = chosen.substr(0, chosen.find("</Types>"));
    if (result.compare(0, head.size(), head) != 0 || !result.ends_with("</Types>"))
        return false;
    // This is the text between head and the final 8-byte "</Types>". For example, "<Override
    // a/><Default b/>" passes in two rounds of the loop, while any whitespace or text between
    // elements makes it fail.
    std::string rest = result.substr(head.size(), result.size() - head.size() - 8);
    while (!rest.empty()) {
        const std::size_t end = rest.find("/>");
        if ((!rest.starts_with("<Default ") && !rest.starts_with("<Override ")) || end == std::string::npos)
            return false;
        rest.erase(0, end + 2);
    }
    return true;
}

// Has a notes master list and one slide entry; standard mode is expected to drop the former and
// rewrite the latter.
const std::string kTemplatePresentation =
    "<?xml version=\"1.0\"?>\r\n<p:presentation><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
    "r:id=\"rId1\"/></p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/>"
    "</p:notesMasterIdLst><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>";

class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The app object is shared by every test, so the flags set here are cleared again in
        // TearDown.
        app = AfxGetApp();
        // With m_bRunning cleared the rebuild returns 0 and changes nothing. In the tests below,
        // mode 1 is standard and mode 2 advanced.
        app->m_bRunning = 1;
        app->m_nRecoveryMode = 1;
        g_pauses.clear();
        previous = SetPackagePause(&RecordPause);
        // D holds the unpacked damaged package and T the unpacked template; the rebuild writes its
        // result into T.
        fs::create_directories(dir / "D");
        fs::create_directories(dir / "T");
        TemplateTree();
    }
    void TearDown() override
    {
        SetPackagePause(previous);
        app->m_bRunning = 0;
        app->m_nRecoveryMode = 0;
    }

    // Creates any missing parent folders first, so a test can put a file at any depth.
    void Put(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((dir / relative).parent_path());
        WriteFileBytes(dir / relative, bytes);
    }
    std::string Read(const std::string& relative) const { return ReadFileBytes(dir / relative); }
    bool Has(const std::string& relative) const { return fs::exists(dir / relative); }
    // Returns the app's result. The tests expect 1 on success and 0 when the running flag is
    // cleared or when a write fails.
    int Rebuild() { return app->RebuildPackage((dir / "D").string(), (dir / "T").string()); }

    // Maps each path under folder to its bytes, or to "<dir>" for a directory. Comparing two
    // snapshots therefore also catches added or removed empty folders.
    Tree Snapshot(const std::string& folder) const
    {
        Tree tree;
        for (const auto& e : fs::recursive_directory_iterator(dir / folder))
            tree[e.path().lexically_relative(dir / folder).string()] =
                e.is_directory() ? "<dir>" : ReadFileBytes(e.path());
        return tree;
    }

    // A small stand-in for the unpacked template: the parts the rebuild looks at, each
    // holding its own name so that a test can tell where a part came from.
    void TemplateTree()
    {
        Put("T/[Content_Types].xml", TemplateContentTypes());
        Put("T/_rels/.rels", "T rels");
        for (const char* p : {"docProps/app.xml", "docProps/core.xml", "docProps/thumbnail.jpeg",
                              "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml",
                              "ppt/slides/_rels/slide1.xml.rels", "ppt/notesSlides/_rels/notesSlide1.xml.rels",
                              "ppt/slideMasters/slideMaster1.xml", "ppt/theme/theme1.xml", "ppt/theme/theme2.xml",
                              "ppt/presProps.xml", "ppt/viewProps.xml", "ppt/tableStyles.xml"})
            Put(std::string("T/") + p, std::string("T ") + p);
        // Eleven layouts, each with its relationships part, so layout numbers above the damaged
        // package's own still exist in the template.
        for (int i = 1; i <= 11; ++i) {
            Put("T/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml", "T layout " + std::to_string(i));
            Put("T/ppt/slideLayouts/_rels/slideLayout" + std::to_string(i) + ".xml.rels", "T layout rels");
        }
        // Written after the loop as real XML, because the standard rebuild rewrites the slide list
        // inside it.
        Put("T/ppt/presentation.xml", kTemplatePresentation);
        // 8 + 600 = 608 bytes; the filled-in notes slides are expected to be copies of this part.
        Put("T/ppt/notesSlides/notesSlide1.xml", "T notes " + std::string(600, 'n'));
    }

    TempDir dir;
    CTarnSlidemendDlgProjApp* app = nullptr;
    PackagePauseFn previous = nullptr;
};

TEST_F(RebuildTest, AClearedRunningFlagTouchesNothing)
{
    Put("D/ppt/slides/slide1.xml", "D slide");
    // 3008 bytes with an end tag, so these content types would be taken if the rebuild ran. Any
    // change to either tree would then show in the snapshots.
    Put("D/[Content_Types].xml", std::string(3000, 'd') + "</Types>");
    Tree damaged = Snapshot("D"), templ = Snapshot("T");
    app->m_bRunning = 0;
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(Snapshot("D"), damaged);
    EXPECT_EQ(Snapshot("T"), templ);
    // No pause is requested either.
    EXPECT_TRUE(g_pauses.empty());
}

TEST_F(RebuildTest, StandardModeRebuildsAroundTheRecoveredSlides)
{
    // One byte past the 2048 that ContentTypesChoice shows are still refused, so these content
    // types are taken.
    const std::string damagedTypes = "<Types>" + std::string(2034, 'd') + "</Types>";  // 2049 bytes
    Put("D/[Content_Types].xml", damagedTypes);
    Put("D/_rels/.rels", "D rels");
    // An empty damaged file still replaces the template's, as checked below.
    Put("D/docProps/thumbnail.jpeg", "");
    Put("D/ppt/presentation.xml", "D presentation");
    Put("D/ppt/_rels/presentation.xml.rels", "D presentation rels");
    for (int i = 1; i <= 3; ++i) {
        Put("D/ppt/slides/slide" + std::to_string(i) + ".xml", "D slide " + std::to_string(i));
        Put("D/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml", "D layout " + std::to_string(i));
    }
    Put("D/ppt/notesSlides/notesSlide2.xml", "D notes " + std::string(600, 'x'));
    Put("D/ppt/media/image1.png", "D png");
    // Loose at the ppt root rather than inside one of the moved folders; it is expected not to
    // reach T.
    Put("D/ppt/unknown.xml", "D unknown");

    ASSERT_EQ(Rebuild(), 1);

    const std::string types = Read("T/[Content_Types].xml");
    // The damaged part is the base, with only whole Default and Override elements added before its
    // end tag.
    EXPECT_TRUE(IsChosenWithDeclarations(types, damagedTypes)) << types;
    // The template's parts that stay and the damaged package's own are declared.
    for (const char* part : {"/docProps/app.xml", "/ppt/slides/slide3.xml", "/ppt/slideLayouts/slideLayout9.xml",
                             "/ppt/notesSlides/notesSlide3.xml", "/ppt/theme/theme2.xml"})
        EXPECT_NE(types.find(std::string("<Override PartName=\"") + part + "\""), std::string::npos) << part;
    // The taken damaged types had no Default element, so these are declarations added for the
    // extensions present in the rebuilt tree.
    for (const char* extension : {"png", "jpeg", "rels"})
        EXPECT_NE(types.find(std::string("<Default Extension=\"") + extension + "\""), std::string::npos) << extension;
    EXPECT_EQ(Read("T/_rels/.rels"), "T rels") << "the package relationships are the template's";
    // The damaged package's own files win; what its folders lack, the template keeps.
    EXPECT_EQ(Read("T/docProps/thumbnail.jpeg"), "");
    EXPECT_EQ(Read("T/docProps/app.xml"), "T docProps/app.xml");
    EXPECT_EQ(Read("T/docProps/core.xml"), "T docProps/core.xml");
    // Layouts present in D replace the template's of the same name, and the others stay. D has no
    // layout relationships, so the template's remain.
    EXPECT_EQ(Read("T/ppt/slideLayouts/slideLayout2.xml"), "D layout 2");
    EXPECT_EQ(Read("T/ppt/slideLayouts/slideLayout9.xml"), "T layout 9");
    EXPECT_EQ(Read("T/ppt/slideLayouts/_rels/slideLayout2.xml.rels"), "T layout rels");
    EXPECT_EQ(Read("T/ppt/theme/theme2.xml"), "T ppt/theme/theme2.xml");

    // This is the template's presentation, not D's. Its notes master list is dropped and it gets
    // three entries: ids from 256 and relationship ids from rId2 upward, in the spacing
    // RewriteSlideList writes.
    EXPECT_EQ(Read("T/ppt/presentation.xml"),
              "<?xml version=\"1.0\"?>\r\n<p:presentation><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
              "r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id= \" 256\" r:id=\"rId2\" />"
              "<p:sldId id= \" 257\" r:id=\"rId3\" /><p:sldId id= \" 258\" r:id=\"rId4\" /></p:sldIdLst>"
              "</p:presentation>");
    // rId1 is the slide master, so slide 3 is rId4.
    const std::string rels = Read("T/ppt/_rels/presentation.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "slide\" Target=\"slides/slide3.xml\""),
              std::string::npos);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Read("T/ppt/slides/slide" + std::to_string(i) + ".xml"), "D slide " + std::to_string(i));
    // D has only notes slide 2. Notes slide 1 stays the template's, 2 is D's own 608 bytes, and 3,
    // which was missing, is filled from the template's notes slide 1.
    EXPECT_EQ(Read("T/ppt/notesSlides/notesSlide1.xml"), "T notes " + std::string(600, 'n'));
    EXPECT_EQ(Read("T/ppt/notesSlides/notesSlide2.xml"), "D notes " + std::string(600, 'x'));
    EXPECT_EQ(Read("T/ppt/notesSlides/notesSlide3.xml"), "T notes " + std::string(600, 'n'));
    EXPECT_EQ(Read("T/ppt/media/image1.png"), "D png");
    EXPECT_FALSE(Has("T/ppt/unknown.xml"));
    // A single pause, as in ContentTypesChoice whenever the damaged content types are taken.
    EXPECT_EQ(g_pauses, std::vector<unsigned>{1000});
}

TEST_F(RebuildTest, SlidesWithAGapStayReachable)
{
    // Slide 2 was lost; without content types of its own the template's get the overrides.
    Put("D/ppt/_rels/presentation.xml.rels", "D presentation rels");
    Put("D/ppt/slides/slide1.xml", "D slide 1");
    Put("D/ppt/slides/slide3.xml", "D slide 3");
    ASSERT_EQ(Rebuild(), 1);
    const std::string presentation = Read("T/ppt/presentation.xml");
    // Two entries, the last with rId3, and rId3 targets slide3.xml rather than slide2.xml.
    // Relationship ids follow the count, while targets follow the files that exist.
    EXPECT_NE(presentation.find("r:id=\"rId3\" /></p:sldIdLst>"), std::string::npos);
    const std::string rels = Read("T/ppt/_rels/presentation.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "slide\" Target=\"slides/slide3.xml\""),
              std::string::npos);
    EXPECT_NE(Read("T/[Content_Types].xml").find("/ppt/slides/slide3.xml"), std::string::npos);
    EXPECT_EQ(Read("T/ppt/slides/slide3.xml"), "D slide 3");
}

TEST_F(RebuildTest, ContentTypesChoice)
{
    // Content types that are not taken leave the template's, which get the overrides of the
    // slides that they do not declare yet (slide 1 and notes slide 1 they do).
    const std::string ct = "application/vnd.openxmlformats-officedocument.presentationml.";
    // Only slide 2 and notes slide 2 are appended, with no layout override, because the template
    // already declares the rest. The spacing and the blank line before "</Types>" are what
    // AppendContentTypeOverrides writes.
    const std::string templateWithOverrides =
        TemplateContentTypes().substr(0, TemplateContentTypes().find("</Types>")) +
        "<Override PartName=\"/ppt/slides/slide2.xml\" ContentType=\"" + ct + "slide+xml\" /> \n" +
        "  <Override PartName=\"/ppt/notesSlides/notesSlide2.xml\" ContentType=\"" + ct + "notesSlide+xml\" />\n" +
        "\n</Types>";
    struct Case {
        const char* what;
        std::optional<std::string> damaged;  // nullopt: no such file
        bool replaces;
        std::vector<unsigned> pauses;
    };
    // A refused damaged part costs three pauses, a missing one two, and a taken one a single
    // pause.
    const std::vector<unsigned> rejected = {1000, 1000, 1000};
    // 2040 + 8 = 2048 bytes is refused and 2041 + 8 = 2049 is taken, so a taken part must be
    // longer than 2048 bytes. An end tag at offset 0 leaves nothing before it, and a later tag
    // does not rescue it. In the 64 KiB case the tag runs from offset 65533 to 65540, across the
    // 65536 mark. Text after a taken end tag is dropped, since IsChosenWithDeclarations needs the
    // result to end with "</Types>".
    const std::vector<Case> cases = {
        {"2048 bytes", std::string(2040, 'd') + "</Types>", false, rejected},
        {"2049 bytes", std::string(2041, 'd') + "</Types>", true, {1000}},
        {"no end tag", std::string(3000, 'd'), false, rejected},
        {"end tag at the very start", "</Types>" + std::string(3000, 'd'), false, rejected},
        {"end tag after a NUL", std::string(2100, 'd') + std::string(1, '\0') + "</Types>", false, rejected},
        {"end tag across 64 KiB", std::string(65533, 'd') + "</Types>", true, {1000}},
        {"end tag far in", std::string(300000, 'd') + "</Types>" + std::string(10, 'e'), true, {1000}},
        {"a second end tag after one at the start", "</Types>" + std::string(3000, 'd') + "</Types>", false,
         rejected},
        {"missing", std::nullopt, false, {1000, 1000}},
    };
    for (const auto& c : cases) {
        // Both trees are rebuilt from scratch for each case, because the previous rebuild wrote
        // into T.
        fs::remove_all(dir / "D");
        fs::remove_all(dir / "T");
        g_pauses.clear();
        TemplateTree();
        Put("D/ppt/slides/slide1.xml", "D slide");
        // The template does not declare this second slide, so an override for slide 2 must appear
        // whichever content types are chosen.
        Put("D/ppt/slides/slide2.xml", "D slide");
        if (c.damaged)
            Put("D/[Content_Types].xml", *c.damaged);
        ASSERT_EQ(Rebuild(), 1) << c.what;
        const std::string result = Read("T/[Content_Types].xml");
        if (c.replaces) {
            EXPECT_TRUE(IsChosenWithDeclarations(result, *c.damaged)) << c.what;
            EXPECT_NE(result.find("<Override PartName=\"/ppt/slides/slide2.xml\""), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(result, templateWithOverrides) << c.what;
        }
        EXPECT_EQ(g_pauses, c.pauses) << c.what;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, whose large address-space reservations do not fit under the 1
// GiB RLIMIT_AS set below.
TEST_F(RebuildTest, AHugeDamagedContentTypesPartIsSearchedWithoutReadingItWhole)
{
    // 6 GiB, almost all of it a hole: more than the memory the child may have.
    const std::string head = "<Types>" + std::string(3000, 'd') + "</Types>";
    Put("D/[Content_Types].xml", head);
    // 6ull << 30 extends the file to 6 GiB with zero bytes after the 3015-byte head.
    fs::resize_file(dir / "D" / "[Content_Types].xml", 6ull << 30);
    Put("D/ppt/slides/slide1.xml", "D slide");
    // Runs in a forked child, so the address-space limit of 1ull << 30 (1 GiB) binds only there;
    // reading all 6 GiB at once could not fit under it. _Exit reports the result without running
    // the child's destructors.
    EXPECT_EXIT(
        {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 1ull << 30;
            ::setrlimit(RLIMIT_AS, &limit);
            // Nothing after the end tag belongs to the document: the declarations go in before
            // it, and the hole after it is left out.
            const bool ok = Rebuild() == 1 && IsChosenWithDeclarations(Read("T/[Content_Types].xml"), head);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(RebuildTest, StandardModeKeepsTheDamagedDecksSlideSize)
{
    // The 17 characters dropped are the closing "</p:presentation>", so the template gets its own
    // slide and notes sizes before a new end tag.
    Put("T/ppt/presentation.xml", kTemplatePresentation.substr(0, kTemplatePresentation.size() - 17) +
                                      "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/>"
                                      "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>");
    Put("D/ppt/presentation.xml", "<p:presentation><p:sldSz cx=\"12192000\" cy=\"6858000\"/>"
                                  "<p:notesSz cx=\"6858000\" cy=\"12192000\"/></p:presentation>");
    Put("D/ppt/slides/slide1.xml", "D slide 1");
    ASSERT_EQ(Rebuild(), 1);
    const std::string presentation = Read("T/ppt/presentation.xml");
    // D's sizes replace the template's and follow the rewritten slide list. D's slide size has no
    // type, so the template's type attribute is gone.
    EXPECT_NE(presentation.find("<p:sldId id= \" 256\" r:id=\"rId2\" /></p:sldIdLst><p:sldSz cx=\"12192000\" "
                                "cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"12192000\"/></p:presentation>"),
              std::string::npos)
        << presentation;
}

TEST_F(RebuildTest, DamagedPartsAreFoundInAnyLetterCase)
{
    const std::string damagedTypes = "<Types>" + std::string(3000, 'd') + "</Types>";
    // 3008 bytes, so these content types are taken even under an upper-case name.
    Put("D/[CONTENT_TYPES].XML", damagedTypes);
    Put("D/DocProps/Core.xml", "D core");
    Put("D/PPT/Presentation.xml", "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>");
    Put("D/PPT/_Rels/Presentation.xml.rels", "D rels");
    Put("D/PPT/Slides/slide1.xml", "D slide 1");
    // Upper-case "Slide2.XML" still counts as slide 2, which gives two entries in the slide list.
    Put("D/PPT/Slides/Slide2.XML", "D slide 2");
    Put("D/PPT/NotesSlides/NotesSlide1.xml", "D notes " + std::string(600, 'x'));
    Put("D/PPT/Theme/Theme1.xml", "D theme");
    ASSERT_EQ(Rebuild(), 1);

    EXPECT_TRUE(IsChosenWithDeclarations(Read("T/[Content_Types].xml"), damagedTypes));
    // Moved folders take the template's spelling; the damaged files in them keep theirs, and
    // a template file whose name the damaged folder has in another case is not added beside it.
    EXPECT_EQ(Read("T/docProps/Core.xml"), "D core");
    EXPECT_FALSE(Has("T/docProps/core.xml"));
    EXPECT_EQ(Read("T/docProps/app.xml"), "T docProps/app.xml");
    EXPECT_EQ(Read("T/ppt/slides/slide1.xml"), "D slide 1");
    EXPECT_EQ(Read("T/ppt/slides/Slide2.XML"), "D slide 2");
    EXPECT_EQ(Read("T/ppt/theme/Theme1.xml"), "D theme");
    EXPECT_FALSE(Has("T/ppt/theme/theme1.xml"));
    EXPECT_EQ(Read("T/ppt/theme/theme2.xml"), "T ppt/theme/theme2.xml");
    const std::string presentation = Read("T/ppt/presentation.xml");
    EXPECT_NE(presentation.find("r:id=\"rId3\" /></p:sldIdLst>"), std::string::npos) << "two slides listed";
    // The damaged relationships part keeps its own spelling, Presentation.xml.rels, and receives
    // the written relationships, including the target for slide 2.
    const std::string rels = Read("T/ppt/_rels/Presentation.xml.rels");
    EXPECT_NE(rels.find("Target=\"slides/slide2.xml\""), std::string::npos) << rels;
    EXPECT_FALSE(Has("T/ppt/_rels/presentation.xml.rels"));
    EXPECT_EQ(Read("T/ppt/notesSlides/NotesSlide1.xml"), "D notes " + std::string(600, 'x'));
    EXPECT_FALSE(Has("T/ppt/notesSlides/notesSlide1.xml"));
    // D's NotesSlide1.xml counts as notes slide 1, so only notes slide 2 is filled in for the
    // second slide.
    EXPECT_TRUE(Has("T/ppt/notesSlides/notesSlide2.xml"));
}

TEST_F(RebuildTest, AFailedWriteInTheStandardRepairsFailsTheRebuild)
{
    // Each case makes one repair write more than the file-size limit that stands in for a full
    // disk; everything else stays below it.
    constexpr std::size_t kLimit = 4096;
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    // Content types of the damaged package that are taken, so that no overrides are appended.
    const std::string taken = "<Types>" + std::string(2100, 'd') + "</Types>";
    const std::vector<Case> cases = {
        {"slide list", [&] {
             Put("D/[Content_Types].xml", taken);
             // With the padding, the template presentation is already 264 + 3996 = 4260 bytes. The
             // slide list rewritten with nine entries therefore cannot be written under the limit.
             Put("T/ppt/presentation.xml", kTemplatePresentation + std::string(kLimit - 100, ' '));
             Put("D/ppt/slides/slide1.xml", "D slide");
             for (int i = 2; i <= 9; ++i)
                 Put("D/ppt/slides/slide" + std::to_string(i) + ".xml", "D slide");
         }},
        {"relationships", [&] {
             Put("D/[Content_Types].xml", taken);
             Put("D/ppt/_rels/presentation.xml.rels", "D rels");
             // Each slide's Relationship line is over 130 bytes, so 40 of them take the
             // presentation relationships past 4096.
             for (int i = 1; i <= 40; ++i)
                 Put("D/ppt/slides/slide" + std::to_string(i) + ".xml", "D slide");
         }},
        {"content types", [&] {
             // D has no content types, so the template's are kept, and appending overrides pushes
             // them past the limit.
             Put("T/[Content_Types].xml", "<Types>" + std::string(kLimit - 100, 't') + "</Types>");
             Put("D/ppt/slides/slide1.xml", "D slide");
         }},
        {"declarations", [&] {
             // Longer than 2048 bytes, so these are taken, and near enough to the limit that the
             // added declarations push the part over it.
             Put("D/[Content_Types].xml", "<Types>" + std::string(kLimit - 100, 'd') + "</Types>");
             Put("D/ppt/slides/slide1.xml", "D slide");
         }},
        {"notes slides", [&] {
             Put("D/[Content_Types].xml", taken);
             // Longer than the limit, so copying it into D's missing notes slide 1 is the write
             // that fails.
             Put("T/ppt/notesSlides/notesSlide1.xml", std::string(kLimit + 100, 'n'));
             Put("D/ppt/slides/slide1.xml", "D slide");
         }},
    };
    // Each case runs first without and then with the limit; the same set-up must succeed in the
    // first round and fail in the second.
    for (bool limited : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (limited ? ", disk full" : ", room enough"));
            fs::remove_all(dir / "D");
            fs::remove_all(dir / "T");
            TemplateTree();
            c.setUp();
            std::optional<FileSizeLimit> limit;
            if (limited) {
                limit.emplace(kLimit);
                // Stops here if the limit is not in force, since the expected 0 below depends on
                // it.
                ASSERT_TRUE(limit->Active());
            }
            EXPECT_EQ(Rebuild(), limited ? 0 : 1);
        }
    }
}

TEST_F(RebuildTest, AdvancedModeTakesTheDamagedPresentationAndRepairsNothing)
{
    app->m_nRecoveryMode = 2;
    Put("D/ppt/presentation.xml", "D presentation");
    Put("D/ppt/_rels/presentation.xml.rels", "D presentation rels");
    Put("D/ppt/slides/slide1.xml", "D slide 1");
    Put("D/ppt/slides/slide2.xml", "D slide 2");
    ASSERT_EQ(Rebuild(), 1);
    // Advanced mode moves D's presentation and its relationships into T unchanged, without
    // rewriting the slide list or the relationships.
    EXPECT_EQ(Read("T/ppt/presentation.xml"), "D presentation");
    EXPECT_EQ(Read("T/ppt/_rels/presentation.xml.rels"), "D presentation rels");
    EXPECT_TRUE(IsChosenWithDeclarations(Read("T/[Content_Types].xml"), TemplateContentTypes()))
        << "no overrides are appended";
    // No notes slide is written; the template's own stays beside the empty moved folder.
    EXPECT_EQ(Snapshot("T/ppt/notesSlides").size(), 3u);
    EXPECT_EQ(Read("T/ppt/notesSlides/notesSlide1.xml"), "T notes " + std::string(600, 'n'));
}

TEST_F(RebuildTest, ModeZeroIsStandard)
{
    app->m_nRecoveryMode = 0;
    Put("D/ppt/presentation.xml", "D presentation");
    Put("D/ppt/slides/slide1.xml", "D slide 1");
    ASSERT_EQ(Rebuild(), 1);
    // The template's presentation gets the rewritten slide list, as in mode 1.
    EXPECT_NE(Read("T/ppt/presentation.xml").find("<p:sldId id= \" 256\" r:id=\"rId2\" />"), std::string::npos);
    EXPECT_EQ(Read("D/ppt/presentation.xml"), "D presentation") << "Standard never moves it";
}

TEST_F(RebuildTest, DamagedPackagesWithoutPptOrWithoutAnything)
{
    // Nothing is put into D here, so it is only the empty folder made in SetUp.
    Tree templ = Snapshot("T");
    ASSERT_EQ(Rebuild(), 1);
    EXPECT_EQ(Snapshot("T"), templ) << "an empty damaged folder changes nothing";

    Put("D/docProps/core.xml", "D core");
    ASSERT_EQ(Rebuild(), 1);
    // Only the one file D has replaces the template's. Without a ppt folder nothing else in T
    // changes, content types and presentation included.
    templ["docProps/core.xml"] = "D core";
    EXPECT_EQ(Snapshot("T"), templ);
}

}  // namespace
