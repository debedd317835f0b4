// The declarations that the rebuild adds to "[Content_Types].xml" for the parts of the rebuilt
// tree that it leaves out, and the files it leaves as they are.
#include "package/content_types.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// An existing types file: a Default for "xml", one for "PNG" in upper case, and an Override for
// slide3. Every result must start with it unchanged, so only what follows it is new.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n<Types xmlns=\"t\"><Default Extension=\"xml\" "
                          "ContentType=\"application/xml\"/><Default Extension=\"PNG\" ContentType=\"image/png\"/>"
                          "<Override PartName=\"/ppt/slides/slide3.xml\" ContentType=\"application/vnd."
                          "openxmlformats-officedocument.presentationml.slide+xml\"/>";

class DeclareEveryPartTest : public ::testing::Test {
protected:
    // Makes a part file under the package root, with its folders; the bytes do not matter to the
    // declarations.
    void Put(const std::string& relative, const std::string& bytes = "x")
    {
        fs::create_directories((dir / relative).parent_path());
        WriteFileBytes(dir / relative, bytes);
    }
    std::string Types() const { return ReadFileBytes(dir / "[Content_Types].xml"); }

    TempDir dir;
};

TEST_F(DeclareEveryPartTest, EachPartWithoutADeclarationOfItsOwnGetsOne)
{
    // Text after the end tag is expected to be dropped when the file is rewritten.
    Put("[Content_Types].xml", kHead + "</Types>\r\n<!-- after the document -->");
    const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
    struct Case {
        const char* part;
        std::string added;  // empty: declared already
    };
    // Known parts (numbered slides, layouts, themes, charts, docProps/app.xml) get Overrides with
    // their own types; Slide3.XML and image1.png are covered by declarations that differ only in
    // case; any other file gets a Default for a new extension, or an Override when it has none,
    // with a space written as %20 and & as &amp;.
    const std::vector<Case> cases = {
        {"ppt/slides/slide2.xml", "<Override PartName=\"/ppt/slides/slide2.xml\" ContentType=\"" + pml + "slide+xml\"/>"},
        {"ppt/slides/Slide3.XML", ""},
        {"ppt/slideLayouts/slideLayout12.xml",
         "<Override PartName=\"/ppt/slideLayouts/slideLayout12.xml\" ContentType=\"" + pml + "slideLayout+xml\"/>"},
        {"ppt/theme/theme2.xml", "<Override PartName=\"/ppt/theme/theme2.xml\" "
                                 "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"},
        {"ppt/charts/chart1.xml", "<Override PartName=\"/ppt/charts/chart1.xml\" ContentType=\"application/vnd."
                                  "openxmlformats-officedocument.drawingml.chart+xml\"/>"},
        {"docProps/app.xml", "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd."
                             "openxmlformats-officedocument.extended-properties+xml\"/>"},
        {"ppt/slides/notes.xml", ""},  // not a numbered slide: the xml Default covers it
        {"ppt/media/image1.png", ""},
        {"docProps/thumbnail.jpeg", "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"},
        {"ppt/media/image2.jpeg", ""},  // the Default just added covers it
        {"ppt/embeddings/oleObject1.bin",
         "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"},
        {"ppt/media/film.xyz", "<Default Extension=\"xyz\" ContentType=\"application/octet-stream\"/>"},
        {"ppt/blob", "<Override PartName=\"/ppt/blob\" ContentType=\"application/octet-stream\"/>"},
        {"ppt/media/a b&c.emf", "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"},
        {"ppt/a b&c", "<Override PartName=\"/ppt/a%20b&amp;c\" ContentType=\"application/octet-stream\"/>"},
    };
    for (const auto& c : cases)
        Put(c.part);
    DeclareEveryPart(dir.path().string());

    const std::string types = Types();
    ASSERT_TRUE(types.starts_with(kHead)) << types;
    ASSERT_TRUE(types.ends_with("/></Types>")) << "what followed the end tag is left out: " << types;
    // Cuts off the head and the final "</Types>" (8 characters), leaving only the added
    // declarations.
    std::string added = types.substr(kHead.size(), types.size() - kHead.size() - 8);
    // Each expected declaration is found and erased once; an empty rest means none was missing,
    // doubled or extra.
    for (const auto& c : cases) {
        if (c.added.empty())
            continue;
        const std::size_t at = added.find(c.added);
        EXPECT_NE(at, std::string::npos) << c.part << " in " << types;
        if (at != std::string::npos)
            added.erase(at, c.added.size());
    }
    EXPECT_EQ(added, "") << "declared once each, nothing else";
}

TEST_F(DeclareEveryPartTest, FilesThatNeedNothingOrCannotTakeItStayAsTheyAre)
{
    // Three files to be left byte for byte: one whose declarations already cover image1.png and
    // slide3.xml, so even its trailing text stays, and two that do need slide4 declared but have
    // no usable end tag, either none at all or one only after a NUL.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"every part declared", kHead + "</Types> trailing text"},
        {"no end tag", kHead},
        {"end tag after a NUL", kHead + std::string(1, '\0') + "</Types>"},
    };
    for (const auto& [what, text] : files) {
        SCOPED_TRACE(what);
        // Clears the parts between rounds, so each round sees only the parts it puts.
        fs::remove_all(dir / "ppt");
        Put("[Content_Types].xml", text);
        Put("ppt/media/image1.png");
        Put("ppt/slides/slide3.xml");
        if (std::string(what) != "every part declared")
            Put("ppt/slides/slide4.xml");
        DeclareEveryPart(dir.path().string());
        EXPECT_EQ(Types(), text);
    }
    // Without a types file nothing is declared and no file is made.
    fs::remove(dir / "[Content_Types].xml");
    DeclareEveryPart(dir.path().string());
    EXPECT_FALSE(fs::exists(dir / "[Content_Types].xml"));
}

}  // namespace
