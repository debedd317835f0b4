// The slide export against a scripted application: the three ways of opening, the export
// loop with its statuses, progress and list items, and every end.
#include "automation/dispatch_call.h"
#include "platform/qt_image_list.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/recording_controls.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Runs the export against the fake script. The rebuilt package opens with three slides coloured
// red, green and blue, and the template opens with one light grey slide; each deck's list gives
// the colours of its slides.
class ExportSlidePreviews : public ScriptedApplicationTest {
protected:
    void SetUp() override
    {
        ScriptedApplicationTest::SetUp();
        rebuilt = (work / "Rep_file.pptx").string();
        sample = (work / "Sample.pptx").string();
        script->decks[rebuilt] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
        script->decks[sample] = {qRgb(250, 250, 250)};
    }

    // Starts the scripted application and runs the export; the start's calls leave the log.
    int Run()
    {
        // The start must succeed; clearing the log afterwards leaves only the export's calls, and
        // the stack height is kept for ExpectNothingHeld.
        EXPECT_EQ(app.StartPowerPoint(), 1);
        script->log.clear();
        height = app.m_nObjectStackTop;
        const int result = app.ExportSlidePreviews(rebuilt, sample, &list, &images, work.slash(), &progress, &status);
        CoUninitialize();
        return result;
    }

    // The calls every export begins with: Presentations, then the given opening calls, then Item 1
    // and Slides.
    std::vector<std::string> OpenAndCount(const std::vector<std::string>& opening)
    {
        std::vector<std::string> expected = {"Presentations f3"};
        expected.insert(expected.end(), opening.begin(), opening.end());
        expected.push_back("Item f3 (1)");
        expected.push_back("Slides f3");
        return expected;
    }

    TempDir work;
    std::string rebuilt, sample;
    RecordingListView list;
    QtImageList images;
    RecordingProgress progress;
    RecordingText status;
    int height = 0;
};

// WithPath replaces REBUILT with the package path. The arguments are the file, two missing ones, 0
// and -1.
const std::string kOpen2007 = "Open2007 f1 (REBUILT, missing, missing, 0, -1)";

// Replaces only the first occurrence of from in each line; lines without it are returned
// unchanged.
std::vector<std::string> WithPath(std::vector<std::string> lines, const std::string& from, const std::string& to)
{
    for (auto& line : lines) {
        const auto at = line.find(from);
        if (at != std::string::npos)
            line.replace(at, from.size(), to);
    }
    return lines;
}

TEST_F(ExportSlidePreviews, ExportsEverySlideListsItsThumbnailAndEndsTheApplication)
{
    ASSERT_EQ(Run(), 1);
    const std::string dir = work.slash();
    // After opening comes Count, then for each slide j from 1 an Item j and an Export to (j -
    // 1).bmp at 800 x 600, then Close and Quit.
    std::vector<std::string> expected = OpenAndCount({WithPath({kOpen2007}, "REBUILT", rebuilt)[0]});
    expected.push_back("Count f3");
    for (int j = 1; j <= 3; ++j) {
        expected.push_back("Item f3 (" + std::to_string(j) + ")");
        expected.push_back("Export f1 (" + dir + std::to_string(j - 1) + ".bmp, bmp, 800, 600)");
    }
    expected.push_back("Close f1");
    expected.push_back("Quit f1");
    EXPECT_EQ(script->log, expected);

    EXPECT_EQ(status.texts, (std::vector<std::string>{"Extracting slides....", "Slide1 recovered....",
                                                      "Slide2 recovered....", "Slide3 recovered....",
                                                      "Extracting slides done...."}));
    // Position 0 comes before the range is set from the count of 3; each slide moves the position
    // by one, and a last pos repeats the end.
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"pos 0", "range 0-3", "pos 1", "pos 2", "pos 3", "pos 3"}));
    // The image list is set again before each insert, and from the second slide on the item before
    // the new one is made visible: inserting Slide2 shows item 0, and inserting Slide3 shows item
    // 1.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"SetImageList", "InsertItem(0,Slide1,0)", "SetImageList",
                                                    "InsertItem(1,Slide2,1)", "EnsureVisible(0,0)", "SetImageList",
                                                    "InsertItem(2,Slide3,2)", "EnsureVisible(1,0)"}));
    EXPECT_EQ(list.imageList, &images);
    ASSERT_EQ(images.GetImageCount(), 3);
    // The third slide's bitmap is 2.bmp and its thumbnail shows that slide's colour.
    const QImage third(QString::fromStdString(dir + "2.bmp"));
    EXPECT_EQ(third.size(), QSize(800, 600));
    // Thumbnails follow slide order: index 0 holds the first slide's red and index 2 the third
    // slide's blue.
    EXPECT_EQ(images.Image(2).pixel(100, 100), qRgb(0, 0, 200));
    EXPECT_EQ(images.Image(0).pixel(100, 100), qRgb(200, 0, 0));
    ExpectNothingHeld(height);
}

