// Tests of the built-in template package (its archive and its parts), of writing it into the
// work folder, and of unpacking a damaged file and the template with the scanner.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/standard_repairs.h"
#include "package/template_resource.h"
#include "package/workspace.h"
#include "scanner/zip.h"
#include "tests/package/file_size_limit.h"
#include "tests/package/private_temp_folder.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <fstream>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Copies the embedded template archive into a string, so the tests below can read it byte by byte
// without writing it to disk first.
std::string TemplateBytes()
{
    std::size_t size = 0;
    const unsigned char* data = TemplatePackageData(&size);
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Reads a little-endian 16-bit value: the bytes 0x50 0x4B at `at` give 0x4B50. It uses at() rather
// than [], so a read past the end throws std::out_of_range instead of reading beyond the string.
unsigned Get16(const std::string& b, std::size_t at)
{
    return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned>(static_cast<unsigned char>(b.at(at + 1))) << 8;
}

// Joins two little-endian 16-bit halves, low half first, so the four bytes 50 4B 03 04 read as
// 0x04034B50.
std::uint32_t Get32(const std::string& b, std::size_t at)
{
    return Get16(b, at) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}

// Holds the fields of one local header in the order the fixed 30-byte header stores them, followed
// by the name, the extra field and the stored data that come after it.
struct LocalHeader {
    unsigned version, flags, method, time, date;
    std::uint32_t crc, compressedSize, size;
    std::string name, extra, data;
};

// Walks the local headers from the start of the archive, as they stand one after the other.
std::vector<LocalHeader> LocalHeaders(const std::string& zip)
{
    // Each header is read at its fixed offsets. The walk moves by 30 bytes plus the name, the
    // extra field and the compressed size, which is enough because no entry of the template uses a
    // data descriptor after its data.
    std::vector<LocalHeader> out;
    std::size_t at = 0;
    // The walk stops at the first four bytes that are not the local-header signature, which in a
    // well-formed archive is the first central-directory header. An archive that ends before that
    // makes Get32 throw.
    while (Get32(zip, at) == 0x04034b50) {
        LocalHeader h;
        h.version = Get16(zip, at + 4);
        h.flags = Get16(zip, at + 6);
        h.method = Get16(zip, at + 8);
        h.time = Get16(zip, at + 10);
        h.date = Get16(zip, at + 12);
        h.crc = Get32(zip, at + 14);
        h.compressedSize = Get32(zip, at + 18);
        h.size = Get32(zip, at + 22);
        unsigned nameLength = Get16(zip, at + 26), extraLength = Get16(zip, at + 28);
        h.name = zip.substr(at + 30, nameLength);
        h.extra = zip.substr(at + 30 + nameLength, extraLength);
        h.data = zip.substr(at + 30 + nameLength + extraLength, h.compressedSize);
        at += 30 + nameLength + extraLength + h.compressedSize;
        out.push_back(std::move(h));
    }
    return out;
}

// Maps each part name to its content: method 8 (deflate) is inflated and any other method is taken
// as stored. If a name appeared twice, the later entry would replace the earlier one.
std::map<std::string, std::string> TemplateParts()
{
    std::map<std::string, std::string> parts;
    for (const LocalHeader& h : LocalHeaders(TemplateBytes()))
        parts[h.name] = h.method == 8 ? zip_builder::Inflate(h.data) : h.data;
    return parts;
}

// The eleven layout names, in slideLayout1 to slideLayout11 order. PresentationListsAndSizes
// indexes this list with i - 1.
const std::vector<std::string> kLayoutNames = {
    "Title Slide", "Title and Content", "Section Header", "Two Content", "Comparison", "Title Only",
    "Blank", "Content with Caption", "Picture with Caption", "Title and Vertical Text",
    "Vertical Title and Text"};

// Gives 20 fixed names plus two names for each of the 11 layouts, so 42 in all, the same count the
// archive test expects of the local headers.
std::set<std::string> ExpectedPartNames()
{
    std::set<std::string> names = {
        "[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
        "docProps/thumbnail.jpeg", "ppt/presentation.xml", "ppt/presProps.xml", "ppt/viewProps.xml",
        "ppt/tableStyles.xml", "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml",
        "ppt/slides/_rels/slide1.xml.rels", "ppt/notesSlides/notesSlide1.xml",
        "ppt/notesSlides/_rels/notesSlide1.xml.rels", "ppt/slideMasters/slideMaster1.xml",
        "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/notesMasters/notesMaster1.xml",
        "ppt/notesMasters/_rels/notesMaster1.xml.rels", "ppt/theme/theme1.xml", "ppt/theme/theme2.xml"};
    for (int i = 1; i <= 11; ++i) {
        names.insert("ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml");
        names.insert("ppt/slideLayouts/_rels/slideLayout" + std::to_string(i) + ".xml.rels");
    }
    return names;
}

// Counts overlapping matches, because the search resumes one byte after each hit: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// Builds the exact text of one Relationship element, with the attributes in Id, Type, Target
// order, so the comparisons below are plain substring searches.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

const std::string kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/";

}  // namespace

