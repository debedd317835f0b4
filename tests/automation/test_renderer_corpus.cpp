// The presentation renderer on the real decks of the shared corpus (when present): every deck
// opens, its slide count is the number of slides its presentation part lists (hidden ones
// included), and its first slide exports as an 800 x 600 bitmap.
#include "automation/dispatch_call.h"
#include "automation/slide_renderer.h"
#include "automation/soffice_converter.h"
#include "tests/automation/process_check.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <regex>
#include <unzip.h>

namespace {

namespace fs = std::filesystem;

// The number of slides that ppt/presentation.xml lists; -1 when it cannot be read.
int ListedSlides(const fs::path& deck)
{
    // Opens the deck as a zip archive; a path that is not a readable zip gives a null handle, and
    // so -1.
    unzFile zip = unzOpen64(deck.string().c_str());
    if (!zip)
        return -1;
    std::string xml;
    // Only the presentation part is read, in 64 KiB chunks, until unzReadCurrentFile returns 0 at
    // the end or a negative error. A part that cannot be found or opened leaves xml empty, which
    // also gives -1.
    if (unzLocateFile(zip, "ppt/presentation.xml", 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            xml.append(buffer, static_cast<size_t>(got));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    if (xml.empty())
        return -1;
    // Matches sldId elements with or without a namespace prefix. The next character must be
    // whitespace, "/" or ">", so the enclosing sldIdLst and its closing tag are not counted. For
    // example, "<p:sldIdLst><p:sldId id="256"/><p:sldId id="257"/></p:sldIdLst>" gives 2.
    static const std::regex slideId(R"(<([A-Za-z0-9_]+:)?sldId[\s/>])");
    return static_cast<int>(std::distance(std::sregex_iterator(xml.begin(), xml.end(), slideId), std::sregex_iterator()));
}

TEST(RendererCorpus, EveryDeckOpensWithAllItsSlides)
{
    if (CorpusDir().empty())
        GTEST_SKIP() << "no corpus";
    SlideRendererOptions options;
    options.sofficePath = FindSoffice();
    if (options.sofficePath.empty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TempDir root;
    options.workRoot = root.slash();
    options.profileSeed = root.slash() + "profile-seed";
    options.timeLimit = std::chrono::minutes(10);  // LibreOffice on a busy machine: only a hang takes that long
    OwnedVariant application, presentations;
    application.v.vt = VT_DISPATCH;
    application.v.pdispVal = CreateSlideRenderer(options);
    ASSERT_NE(application.v.pdispVal, nullptr);
    ASSERT_EQ(DispatchCall(3, &presentations.v, application.v.pdispVal, "Presentations", 0), S_OK);

    int decks = 0;
    // Only .pptx files count as decks, and the test fails if the folder holds none.
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        if (entry.path().extension() != ".pptx")
            continue;
        ++decks;
        SCOPED_TRACE(entry.path().filename().string());
        const int listed = ListedSlides(entry.path());
        ASSERT_GE(listed, 0);
        VARIANT file = MakeBstr(entry.path().string());
        OwnedVariant presentation, slides, count, slide;
        const HRESULT opened = DispatchCall(1, &presentation.v, presentations.v.pdispVal, "Open2007", 5, MakeI4(-1),
                                            MakeI4(0), MakeMissing(), MakeMissing(), file);
        // file is a plain VARIANT, not an OwnedVariant, so its string is freed here by hand.
        VariantClear(&file);
        ASSERT_EQ(opened, S_OK);
        ASSERT_EQ(DispatchCall(3, &slides.v, presentation.v.pdispVal, "Slides", 0), S_OK);
        ASSERT_EQ(DispatchCall(3, &count.v, slides.v.pdispVal, "Count", 0), S_OK);
        // The regex ignores any hidden-slide attribute, so the renderer's count must include
        // hidden slides.
        EXPECT_EQ(count.v.lVal, listed);
        // A deck that lists no slides skips the export. Otherwise only slide 1 is exported, to the
        // same 0.bmp each time, overwriting the previous deck's.
        if (count.v.lVal > 0) {
            ASSERT_EQ(DispatchCall(3, &slide.v, slides.v.pdispVal, "Item", 1, MakeI4(1)), S_OK);
            const std::string bitmap = root.slash() + "0.bmp";
            VARIANT name = MakeBstr(bitmap), filter = MakeBstr("bmp");
            // The size arguments are 600 then 800, and the resulting bitmap must be 800 wide and
            // 600 high.
            EXPECT_EQ(DispatchCall(1, nullptr, slide.v.pdispVal, "Export", 4, MakeI4(600), MakeI4(800), filter, name),
                      S_OK);
            VariantClear(&name);
            VariantClear(&filter);
            EXPECT_EQ(QImage(QString::fromStdString(bitmap)).size(), QSize(800, 600));
        }
        EXPECT_EQ(DispatchCall(1, nullptr, presentation.v.pdispVal, "Close", 0), S_OK);
    }
    EXPECT_GT(decks, 0);
    // After Quit, no process whose command line mentions the work root may still be running.
    EXPECT_EQ(DispatchCall(1, nullptr, application.v.pdispVal, "Quit", 0), S_OK);
    EXPECT_EQ(SurvivorsMentioning(root.path().string()), std::vector<std::string>());
}

}  // namespace