// The template stands in only for the opening: when the rebuilt package's slides cannot be
// inserted into it either, the export fails rather than show the template's own slides.
TEST_F(ExportSlidePreviews, FallsBackToOpenAndThenToTheTemplateWithTheSlidesInserted)
{
    struct Case {
        const char* what;
        bool hasOpen2007;
        bool rebuiltOpens;
        std::vector<std::string> opening;
        std::vector<std::string> items;
        int result;
    } cases[] = {
        {"no Open2007", false, true, {"Open f1 (REBUILT, 0, 0, 0)"}, {"Slide1", "Slide2", "Slide3"}, 1},
        {"Open2007 fails, Open works", true, true, {kOpen2007, "Open f1 (REBUILT, 0, 0, 0)"},
         {"Slide1", "Slide2", "Slide3"}, 1},
        {"rebuilt neither opens nor inserts", true, false,
         {kOpen2007, "Open f1 (REBUILT, 0, 0, 0)", "Open f1 (SAMPLE, 0, 0, 0)"}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The script is reset for each case, which clears its failures and log, and the decks are
        // put back.
        const auto decks = script->decks;
        *script = FakeScript();
        script->decks = decks;
        script->hasOpen2007 = c.hasOpen2007;
        if (std::string(c.what) == "Open2007 fails, Open works")
            script->failures["Open2007"] = E_FAIL;
        // Without its deck the rebuilt package opens neither way and cannot be inserted.
        if (!c.rebuiltOpens)
            script->decks.erase(rebuilt);
        // Only the list and the status are renewed; progress and images carry over because these
        // cases do not check them.
        list = RecordingListView();
        status = RecordingText();
        ASSERT_EQ(Run(), c.result);
        auto expected = OpenAndCount(WithPath(WithPath(c.opening, "REBUILT", rebuilt), "SAMPLE", sample));
        // After the template opens and its slides collection is fetched, InsertFromFile of the
        // rebuilt package fails, and the run ends with Quit and no status text.
        if (!c.rebuiltOpens)
            expected.push_back("InsertFromFile f1 (" + rebuilt + ", 0)");
        // On success only the start of the log is compared; the export loop itself is covered by
        // the first test.
        if (c.result == 0) {
            expected.push_back("Quit f1");
            EXPECT_EQ(script->log, expected);
            EXPECT_TRUE(status.texts.empty());
        } else {
            expected.push_back("Count f3");
            ASSERT_GE(script->log.size(), expected.size());
            EXPECT_EQ(std::vector<std::string>(script->log.begin(), script->log.begin() + expected.size()), expected);
            EXPECT_EQ(status.texts.back(), "Extracting slides done....");
        }
        std::vector<std::string> texts;
        for (const auto& item : list.items)
            texts.push_back(item.text);
        EXPECT_EQ(texts, c.items);
        ExpectNothingHeld(height);
    }
}

TEST_F(ExportSlidePreviews, TheTemplatesOwnSlidesAreExportedAfterTheInsertedOnes)
{
    // The rebuilt package cannot be opened, but its slides can be inserted into the template.
    script->refusedByOpen.insert(rebuilt);
    ASSERT_EQ(Run(), 1);
    // The inserted package's three slides come first, then the template's own slide: red, green
    // and blue, then grey.
    ASSERT_EQ(list.items.size(), 4u);
    const QRgb expected[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(250, 250, 250)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.items[static_cast<size_t>(i)].text, "Slide" + std::to_string(i + 1));
        EXPECT_EQ(images.Image(i).pixel(100, 100), expected[i]) << i;
    }
    ExpectNothingHeld(height);
}