// Checks the fixed header values of all 42 entries, verifies every entry's data by size and CRC,
// checks the growth-hint extra fields and checks the end record.
TEST(TemplateArchive, EveryLocalHeaderHasTheFixedProperties)
{
    const std::string zip = TemplateBytes();
    auto headers = LocalHeaders(zip);
    ASSERT_EQ(headers.size(), 42u);
    EXPECT_EQ(headers[0].name, "[Content_Types].xml");
    EXPECT_EQ(headers[1].name, "_rels/.rels");

    // Only these five parts carry an extra field. Its total length is given here and includes the
    // 4-byte field header.
    const std::map<std::string, std::size_t> growthHints = {
        {"[Content_Types].xml", 520}, {"_rels/.rels", 520}, {"ppt/_rels/presentation.xml.rels", 264},
        {"docProps/app.xml", 264}, {"docProps/core.xml", 264}};
    std::set<std::string> names;
    for (const LocalHeader& h : headers) {
        SCOPED_TRACE(h.name);
        names.insert(h.name);
        EXPECT_EQ(h.version, 20u);
        // All other parts use deflate; only the thumbnail is stored.
        EXPECT_EQ(h.flags, 6u);
        EXPECT_EQ(h.time, 0u);
        EXPECT_EQ(h.date, 0x21u);  // 1980-01-01
        if (h.name == "docProps/thumbnail.jpeg") {
            EXPECT_EQ(h.method, 0u);
            EXPECT_EQ(h.compressedSize, h.size);
        } else {
            EXPECT_EQ(h.method, 8u);
            EXPECT_NE(h.compressedSize, h.size);  // else the scanner would copy it raw
        }
        // Inflating, or taking the stored bytes, must give back exactly the declared size and the
        // CRC-32 recorded in the header.
        std::string content = h.method == 8 ? zip_builder::Inflate(h.data) : h.data;
        EXPECT_EQ(content.size(), h.size);
        EXPECT_EQ(zip_builder::Crc32(content), h.crc);

        auto hint = growthHints.find(h.name);
        if (hint == growthHints.end()) {
            EXPECT_TRUE(h.extra.empty());
        } else {
            // The extra field starts with the header ID 0xA220 and its data length, which is the
            // total minus the 4 header bytes (520 gives 516). The next two bytes must be 0xA028.
            ASSERT_EQ(h.extra.size(), hint->second);
            EXPECT_EQ(Get16(h.extra, 0), 0xA220u);
            EXPECT_EQ(Get16(h.extra, 2), hint->second - 4);
            EXPECT_EQ(Get16(h.extra, 4), 0xA028u);
        }
    }
    EXPECT_EQ(names, ExpectedPartNames());

    // End record right after the central directory: 42 entries, no comment, no ZIP64 records.
    ASSERT_GE(zip.size(), 22u);
    // With no archive comment, the end-of-central-directory record is the last 22 bytes, so it is
    // found at a fixed distance from the end.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(Get32(zip, end), 0x06054b50u);
    // At offset 10 the record holds the total entry count. At offset 20 it holds the comment
    // length, and zero there is what makes the fixed 22-byte position valid.
    EXPECT_EQ(Get16(zip, end + 10), 42u);
    EXPECT_EQ(Get16(zip, end + 20), 0u);
    // The central directory's offset (at 16) plus its size (at 12) must land exactly on the end
    // record, so nothing sits between them.
    EXPECT_EQ(Get32(zip, end + 12) + Get32(zip, end + 16), end);
    // These two signatures belong to the ZIP64 end record and its locator; neither may appear
    // anywhere in the file.
    EXPECT_EQ(Count(zip, std::string("PK\x06\x06", 4)), 0u);
    EXPECT_EQ(Count(zip, std::string("PK\x06\x07", 4)), 0u);
    // The scanner finds entries by signature alone: no part's data may hold one.
    EXPECT_EQ(Count(zip, std::string("PK\x03\x04", 4)), 42u);
    // 42 central-directory signatures, one per entry, so no part's bytes can be mistaken for a
    // central-directory header either.
    EXPECT_EQ(Count(zip, std::string("PK\x01\x02", 4)), 42u);
}

// Each of the 41 XML parts must be the standard declaration, then CRLF, then the whole document on
// one line.
TEST(TemplateParts, EveryXmlPartIsTheDeclarationThenOneLine)
{
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    int xmlParts = 0;
    for (const auto& [name, content] : TemplateParts()) {
        if (name == "docProps/thumbnail.jpeg")
            continue;
        SCOPED_TRACE(name);
        ++xmlParts;
        // The part must be longer than the declaration plus CRLF, so that the substr and the index
        // below stay inside the string.
        ASSERT_GT(content.size(), declaration.size() + 2);
        EXPECT_EQ(content.substr(0, declaration.size() + 2), declaration + "\r\n");  // so no BOM either
        // Exactly one LF and one CR, and the prefix check above puts them together right after the
        // declaration, so the document itself has no line breaks.
        EXPECT_EQ(Count(content, "\n"), 1u);
        EXPECT_EQ(Count(content, "\r"), 1u);
        EXPECT_EQ(content[declaration.size() + 2], '<');
        EXPECT_EQ(content.back(), '>');
    }
    // 42 parts minus the thumbnail leave 41 XML parts, so a part that was dropped or added shows
    // up here.
    EXPECT_EQ(xmlParts, 41);
}

TEST(TemplateParts, SizesTheRebuildReliesOn)
{
    auto parts = TemplateParts();
    const std::string& types = parts.at("[Content_Types].xml");
    // These lower bounds and the equal themes are properties the rebuild code depends on, so
    // changing the template parts can break the rebuild even when every XML file stays valid.
    EXPECT_GT(types.size(), 2048u);
    EXPECT_EQ(types.substr(types.size() - 8), "</Types>");
    EXPECT_GT(parts.at("ppt/notesSlides/notesSlide1.xml").size(), 512u);
    EXPECT_EQ(parts.at("ppt/theme/theme1.xml"), parts.at("ppt/theme/theme2.xml"));

    const std::string& jpeg = parts.at("docProps/thumbnail.jpeg");
    ASSERT_GT(jpeg.size(), 200u);
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    // The frame header gives height then width.
    auto sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // 192 high and 256 wide gives 256 / 192 = 4 / 3, the same ratio as the slide size.
    EXPECT_EQ((static_cast<unsigned char>(jpeg[sof + 5]) << 8) | static_cast<unsigned char>(jpeg[sof + 6]), 192);
    EXPECT_EQ((static_cast<unsigned char>(jpeg[sof + 7]) << 8) | static_cast<unsigned char>(jpeg[sof + 8]), 256);
}

