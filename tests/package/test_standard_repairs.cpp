// Standard-mode repairs: the exact texts written into the slide list, the relationships part
// and the content types, and which notes slides are filled in.
#include "package/standard_repairs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;

namespace {

// Each pause the repairs ask for, in order. It is cleared in SetUp and again by tests that compare
// several calls.
std::vector<unsigned> g_pauses;
void RecordPause(unsigned ms)
{
    g_pauses.push_back(ms);
}

// Calls the repair functions directly on a temporary folder, with RecordPause installed for pauses
// and the previous pause function restored afterwards.
class StandardRepairsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pauses.clear();
        previous = SetPackagePause(&RecordPause);
    }
    void TearDown() override { SetPackagePause(previous); }
    void Put(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((dir / relative).parent_path());
        WriteFileBytes(dir / relative, bytes);
    }
    std::string Read(const std::string& relative) const { return ReadFileBytes(dir / relative); }
    // The absolute path as a string, the form the repair functions take.
    std::string Path(const std::string& relative) const { return (dir / relative).string(); }

    TempDir dir;
    PackagePauseFn previous = nullptr;
};

// The comment holds raw non-ASCII bytes, so the rewrite tests check that such bytes pass through
// unchanged.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:presentation "
    "xmlns:p=\"p\" xmlns:r=\"r\"><!-- caf\xC3\xA9 \xE2\x80\x94 \xFF\xFE -->"
    "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>";
// RewriteSlideList removes this list entirely, as the expected texts below show.
const std::string kNotes = "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>";
const std::string kSlides = "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>";
const std::string kTail = "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/></p:presentation>";

TEST_F(StandardRepairsTest, CountSlideFilesCountsEveryMatchOfTheWildcard)
{
    // A missing slides folder counts as zero rather than failing.
    EXPECT_EQ(CountSlideFiles(Path("ppt")), 0) << "no slides folder";
    for (const char* name : {"slide1.xml", "slide2.xml", "slide5.xml", "slide.xml", "Slide7.XML", "slides.xml",
                             "notslide1.xml", "slide1.xml.bak", "slide3.xm"})
        Put(std::string("ppt/slides/") + name, "x");
    fs::create_directories(dir / "ppt" / "slides" / "_rels");
    fs::create_directories(dir / "ppt" / "slides" / "slide9.xml");  // a folder matches too
    // Seven match: slide1, slide2, slide5, slide, Slide7.XML, slides and the slide9.xml folder.
    // notslide1.xml, slide1.xml.bak, slide3.xm and _rels do not. The names that count all start
    // with slide and end in .xml, in any letter case.
    EXPECT_EQ(CountSlideFiles(Path("ppt")), 7);
}

TEST_F(StandardRepairsTest, SlideFileNumbersNameTheFilesThatExist)
{
    struct Case {
        std::vector<std::string> files;
        int count;
        std::vector<int> numbers;
    };
    // Numbers come from the files that exist, with gaps kept. The rest of count continues upward
    // past the largest number found, or from 1 when there is none. For example, slide2 plus the
    // unnumbered slide.xml gives {2, 3}, and slide01 reads as 1.
    const std::vector<Case> cases = {
        {{"slide1.xml", "slide2.xml", "slide3.xml"}, 3, {1, 2, 3}},
        {{"slide1.xml", "slide3.xml", "slide10.xml"}, 3, {1, 3, 10}},
        {{"slide2.xml", "slide.xml"}, 2, {2, 3}},
        {{"slide01.xml", "slideA.xml"}, 2, {1, 2}},
        {{}, 2, {1, 2}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "ppt");
        fs::create_directories(dir / "ppt" / "slides");
        for (const auto& f : c.files)
            Put("ppt/slides/" + f, "x");
        EXPECT_EQ(SlideFileNumbers(Path("ppt"), c.count), c.numbers) << c.files.size();
    }

    // A deck that lost slide 2: the relationships and the overrides name slides 1 and 3.
    fs::create_directories(dir / "ppt" / "_rels");
    // rId1 stays the slide master, so slides 1 and 3 get rId2 and rId3, and no target names slide
    // 2.
    WritePresentationRels(Path("ppt"), std::vector<int>{1, 3});
    const std::string rels = Read("ppt/_rels/presentation.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "slide\" Target=\"slides/slide3.xml\""),
              std::string::npos);
    EXPECT_EQ(rels.find("slides/slide2.xml"), std::string::npos);
    // 3008 bytes with an end tag, long enough to be extended.
    Put("[Content_Types].xml", std::string(3000, ' ') + "</Types>");
    AppendContentTypeOverrides(std::vector<int>{1, 3}, Path("[Content_Types].xml"));
    const std::string types = Read("[Content_Types].xml");
    EXPECT_NE(types.find("/ppt/slides/slide3.xml"), std::string::npos);
    EXPECT_EQ(types.find("/ppt/slides/slide2.xml"), std::string::npos);
    // Layout overrides are numbered from 1 to the count, here 2, whatever the slide numbers are.
    EXPECT_NE(types.find("/ppt/slideLayouts/slideLayout2.xml"), std::string::npos) << "layouts keep 1..count";
}