// Each case fails at one point; whatever succeeded before it, the export returns 0 and the last
// call is Quit.
TEST_F(ExportSlidePreviews, EveryFailingEndAsksTheApplicationToQuit)
{
    const std::string dir = work.slash();
    // items is the list length the run reached, and closed tells whether Close was called. When
    // the stop flag is cleared before the loop, Count is the last call before Quit and only the
    // first status shows.
    struct Case {
        const char* what;
        std::function<void(FakeScript&, CTarnSlidemendDlgProjApp&)> arrange;
        size_t items;
        bool closed;
        std::string lastStatus;  // "" when the loop never started
        std::string lastCall;    // the beginning of the call made before Quit
    } cases[] = {
        {"Presentations fails", [](FakeScript& s, auto&) { s.failures["Presentations"] = E_FAIL; }, 0, false, "",
         "Presentations f3"},
        {"nothing opens", [](FakeScript& s, auto&) { s.decks.clear(); }, 0, false, "", "Open f1 (" + sample},
        {"Item 1 fails", [](FakeScript& s, auto&) { s.failures["Item"] = DISP_E_BADINDEX; }, 0, false, "",
         "Item f3 (1)"},
        {"Slides fails", [](FakeScript& s, auto&) { s.failures["Slides"] = E_FAIL; }, 0, false, "", "Slides f3"},
        {"Count fails", [](FakeScript& s, auto&) { s.failures["Count"] = E_FAIL; }, 0, false, "", "Count f3"},
        {"stop before the first slide", [](FakeScript&, auto& a) { a.m_bRunning = 0; }, 0, false,
         "Extracting slides....", "Count f3"},
        {"stop during slide 2",
         [](FakeScript& s, auto& a) {
             // The hook runs before each export with the slide number. Clearing the flag at slide
             // 2 still lets that slide's export to 1.bmp go out, so two items are listed before
             // the stop.
             s.beforeExport = [&a](int j) {
                 if (j == 2)
                     a.m_bRunning = 0;
             };
         },
         2, false, "Slide2 recovered....", "Export f1 (" + dir + "1.bmp"},
        {"Item of slide 2 fails", [](FakeScript& s, auto&) { s.failures["SlideItem2"] = E_FAIL; }, 1, false,
         "Slide1 recovered....", "Item f3 (2)"},
        {"Export of slide 3 fails", [](FakeScript& s, auto&) { s.failures["Export3"] = E_FAIL; }, 2, false,
         "Slide2 recovered....", "Export f1 (" + dir + "2.bmp"},
        {"Close fails", [](FakeScript& s, auto&) { s.failures["Close"] = E_FAIL; }, 3, true,
         "Extracting slides done....", "Close f1"},
        {"Quit fails", [](FakeScript& s, auto&) { s.failures["Quit"] = E_FAIL; }, 3, true,
         "Extracting slides done....", "Close f1"},
    };
    // Saved once, before any case can change them, because the "nothing opens" case clears the
    // decks.
    const auto decks = script->decks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *script = FakeScript();
        script->decks = decks;
        list = RecordingListView();
        status = RecordingText();
        // The stop cases clear the running flag, so each case sets it again.
        app.m_bRunning = 1;
        ASSERT_EQ(app.StartPowerPoint(), 1);
        // Arranged after the start, so the failures and the stop hook apply only to the export.
        c.arrange(*script, app);
        script->log.clear();
        height = app.m_nObjectStackTop;
        EXPECT_EQ(app.ExportSlidePreviews(rebuilt, sample, &list, &images, work.slash(), &progress, &status), 0);
        CoUninitialize();
        ASSERT_GE(script->log.size(), 2u);
        EXPECT_EQ(script->log.back(), "Quit f1");
        const std::string& beforeQuit = script->log[script->log.size() - 2];
        // Only the start of the call before Quit is compared, since a path may follow it.
        EXPECT_EQ(beforeQuit.substr(0, c.lastCall.size()), c.lastCall);
        // Close appears once in the cases that exported all three slides and never in the others.
        EXPECT_EQ(std::count(script->log.begin(), script->log.end(), "Close f1"), c.closed ? 1 : 0);
        EXPECT_EQ(list.items.size(), c.items);
        if (c.lastStatus.empty()) {
            EXPECT_TRUE(status.texts.empty());
        } else {
            ASSERT_FALSE(status.texts.empty());
            EXPECT_EQ(status.texts.back(), c.lastStatus);
        }
        ExpectNothingHeld(height);
    }
}

TEST_F(ExportSlidePreviews, ADeckWithoutSlidesEndsNormallyWithAnEmptyList)
{
    // A deck with no slides: the range is 0-0 and the last pos is 0, and the package is still
    // closed before Quit.
    script->decks[rebuilt] = {};
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Extracting slides....", "Extracting slides done...."}));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"pos 0", "range 0-0", "pos 0"}));
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(script->log.back(), "Quit f1");
    EXPECT_EQ(script->log[script->log.size() - 2], "Close f1");
    ExpectNothingHeld(height);
}

// With every element of the object stack taken, no call can be made: both operations end with
// 0, write nothing past the stack and still drop their reference to the application.
TEST_F(ExportSlidePreviews, AFullObjectStackFailsCleanly)
{
    // Fills the stack up to its top of 63 with empty values.
    const int before = app.m_nObjectStackTop;
    const VARIANT empty;
    while (app.m_nObjectStackTop < 63)
        PushObject(app, empty);
    EXPECT_EQ(app.StartPowerPoint(), 0);
    CoUninitialize();
    EXPECT_TRUE(script->log.empty());
    ExpectNothingHeld(63);

    PopObjectsTo(app, before);
    // After popping, the start succeeds; the stack is then filled again so that only the export
    // meets the full stack.
    ASSERT_EQ(app.StartPowerPoint(), 1);
    script->log.clear();
    while (app.m_nObjectStackTop < 63)
        PushObject(app, empty);
    EXPECT_EQ(app.ExportSlidePreviews(rebuilt, sample, &list, &images, work.slash(), &progress, &status), 0);
    CoUninitialize();
    EXPECT_TRUE(script->log.empty());
    EXPECT_TRUE(list.items.empty());
    ExpectNothingHeld(63);
    // Restores the stack height for the tests that follow.
    PopObjectsTo(app, before);
}

}  // namespace