TEST(TemplateParts, ContentTypesListTheDefaultsThenTheOverridesInOrder)
{
    const std::string types = TemplateParts().at("[Content_Types].xml");
    const std::string ml = "application/vnd.openxmlformats-officedocument.presentationml.";
    // The expected order is three Defaults, then eight fixed Overrides, then one Override for each
    // layout, then the second theme, the notes slide and both docProps parts.
    std::vector<std::string> expected = {
        R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)",
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)",
        R"(<Default Extension="xml" ContentType="application/xml"/>)",
        "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"" + ml + "presentation.main+xml\"/>",
        "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + ml + "slideMaster+xml\"/>",
        "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"" + ml + "slide+xml\"/>",
        "<Override PartName=\"/ppt/notesMasters/notesMaster1.xml\" ContentType=\"" + ml + "notesMaster+xml\"/>",
        "<Override PartName=\"/ppt/presProps.xml\" ContentType=\"" + ml + "presProps+xml\"/>",
        "<Override PartName=\"/ppt/viewProps.xml\" ContentType=\"" + ml + "viewProps+xml\"/>",
        R"(<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)",
        "<Override PartName=\"/ppt/tableStyles.xml\" ContentType=\"" + ml + "tableStyles+xml\"/>"};
    for (int i = 1; i <= 11; ++i)
        expected.push_back("<Override PartName=\"/ppt/slideLayouts/slideLayout" + std::to_string(i) +
                           ".xml\" ContentType=\"" + ml + "slideLayout+xml\"/>");
    expected.push_back(R"(<Override PartName="/ppt/theme/theme2.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)");
    expected.push_back("<Override PartName=\"/ppt/notesSlides/notesSlide1.xml\" ContentType=\"" + ml + "notesSlide+xml\"/>");
    expected.push_back(R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)");
    expected.push_back(R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)");

    std::string joined;
    for (const std::string& e : expected)
        joined += e;
    // Searching for the open tag, the joined list and the close tag as one string requires exactly
    // this order, with nothing before, between or after the entries.
    EXPECT_NE(types.find("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" + joined + "</Types>"),
              std::string::npos);
}

TEST(TemplateParts, RelationshipsCarryTheirFixedIds)
{
    auto parts = TemplateParts();
    struct Case {
        std::string part;
        std::vector<std::string> relationships;
    };
    // Each case is a .rels part and the full list of relationships it must hold, with the ids
    // numbered from rId1 in the order given.
    std::vector<Case> cases = {
        {"_rels/.rels",
         {Relationship("rId1", kOfficeRel + "officeDocument", "ppt/presentation.xml"),
          Relationship("rId2", kPackageRel + "thumbnail", "docProps/thumbnail.jpeg"),
          Relationship("rId3", kPackageRel + "core-properties", "docProps/core.xml"),
          Relationship("rId4", kOfficeRel + "extended-properties", "docProps/app.xml")}},
        {"ppt/_rels/presentation.xml.rels",
         {Relationship("rId1", kOfficeRel + "slideMaster", "slideMasters/slideMaster1.xml"),
          Relationship("rId2", kOfficeRel + "slide", "slides/slide1.xml"),
          Relationship("rId3", kOfficeRel + "notesMaster", "notesMasters/notesMaster1.xml"),
          Relationship("rId4", kOfficeRel + "presProps", "presProps.xml"),
          Relationship("rId5", kOfficeRel + "viewProps", "viewProps.xml"),
          Relationship("rId6", kOfficeRel + "theme", "theme/theme1.xml"),
          Relationship("rId7", kOfficeRel + "tableStyles", "tableStyles.xml")}},
        {"ppt/slides/_rels/slide1.xml.rels",
         {Relationship("rId1", kOfficeRel + "slideLayout", "../slideLayouts/slideLayout1.xml"),
          Relationship("rId2", kOfficeRel + "notesSlide", "../notesSlides/notesSlide1.xml")}},
        {"ppt/notesSlides/_rels/notesSlide1.xml.rels",
         {Relationship("rId1", kOfficeRel + "notesMaster", "../notesMasters/notesMaster1.xml"),
          Relationship("rId2", kOfficeRel + "slide", "../slides/slide1.xml")}},
        {"ppt/notesMasters/_rels/notesMaster1.xml.rels",
         {Relationship("rId1", kOfficeRel + "theme", "../theme/theme2.xml")}},
    };
    // The master's rels hold rId1 to rId11 for the layouts, in layout order, and then rId12 for
    // the theme. Each layout in turn points back to the master with rId1.
    Case master{"ppt/slideMasters/_rels/slideMaster1.xml.rels", {}};
    for (int i = 1; i <= 11; ++i) {
        std::string layout = "../slideLayouts/slideLayout" + std::to_string(i) + ".xml";
        master.relationships.push_back(Relationship("rId" + std::to_string(i), kOfficeRel + "slideLayout", layout));
        cases.push_back({"ppt/slideLayouts/_rels/slideLayout" + std::to_string(i) + ".xml.rels",
                         {Relationship("rId1", kOfficeRel + "slideMaster", "../slideMasters/slideMaster1.xml")}});
    }
    master.relationships.push_back(Relationship("rId12", kOfficeRel + "theme", "../theme/theme1.xml"));
    cases.push_back(master);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const std::string& rels = parts.at(c.part);
        std::string all;
        for (const std::string& r : c.relationships)
            all += r;
        // Exactly these relationships, in this order, and nothing else.
        EXPECT_NE(rels.find("\">" + all + "</Relationships>"), std::string::npos);
        EXPECT_EQ(Count(rels, "<Relationship "), c.relationships.size());
    }
}