TEST_F(StandardRepairsTest, RewriteSlideListWritesTheEntriesAndKeepsEveryOtherByte)
{
    Put("ppt/presentation.xml", kHead + kNotes + kSlides + kTail);
    RewriteSlideList(Path("ppt"), 3);
    // Every byte outside the slide list is kept except the notes master list, which is dropped.
    // Entry i, counting from 0, gets id 256 + i and r:id rId(2 + i).
    EXPECT_EQ(Read("ppt/presentation.xml"),
              kHead +
                  "<p:sldIdLst><p:sldId id= \" 256\" r:id=\"rId2\" /><p:sldId id= \" 257\" r:id=\"rId3\" />"
                  "<p:sldId id= \" 258\" r:id=\"rId4\" /></p:sldIdLst>" +
                  kTail);
}

TEST_F(StandardRepairsTest, RewriteSlideListLeavesListsItCannotDelimit)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string one = "<p:sldId id= \" 256\" r:id=\"rId2\" />";
    // A list that cannot be delimited, or an empty one, is left as it was, though a notes master
    // list before it is still removed. A notes list at offset 0, or one without its end tag, is
    // kept. Text after a NUL is not written back.
    const std::vector<Case> cases = {
        {"no slide list start tag", kHead + kNotes + "<p:sldId/></p:sldIdLst>" + kTail,
         kHead + "<p:sldId/></p:sldIdLst>" + kTail},
        {"no slide list end tag", kHead + kNotes + "<p:sldIdLst><p:sldId/>" + kTail,
         kHead + "<p:sldIdLst><p:sldId/>" + kTail},
        {"nothing between the tags", kHead + kNotes + "<p:sldIdLst></p:sldIdLst>" + kTail,
         kHead + "<p:sldIdLst></p:sldIdLst>" + kTail},
        {"notes list at the very start stays", kNotes + kSlides, kNotes + "<p:sldIdLst>" + one + "</p:sldIdLst>"},
        {"no notes list end tag", kHead + "<p:notesMasterIdLst>" + kSlides,
         kHead + "<p:notesMasterIdLst><p:sldIdLst>" + one + "</p:sldIdLst>"},
        {"text after a NUL is dropped", kHead + kSlides + std::string("\0tail", 5),
         kHead + "<p:sldIdLst>" + one + "</p:sldIdLst>"},
    };
    for (const auto& c : cases) {
        Put("ppt/presentation.xml", c.before);
        RewriteSlideList(Path("ppt"), 1);
        EXPECT_EQ(Read("ppt/presentation.xml"), c.after) << c.what;
    }
    // A folder without presentation.xml is left alone; not even the folder is created.
    RewriteSlideList(Path("absent"), 1);
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(StandardRepairsTest, WritePresentationRelsNamesTheMasterAndEachSlide)
{
    fs::create_directories(dir / "ppt" / "_rels");
    // 5000 bytes of old content that must be replaced completely, not merged into the new text.
    Put("ppt/_rels/presentation.xml.rels", std::string(5000, 'o'));
    WritePresentationRels(Path("ppt"), 3);
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    EXPECT_EQ(Read("ppt/_rels/presentation.xml.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" + type + "slideMaster\" Target=\"slideMasters/slideMaster1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + type + "slide\" Target=\"slides/slide1.xml\"/>"
              "<Relationship Id=\"rId3\" Type=\"" + type + "slide\" Target=\"slides/slide2.xml\"/>"
              "<Relationship Id=\"rId4\" Type=\"" + type + "slide\" Target=\"slides/slide3.xml\"/>"
              "</Relationships>");

    // Without a "_rels" folder of its own the part is written all the same, into a new one.
    fs::create_directories(dir / "bare");
    WritePresentationRels(Path("bare"), 3);
    EXPECT_EQ(Read("bare/_rels/presentation.xml.rels"), Read("ppt/_rels/presentation.xml.rels"));
    WritePresentationRels(Path("other"), 3);
    EXPECT_FALSE(fs::exists(dir / "other")) << "no folder to write into: nothing is written";
}

TEST_F(StandardRepairsTest, AppendContentTypeOverridesAddsThreeLinesPerSlide)
{
    // The header plus 2100 spaces keeps the part over 2048 bytes, so it is extended.
    const std::string body = "<?xml version=\"1.0\"?>\r\n<Types xmlns=\"t\">" + std::string(2100, ' ');
    Put("[Content_Types].xml", body + "</Types>");
    // Returns 1 here, and also when it leaves the file alone, as the next test shows.
    EXPECT_EQ(AppendContentTypeOverrides(1, Path("[Content_Types].xml")), 1);
    const std::string ct = "application/vnd.openxmlformats-officedocument.presentationml.";
    // Each slide gets a slide, a layout and a notes override, each on its own line, with the
    // leading spaces and the blank line before "</Types>" given exactly.
    EXPECT_EQ(Read("[Content_Types].xml"),
              body + "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"" + ct + "slide+xml\" /> \n" +
                  " <Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + ct +
                  "slideLayout+xml\" />\n" + "  <Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"" +
                  ct + "notesSlide+xml\" />\n" + "\n</Types>");
    // Two pauses for an extended file. A refused part without an end tag gives one pause, and a
    // 2048-byte part gives none.
    EXPECT_EQ(g_pauses, (std::vector<unsigned>{1000, 1000}));

    Put("[Content_Types].xml", body + "</Types>");
    AppendContentTypeOverrides(12, Path("[Content_Types].xml"));
    auto overrides = [](const std::string& text) {
        int lines = 0;
        for (std::size_t p = text.find("<Override"); p != std::string::npos; p = text.find("<Override", p + 1))
            ++lines;
        return lines;
    };
    std::string text = Read("[Content_Types].xml");
    // 12 slides times three overrides each.
    EXPECT_EQ(overrides(text), 36);
    EXPECT_NE(text.find("/ppt/slideLayouts/slideLayout12.xml"), std::string::npos);
    // Layout overrides stop at the slide count, 12.
    EXPECT_EQ(text.find("slideLayout13"), std::string::npos);

    // A part has one Override at most: those the file declares already (in any letter case)
    // are not declared again.
    const std::string declared = "<Override PartName=\"/PPT/slides/slide2.xml\" ContentType=\"" + ct +
                                 "slide+xml\"/><Override PartName='/ppt/slideLayouts/slideLayout1.xml' ContentType=\"" +
                                 ct + "slideLayout+xml\"/>";
    // One declaration uses upper-case PPT and the other single quotes; both still count as already
    // declared.
    Put("[Content_Types].xml", body + declared + "</Types>");
    AppendContentTypeOverrides(2, Path("[Content_Types].xml"));
    text = Read("[Content_Types].xml");
    // The two existing declarations plus four new ones: slide 1, layout 2, and notes slides 1 and
    // 2. Slide 2 and layout 1 are not repeated.
    EXPECT_EQ(overrides(text), 2 + 4);
    EXPECT_EQ(text.find("\"/ppt/slides/slide2.xml\""), std::string::npos);
    EXPECT_EQ(text.find("\"/ppt/slideLayouts/slideLayout1.xml\""), std::string::npos);
}

TEST_F(StandardRepairsTest, AppendContentTypeOverridesLeavesFilesItDoesNotExtend)
{
    struct Case {
        const char* what;
        std::string content;
        std::vector<unsigned> pauses;
    };
    const std::vector<Case> cases = {
        {"2048 bytes", std::string(2040, ' ') + "</Types>", {}},
        {"no end tag", std::string(3000, ' '), {1000}},
    };
    // A 2048-byte part and one without an end tag are both left byte for byte, and the call still
    // returns 1.
    for (const auto& c : cases) {
        g_pauses.clear();
        Put("[Content_Types].xml", c.content);
        EXPECT_EQ(AppendContentTypeOverrides(2, Path("[Content_Types].xml")), 1) << c.what;
        EXPECT_EQ(Read("[Content_Types].xml"), c.content) << c.what;
        EXPECT_EQ(g_pauses, c.pauses) << c.what;
    }
    // A missing file is not created, and the call still returns 1.
    EXPECT_EQ(AppendContentTypeOverrides(2, Path("missing.xml")), 1);
    EXPECT_FALSE(fs::exists(dir / "missing.xml"));
}

TEST_F(StandardRepairsTest, CarrySlideSizeTakesTheDamagedDecksSizesWhereTheyCanBeRead)
{
    // The template's own sizes, which every refused case keeps untouched.
    const std::string templ = kHead + kSlides + "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/>"
                              "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    const std::string wide = "<p:sldSz cx=\"12192000\" cy=\"6858000\"/>";
    const std::string notes = "<p:notesSz cx=\"6858000\" cy=\"12192000\"/>";
    auto withSizes = [&](const std::string& slide, const std::string& notesSize) {
        return kHead + kSlides + slide + notesSize + "</p:presentation>";
    };
    const std::string keptNotes = "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>";
    const std::string keptSlide = "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/>";
    struct Case {
        const char* what;
        std::optional<std::string> damaged;  // nullopt: no presentation part
        std::string expected;
    };
    // Each element is judged on its own: a slide size that is not a number keeps the template's,
    // while the notes size is still carried over. Attributes are written back as cx, cy, then
    // type, in double quotes and with a self-closing tag.
    const std::vector<Case> cases = {
        {"16:9 without a type", withSizes(wide, notes), withSizes(wide, notes)},
        {"16:10 with its type, attributes in another order and quoting",
         "<p:presentation><p:sldSz type='screen16x10'\n cy=\"6858000\" cx=\"10972800\" /><p:notesSz cy=\"1\" "
         "cx=\"2\"></p:notesSz>",
         withSizes("<p:sldSz cx=\"10972800\" cy=\"6858000\" type=\"screen16x10\"/>", "<p:notesSz cx=\"2\" cy=\"1\"/>")},
        {"the sizes far into a large part", std::string(300000, ' ') + withSizes(wide, notes), withSizes(wide, notes)},
        {"slide size only", withSizes(wide, ""), withSizes(wide, keptNotes)},
        {"no presentation part", std::nullopt, templ},
        {"no size elements", kHead + kSlides + "</p:presentation>", templ},
        {"a size that is not a number", withSizes("<p:sldSz cx=\"12e6\" cy=\"6858000\"/>", notes),
         withSizes(keptSlide, notes)},
        {"a slide size out of range", withSizes("<p:sldSz cx=\"100\" cy=\"6858000\"/>", ""), templ},
        {"a type that is not a plain name", withSizes("<p:sldSz cx=\"12192000\" cy=\"6858000\" type=\"screen 16x9\"/>", ""),
         templ},
        {"an element cut by the part's end", kHead + "<p:sldSz cx=\"12192000\" cy=\"6858000\"", templ},
        {"sizes after a NUL", std::string("x\0", 2) + withSizes(wide, notes), templ},
    };
    // D's presentation is removed each round, so the no-part case really has none, and T is
    // rewritten from templ every time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "D");
        if (c.damaged)
            Put("D/presentation.xml", *c.damaged);
        Put("T/presentation.xml", templ);
        CarrySlideSize(Path("D"), Path("T"));
        EXPECT_EQ(Read("T/presentation.xml"), c.expected);
    }
}

TEST_F(StandardRepairsTest, FillNotesSlidesReplacesShortAndMissingNotesOnly)
{
    // Template notes slide 1 is the source for every filled-in notes slide.
    const std::string templateNotes = "<notes>" + std::string(1680, 'n') + "</n>";
    Put("T/notesSlides/notesSlide1.xml", templateNotes);
    Put("D/notesSlides/notesSlide1.xml", std::string(511, 'a'));
    Put("D/notesSlides/notesSlide2.xml", std::string(512, 'b'));
    Put("D/notesSlides/notesSlide4.xml", std::string(10, 'd'));
    // A count of 3 covers notes slides 1 to 3. The 511-byte slide is short and replaced, the
    // 512-byte one is kept, and the missing slide 3 is created. Slides 4 and 5 lie past the count,
    // so 4 is left as it is and 5 is not made.
    FillNotesSlides(Path("D"), Path("T"), 3);
    EXPECT_EQ(Read("D/notesSlides/notesSlide1.xml"), templateNotes);
    EXPECT_EQ(Read("D/notesSlides/notesSlide2.xml"), std::string(512, 'b'));
    EXPECT_EQ(Read("D/notesSlides/notesSlide3.xml"), templateNotes);
    EXPECT_EQ(Read("D/notesSlides/notesSlide4.xml"), std::string(10, 'd'));
    EXPECT_FALSE(fs::exists(dir / "D" / "notesSlides" / "notesSlide5.xml"));
}

TEST_F(StandardRepairsTest, FillNotesSlidesWithoutSlidesOnlyMakesTheFolder)
{
    Put("T/notesSlides/notesSlide1.xml", std::string(600, 'n'));
    fs::create_directories(dir / "D");
    // With zero slides only the folder is made, and the template notes slide is not copied.
    FillNotesSlides(Path("D"), Path("T"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "D" / "notesSlides"));
    EXPECT_TRUE(fs::is_empty(dir / "D" / "notesSlides"));

    // Without a template notes slide the folder is still made, and nothing written.
    fs::create_directories(dir / "E");
    FillNotesSlides(Path("E"), Path("absent"), 2);
    EXPECT_TRUE(fs::is_empty(dir / "E" / "notesSlides"));
    // Without D itself nothing can be made.
    FillNotesSlides(Path("F"), Path("T"), 1);
    EXPECT_FALSE(fs::exists(dir / "F"));
}

}  // namespace