TEST(TemplateParts, PresentationListsAndSizes)
{
    auto parts = TemplateParts();
    const std::string& presentation = parts.at("ppt/presentation.xml");
    // Each list must appear once, so the one joined search below cannot match a second copy.
    for (const char* tag : {"<p:sldMasterIdLst>", "<p:notesMasterIdLst>", "</p:notesMasterIdLst>",
                            "<p:sldIdLst>", "</p:sldIdLst>", "<p:defaultTextStyle>"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(Count(presentation, tag), 1u);
    }
    // 9144000 by 6858000 EMU at 12700 EMU per point is 720 by 540 points, the page size the
    // LibreOffice test reads back from the PDF.
    EXPECT_NE(presentation.find("<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                                "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>"
                                "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst>"
                                "<p:sldSz cx=\"9144000\" cy=\"6858000\" type=\"screen4x3\"/>"
                                "<p:notesSz cx=\"6858000\" cy=\"9144000\"/>"),
              std::string::npos);
    // The default text style defines each of the nine paragraph levels exactly once.
    for (int level = 1; level <= 9; ++level)
        EXPECT_EQ(Count(presentation, "<a:lvl" + std::to_string(level) + "pPr "), 1u) << level;

    const std::string& master = parts.at("ppt/slideMasters/slideMaster1.xml");
    std::string layoutIds;
    for (int i = 1; i <= 11; ++i)
        layoutIds += "<p:sldLayoutId id=\"" + std::to_string(2147483648LL + i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
    EXPECT_NE(master.find("<p:sldLayoutIdLst>" + layoutIds + "</p:sldLayoutIdLst>"), std::string::npos);

    for (int i = 1; i <= 11; ++i) {
        const std::string& layout = parts.at("ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml");
        EXPECT_NE(layout.find("<p:cSld name=\"" + kLayoutNames[i - 1] + "\">"), std::string::npos) << i;
    }

    const std::string& slide = parts.at("ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<p:ph type=\"ctrTitle\"/>"), std::string::npos);
    EXPECT_NE(slide.find("<p:ph type=\"subTitle\" idx=\"1\"/>"), std::string::npos);
    EXPECT_EQ(Count(slide, "<a:t>"), 0u);  // both placeholders empty

    const std::string& notes = parts.at("ppt/notesSlides/notesSlide1.xml");
    EXPECT_NE(notes.find("<p:ph type=\"sldImg\"/>"), std::string::npos);
    // The notes body holds a single space as its text, and the slide-number field shows 1.
    EXPECT_NE(notes.find("<a:t> </a:t>"), std::string::npos);
    EXPECT_NE(notes.find("type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>1</a:t></a:fld>"), std::string::npos);

    const std::string& app = parts.at("docProps/app.xml");
    // These totals agree with the part checks above: one slide, one notes page and the 4:3 size.
    for (const char* property : {"<Slides>1</Slides>", "<Notes>1</Notes>", "<Words>2</Words>",
                                 "<Paragraphs>2</Paragraphs>", "<PresentationFormat>On-screen Show (4:3)</PresentationFormat>"})
        EXPECT_NE(app.find(property), std::string::npos) << property;
    EXPECT_NE(parts.at("docProps/core.xml").find("<cp:revision>1</cp:revision>"), std::string::npos);
}

class TemplatePackageTest : public PrivateTempFolder {
protected:
    // The test object shares the application instance returned by AfxGetApp(), so its work folder
    // follows the private temp folder this fixture sets up.
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
};

TEST_F(TemplatePackageTest, WritesTheResourceIntoTheWorkFolderAndReplacesAnOldOne)
{
    const std::string expectedPath = app.GetWorkDir() + "Sample.pptx";
    // The work folder is the subfolder tmp45DF of the private temp folder, and the package is
    // always named Sample.pptx.
    EXPECT_EQ(expectedPath, TempFolder() + "tmp45DF/Sample.pptx");
    // A longer old file: the new one must not keep its tail.
    WriteFileBytes(expectedPath, std::string(100000, 'x'));

    // Round 0 replaces the 100,000-byte file and round 1 replaces the package written in round 0;
    // both rounds must leave exactly the template bytes. The path starts as "unchanged" so the
    // test proves the call sets it.
    for (int round = 0; round < 2; ++round) {
        std::string path = "unchanged";
        ASSERT_EQ(app.WriteTemplatePackage(path), 1) << round;
        EXPECT_EQ(path, expectedPath);
        EXPECT_EQ(ReadFileBytes(path), TemplateBytes());
    }
}

TEST_F(TemplatePackageTest, AnOrdinaryZipReaderTestsAndListsTheWrittenPackage)
{
    if (!ProgramOnPath("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    std::string path;
    ASSERT_EQ(app.WriteTemplatePackage(path), 1);
    // unzip -t checks every entry's CRC and exits with 0 only if all pass; -Z1 lists one name per
    // line.
    EXPECT_EQ(std::system(("unzip -tq '" + path + "' >/dev/null 2>&1").c_str()), 0);

    std::set<std::string> listed;
    std::istringstream lines(CommandOutput("unzip -Z1 '" + path + "' 2>/dev/null"));
    for (std::string name; std::getline(lines, name);)
        listed.insert(name);
    EXPECT_EQ(listed, ExpectedPartNames());
}

TEST_F(TemplatePackageTest, CreatesTheWorkFolderItself)
{
    // The work folder must not exist beforehand, so the write itself has to create it.
    ASSERT_FALSE(fs::exists(TempFolder() + "tmp45DF"));
    std::string path;
    ASSERT_EQ(app.WriteTemplatePackage(path), 1);
    EXPECT_TRUE(fs::is_regular_file(TempFolder() + "tmp45DF/Sample.pptx"));
}

TEST_F(TemplatePackageTest, AFileThatCannotBeCreatedGivesZeroAndAnEmptyPath)
{
    const std::string workDir = app.GetWorkDir();
    struct Case {
        const char* what;
        void (*plant)(const std::string& target, const std::string& elsewhere);
    };
    TempDir elsewhere;
    // Each case puts something at the target path that is not a regular file: a folder in one
    // case, a link to a file outside the work folder in the other.
    const Case cases[] = {
        {"a folder", [](const std::string& t, const std::string&) { fs::create_directory(t); }},
        {"a symbolic link", [](const std::string& t, const std::string& e) {
             WriteFileBytes(e + "victim", "keep");
             fs::create_symlink(e + "victim", t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the work folder first means the second case starts without the folder left by
        // the first.
        app.DeleteWorkDir();
        const std::string target = app.GetWorkDir() + "Sample.pptx";
        c.plant(target, elsewhere.slash());
        std::string path = "unchanged";
        EXPECT_EQ(app.WriteTemplatePackage(path), 0);
        EXPECT_EQ(path, "");
    }
    // The file behind the link must still hold "keep", so the failed write did not write through
    // the link.
    EXPECT_EQ(ReadFileBytes(elsewhere / "victim"), "keep");
}

TEST_F(TemplatePackageTest, AShortWriteFailsAndLeavesNoTruncatedTemplate)
{
    const std::string target = app.GetWorkDir() + "Sample.pptx";
    std::string path = "unchanged";
    int result = -1;
    {
        // The size limit applies only inside this block, so the checks below run without it.
        // Active() must be true or the test would not exercise a short write.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        result = app.WriteTemplatePackage(path);
    }

    EXPECT_EQ(result, 0);
    EXPECT_EQ(path, "");
    // Failing must remove the partly written file rather than leave a truncated template at the
    // target path.
    EXPECT_FALSE(fs::exists(target));
}

class UnpackTest : public PrivateTempFolder {
protected:
    // The template is written before each test, and both output folders are created empty with
    // trailing slashes, the form UnpackPackages is given below.
    void SetUp() override
    {
        PrivateTempFolder::SetUp();
        // The running flag is set for the scans and cleared again in TearDown. RecordingWindow
        // clears it to stop a scan part way through.
        app.m_bRunning = 1;
        ASSERT_EQ(app.WriteTemplatePackage(templatePath), 1);
        damagedFolder = app.GetWorkDir() + "Q3.pptx/";
        templateFolder = app.GetWorkDir() + "Sample pptx/";
        fs::create_directory(damagedFolder);
        fs::create_directory(templateFolder);
    }
    void TearDown() override
    {
        app.m_bRunning = 0;
        PrivateTempFolder::TearDown();
    }

    // Files below a folder, by path relative to it, with their contents.
    static std::map<std::string, std::string> Tree(const std::string& folder)
    {
        // Keys are relative paths with forward slashes, so the result compares directly with
        // TemplateParts, which is keyed by archive names.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files[fs::relative(e.path(), folder).generic_string()] = ReadFileBytes(e.path());
        return files;
    }

    CTarnSlidemendDlgProjApp& app = *AfxGetApp();
    std::string templatePath;
    std::string damagedFolder;
    std::string templateFolder;
};

class RecordingWindow : public Window {
public:
    // Records every message and returns 1. On the message whose 1-based number equals
    // stopAtMessage it clears the running flag of the shared application.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        if (stopAtMessage && messages.size() == *stopAtMessage)
            AfxGetApp()->m_bRunning = 0;
        return 1;
    }
    std::optional<std::size_t> stopAtMessage;  // clears the running flag on this message (from 1)
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;
};

TEST_F(UnpackTest, TheScannerExtractsAllFortyTwoPartsOfTheTemplate)
{
    Zip zip;
    // Extracting the template must give back every part with exactly the bytes that parsing the
    // local headers finds.
    ASSERT_TRUE(zip.ScanAndExtract(templatePath, templateFolder));
    EXPECT_EQ(Tree(templateFolder), TemplateParts());

    // Starts with "" to stand for the extraction folder itself; the recursive walk adds each
    // subfolder below it.
    std::set<std::string> folders = {""};
    for (const auto& e : fs::recursive_directory_iterator(templateFolder))
        if (e.is_directory())
            folders.insert(fs::relative(e.path(), templateFolder).generic_string());
    EXPECT_EQ(folders.size(), 16u);
}

TEST_F(UnpackTest, UnpacksTheDamagedFileAndThenTheTemplate)
{
    const std::string damagedPath = m_temp.slash() + "Q3.pptx";
    zip_builder::WriteArchive(damagedPath, {{"ppt/slides/slide7.xml", "<slide/>"}, {"[Content_Types].xml", "<Types/>"}});
    RecordingWindow window;

    EXPECT_EQ(app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, &window), 1);

    EXPECT_EQ(ReadFileBytes(damagedFolder + "ppt/slides/slide7.xml"), "<slide/>");
    EXPECT_EQ(ReadFileBytes(damagedFolder + "[Content_Types].xml"), "<Types/>");
    EXPECT_EQ(Tree(templateFolder).size(), 42u);
    // The notify window is handed to the scanner: one progress range per scan, ending at 1000.
    int ranges = 0, ends = 0;
    for (const auto& m : window.messages) {
        // Counts a range message only when it is exactly 0 to 1000, and an end only when the
        // position sent is 1000.
        ranges += m.message == WM_SCAN_SETRANGE && m.wParam == 0 && m.lParam == 1000;
        ends += m.message == WM_SCAN_SETPOS && m.wParam == 1000;
    }
    // Two of each: one pair for the damaged file's scan and one for the template's.
    EXPECT_EQ(ranges, 2);
    EXPECT_EQ(ends, 2);
}

TEST_F(UnpackTest, ADeckCutInsideAPartKeepsTheTemplatesPartOfThatName)
{
    // The first 70 % of a deck: the part the cut falls in yields nothing, and the template's
    // part of its name stands in the rebuilt tree instead of an empty file.
    std::vector<zip_builder::ArchiveFile> files = {{"ppt/slides/slide1.xml", "<p:sld>kept</p:sld>"}};
    std::string layout;
    // Appends varied numbers until the layout passes 60,000 bytes, so that its data, rather than
    // only its header, spans the 70 % cut.
    for (int i = 0; layout.size() < 60000; ++i)
        layout += "<a:p>" + std::to_string(i * 7919 % 100003) + "</a:p>";
    files.push_back({"ppt/slideLayouts/slideLayout7.xml", layout});
    const std::string damagedPath = m_temp.slash() + "Q3.pptx";
    zip_builder::WriteArchive(damagedPath, files);
    std::string bytes = ReadFileBytes(damagedPath);
    // The part name follows the 30-byte fixed header, and find returns its first occurrence, which
    // is the local header's copy, not the central directory's.
    const std::size_t layoutHeader = bytes.find("ppt/slideLayouts/slideLayout7.xml") - 30;
    // Keeps the first 70 %: an archive of 100,000 bytes is cut to 70,000.
    bytes.resize(bytes.size() * 7 / 10);
    // The layout header is 30 bytes and its name 33, so the cut must lie at least one byte beyond
    // them, inside the part's data.
    ASSERT_GT(bytes.size(), layoutHeader + 30 + 34) << "the cut falls inside the layout's data";
    WriteFileBytes(damagedPath, bytes);
    // Unpacks the template on its own first, to know which bytes the rebuild should put back for
    // the layout.
    const std::string templateLayout = [&] {
        TempDir unpacked;
        Zip zip;
        EXPECT_TRUE(zip.ScanAndExtract(templatePath, unpacked.slash()));
        return ReadFileBytes(unpacked / "ppt" / "slideLayouts" / "slideLayout7.xml");
    }();
    ASSERT_FALSE(templateLayout.empty());

    ASSERT_EQ(app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, nullptr), 1);
    // The pause hook is swapped for a no-op during the rebuild and restored afterwards, as is the
    // recovery mode, so the next test starts from the defaults.
    PackagePauseFn previous = SetPackagePause([](unsigned) {});
    app.m_nRecoveryMode = 1;
    // RebuildPackage is given both folders without their trailing slashes.
    const int rebuilt = app.RebuildPackage(damagedFolder.substr(0, damagedFolder.size() - 1),
                                           templateFolder.substr(0, templateFolder.size() - 1));
    SetPackagePause(previous);
    app.m_nRecoveryMode = 0;
    ASSERT_EQ(rebuilt, 1);
    // The rebuild leaves its result in the template folder: the damaged deck's intact slide
    // replaces the template's, while the cut layout keeps the template's version.
    EXPECT_EQ(ReadFileBytes(templateFolder + "ppt/slides/slide1.xml"), "<p:sld>kept</p:sld>");
    EXPECT_EQ(ReadFileBytes(templateFolder + "ppt/slideLayouts/slideLayout7.xml"), templateLayout);
    for (const auto& [path, content] : Tree(templateFolder))
        EXPECT_FALSE(content.empty()) << path << " is empty";
}

TEST_F(UnpackTest, AMissingDamagedFileGivesZeroAndLeavesTheTemplateFolderEmpty)
{
    RecordingWindow window;
    // A damaged file that cannot be read stops the unpack before the template is scanned, and
    // before any progress message is sent.
    EXPECT_EQ(app.UnpackPackages(m_temp.slash() + "gone.pptx", templatePath, damagedFolder, templateFolder, &window), 0);
    EXPECT_TRUE(fs::is_empty(templateFolder));
    EXPECT_TRUE(fs::is_empty(damagedFolder));
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(UnpackTest, AMissingTemplateGivesZero)
{
    const std::string damagedPath = m_temp.slash() + "Q3.pptx";
    zip_builder::WriteArchive(damagedPath, {{"a.xml", "<a/>"}});
    // The damaged file is extracted first, so its part is already on disk when the missing
    // template produces the zero.
    EXPECT_EQ(app.UnpackPackages(damagedPath, m_temp.slash() + "none.pptx", damagedFolder, templateFolder, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(damagedFolder + "a.xml"), "<a/>");
}

TEST_F(UnpackTest, AStopDuringTheUnpackStillGivesOne)
{
    const std::string damagedPath = m_temp.slash() + "Q3.pptx";
    zip_builder::WriteArchive(damagedPath, {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}});
    // The flag is cleared by the damaged file's first progress message, during its scan.
    RecordingWindow window;
    // Message 1 is the damaged scan's range, so message 2, its first position, clears the flag
    // while the scan runs.
    window.stopAtMessage = 2;
    // A stop still returns 1, and neither folder receives any file.
    EXPECT_EQ(app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, &window), 1);
    EXPECT_TRUE(fs::is_empty(damagedFolder));
    EXPECT_TRUE(fs::is_empty(templateFolder));
    // The template's scan still ran, and ended at once: its range, 0 and 1000.
    ASSERT_GE(window.messages.size(), 3u);
    // The last three messages belong to the template's scan: its range, a position of 0, then 1000
    // straight away, because the running flag is already clear.
    const std::vector<RecordingWindow::Message> last(window.messages.end() - 3, window.messages.end());
    EXPECT_EQ(last[0].message, WM_SCAN_SETRANGE);
    EXPECT_EQ(last[1].message, WM_SCAN_SETPOS);
    EXPECT_EQ(last[1].wParam, 0u);
    EXPECT_EQ(last[2].message, WM_SCAN_SETPOS);
    EXPECT_EQ(last[2].wParam, 1000u);
}

TEST_F(UnpackTest, AFileErrorWhileExtractingGivesZeroInsteadOfEndingTheProgram)
{
    // A file-size limit of 8 KiB makes an output write fail as a full disk would: in the damaged
    // file's scan (its one part has 20,000 bytes), or in the template's (its slide master is
    // larger than the limit) after a damaged file whose part fits.
    struct Case {
        const char* what;
        std::size_t damagedPartSize;
        bool templateScanned;
    };
    // A 20,000-byte part is larger than 8 KiB, so the write fails during the damaged file's scan
    // and the template is never scanned. A 100-byte part fits, so the failure comes in the
    // template's scan.
    const Case cases[] = {{"damaged file", 20000, false}, {"template", 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied and recreated for each case, so the checks on templateFolder
        // see only this case's output.
        fs::remove_all(damagedFolder);
        fs::remove_all(templateFolder);
        fs::create_directory(damagedFolder);
        fs::create_directory(templateFolder);
        const std::string damagedPath = m_temp.slash() + "Q3.pptx";
        zip_builder::WriteArchive(damagedPath, {{"big.xml", std::string(c.damagedPartSize, 'a')}});
        int result = -1;
        {
            FileSizeLimit limit(8192);
            ASSERT_TRUE(limit.Active());
            result = app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, nullptr);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(fs::is_empty(templateFolder), !c.templateScanned);
        if (c.templateScanned) {
            // When the failure comes during the template's scan, the damaged file's part stays on
            // disk complete.
            EXPECT_EQ(ReadFileBytes(damagedFolder + "big.xml"), std::string(c.damagedPartSize, 'a'));
        }
    }
}

namespace {

// Raw deflate of `size` zero bytes, made a piece at a time.
std::string DeflatedZeros(std::uint64_t size)
{
    // windowBits -15 writes raw deflate with no zlib header or trailer, the form a ZIP entry
    // stores.
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char piece[65536];
    for (std::uint64_t left = size;;) {
        // Feeds up to 1 MiB at a time from one shared zero buffer, so 300 MiB takes 300 pieces and
        // never needs 300 MiB in memory. A size of 0 goes straight to Z_FINISH.
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= now;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(now);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // Keeps draining while deflate fills the whole 64 KiB output buffer, because a full buffer
        // may mean more output is waiting.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(piece);
            zs.avail_out = sizeof piece;
            rc = deflate(&zs, flush);
            out.append(piece, sizeof piece - zs.avail_out);
        } while (zs.avail_out == 0);
        // Only Z_FINISH on the last piece can return Z_STREAM_END; after earlier pieces the loop
        // goes on to the next input.
        if (rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&zs);
    return out;
}

// What the unpack counts against the scan's write limit: the bytes of every file, and one
// block for every file and folder, as the scanner counts them.
std::uint64_t FolderCharge(const std::string& folder, std::uint64_t& created)
{
    // `created` counts every file and folder below the folder. The total adds Zip::kBlockCharge
    // for each of them, plus the byte size of the files.
    created = 0;
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        ++created;
        total += Zip::kBlockCharge + (e.is_regular_file() ? e.file_size() : 0);
    }
    return total;
}

}  // namespace

TEST_F(UnpackTest, AnEntryPastTheWriteLimitIsLeftOutAndEveryOtherEntryIsUnpacked)
{
    // No real deck comes near 256 MiB + 32 x its length, or 65,536 files and folders plus one
    // per 1,024 bytes of its length.
    const zip_builder::LocalEntry slide1 = zip_builder::DeflatedEntry("ppt/slides/slide1.xml", "<p:sld>one</p:sld>");
    const zip_builder::LocalEntry slide2 = zip_builder::StoredEntry("ppt/slides/slide2.xml", "<p:sld>two</p:sld>");
    // An honest part of 300 MiB: right sizes, right CRC.
    zip_builder::LocalEntry honest;
    honest.name = "ppt/media/image1.emf";
    honest.method = 8;
    honest.data = DeflatedZeros(300ull << 20);
    honest.compressedSize = static_cast<std::uint32_t>(honest.data.size());
    honest.uncompressedSize = 300u << 20;
    {
        const std::string mib(1 << 20, '\0');
        // The CRC runs over 300 chunks of 1 MiB of zeros, matching exactly what DeflatedZeros
        // encodes.
        uLong crc = crc32(0, nullptr, 0);
        for (int i = 0; i < 300; ++i)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
        honest.crc = static_cast<std::uint32_t>(crc);
    }
    // The same data without sizes: decoded to its stream's end, it passes the limit on the way.
    zip_builder::LocalEntry streamed = honest;
    streamed.name = "ppt/media/image2.emf";
    // Flag bit 3 means the sizes and CRC come in a data descriptor after the data; with all three
    // set to 0, only decoding can find where the entry ends.
    streamed.flags = 8;
    streamed.crc = streamed.compressedSize = streamed.uncompressedSize = 0;
    // Entries whose stored data overlap, each of almost the whole archive.
    std::string overlapping = zip_builder::Concat({slide1});
    const std::size_t length = 1 << 20;
    for (int i = 0; overlapping.size() < 20000; ++i) {
        zip_builder::LocalEntry e;
        e.name = "part" + std::to_string(i) + ".bin";
        e.crc = 1;  // no CRC confirms the entry: the entries inside it count as well
        // Sizes each entry so that its stored data runs from just after its header to just short
        // of the 1 MiB end. Every later header therefore lies inside the data of every earlier
        // entry.
        e.compressedSize = e.uncompressedSize =
            static_cast<std::uint32_t>(length - overlapping.size() - 30 - e.name.size() - 1);
        overlapping += e.Header();
    }
    // Pads the archive to exactly 1 MiB with 'x', so that all the declared sizes fit within the
    // file.
    overlapping.resize(length, 'x');
    // One-byte entries: far more files than any deck of that length has.
    std::vector<zip_builder::LocalEntry> tiny = {slide1};
    // 90,000 entries plus the slide is well past 65,536 plus one per 1,024 bytes of this archive's
    // length, so the last entry, t89999, must be left out.
    for (int i = 0; i < 90000; ++i)
        tiny.push_back(zip_builder::StoredEntry("t" + std::to_string(i), "x"));

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> kept;     // written whole
        std::vector<std::string> leftOut;  // not written at all
        bool nearLimit;                    // the unpack wrote up to the limit, not far below it
    };
    const std::vector<Case> cases = {
        {"an honest 300 MiB part between two slides",
         zip_builder::BuildArchive({slide1, honest, slide2}),
         {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"}, {"ppt/media/image1.emf"}, false},
        {"a part without sizes that decodes past the limit",
         zip_builder::Concat({slide1, streamed, slide2}) + std::string("PK\x01\x02", 4),
         {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"}, {"ppt/media/image2.emf"}, false},
        {"overlapping stored entries", overlapping, {"ppt/slides/slide1.xml"}, {}, true},
        {"90,000 one-byte entries", zip_builder::Concat(tiny), {"ppt/slides/slide1.xml", "t0"}, {"t89999"}, false},
    };
    const std::map<std::string, std::string> contents = {{"ppt/slides/slide1.xml", "<p:sld>one</p:sld>"},
                                                         {"ppt/slides/slide2.xml", "<p:sld>two</p:sld>"},
                                                         {"t0", "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(damagedFolder);
        fs::remove_all(templateFolder);
        fs::create_directory(damagedFolder);
        fs::create_directory(templateFolder);
        const std::string damagedPath = m_temp.slash() + "Q3.pptx";
        WriteFileBytes(damagedPath, c.bytes);
        EXPECT_EQ(app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, nullptr), 1);
        for (const std::string& name : c.kept)
            EXPECT_EQ(ReadFileBytes(damagedFolder + name), contents.at(name)) << name;
        for (const std::string& name : c.leftOut)
            EXPECT_FALSE(fs::exists(damagedFolder + name)) << name;
        std::uint64_t created = 0;
        const std::uint64_t charged = FolderCharge(damagedFolder, created);
        // Whatever else happens, the charge for written bytes and blocks must stay within the
        // write limit, and the number of files and folders within the create limit, both worked
        // out from the archive's length.
        EXPECT_LE(charged, Zip::WriteLimit(c.bytes.size()));
        EXPECT_LE(created, Zip::CreateLimit(c.bytes.size()));
        if (c.nearLimit) {
            // The overlapping case must write until it is within 2 MiB of the limit, so the limit
            // is what stops it and not an earlier check.
            EXPECT_GT(charged, Zip::WriteLimit(c.bytes.size()) - (2u << 20)) << "it ends at the limit, not before";
        }
        EXPECT_EQ(Tree(templateFolder).size(), 42u) << "the template is unpacked after it";
    }
    // A 1 MiB archive allows 256 MiB + 32 × 1 MiB = 288 MiB.
    EXPECT_EQ(Zip::WriteLimit(1 << 20), (256ull + 32) << 20);
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, whose large address-space reservations do not fit under an
// RLIMIT_AS cap.
TEST_F(UnpackTest, ManyCandidatesOrTooLittleMemoryNeverEndTheProgram)
{
    // Run in a child whose address space may grow by 24 MiB only. 64 MiB of central-directory
    // signatures, behind one entry, are 16 million candidates: kept in a list they would need
    // 128 MiB or more.
    // 8,000 entries in folders with long names need more than that for their names alone: an
    // allocation fails, and the unpack reports the failure instead of ending the program.
    const std::string part(250, 'f');
    // Each name has four 250-character folder levels, about 1,000 bytes per entry, across 8,000
    // entries.
    std::vector<zip_builder::LocalEntry> deep;
    for (int i = 0; i < 8000; ++i)
        deep.push_back(zip_builder::StoredEntry(part + std::to_string(i) + "/" + part + "/" + part + "/" + part + "/x", "x"));
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // The candidate case must still succeed under the cap, with 1; the deep-names case must fail
    // cleanly, with 0. In both, a crash or an abort gives some other exit status.
    const std::vector<Case> cases = {
        {"many candidates", std::string(64u << 20, 'P'), 1},
        {"too little memory", zip_builder::BuildArchive(deep), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.bytes;
        if (c.expected == 1) {
            // Writes a central-directory signature every 4 bytes: 64 MiB / 4 = 16,777,216
            // candidates. One entry is then placed in front of them.
            for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
                bytes.replace(i, 4, "PK\x01\x02", 4);
            bytes.insert(0, zip_builder::BuildArchive({zip_builder::StoredEntry("a.xml", "<a/>")}));
        }
        const std::string damagedPath = m_temp.slash() + "Q3.pptx";
        WriteFileBytes(damagedPath, bytes);
        // The archive is on disk now, so the working copy is released before the child starts.
        bytes.clear();
        bytes.shrink_to_fit();
        // EXPECT_EXIT runs the block in a child process, and the unpack's return value becomes the
        // child's exit code. statm's first field is the child's current size in pages, and the cap
        // allows 24 MiB beyond it.
        EXPECT_EXIT(
            {
                std::ifstream statm("/proc/self/statm");
                std::uint64_t pages = 0;
                statm >> pages;
                struct rlimit limit {};
                limit.rlim_cur = limit.rlim_max = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (24u << 20);
                ::setrlimit(RLIMIT_AS, &limit);
                std::_Exit(app.UnpackPackages(damagedPath, templatePath, damagedFolder, templateFolder, nullptr));
            },
            ::testing::ExitedWithCode(c.expected), "");
    }
}
#endif

