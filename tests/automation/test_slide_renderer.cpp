// The presentation renderer with the real LibreOffice: decks built here are opened, exported
// as 800 x 600 bitmaps and listed, through the automation client and directly; no soffice
// process may outlive a test.
#include "automation/dispatch_call.h"
#include "automation/slide_renderer.h"
#include "automation/soffice_converter.h"
#include "package/template_resource.h"
#include "platform/qt_image_list.h"
#include "tests/automation/automation_fixture.h"
#include "tests/automation/minimal_deck.h"
#include "tests/automation/process_check.h"
#include "tests/automation/recording_controls.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QRgb Colour(const std::string& hex)
{
    return 0xFF000000u | static_cast<QRgb>(std::stoul(hex, nullptr, 16));
}

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// A point inside every slide's box, below its caption.
const QPoint kInsideBox(150, 400);

// Wraps an automation object and hides some member names from lookup; objects it hands out
// are wrapped the same way. Stands for an older application without "Open2007".
class HidingWrapper : public DispatchObject {
public:
    HidingWrapper(IDispatch* inner, std::set<std::string> hidden)
        : DispatchObject({})
        , m_inner(inner)
        , m_hidden(std::move(hidden))
    {
    }

    HRESULT GetIDsOfNames(REFIID iid, const std::string* names, unsigned count, LCID locale, DISPID* ids) override
    {
        if (m_hidden.count(names[0]))
            return DISP_E_UNKNOWNNAME;
        return m_inner->GetIDsOfNames(iid, names, count, locale, ids);
    }

    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, unsigned* argError) override
    {
        const HRESULT hr = m_inner->Invoke(member, iid, locale, flags, params, result, exception, argError);
        if (hr == S_OK && result && result->vt == VT_DISPATCH && result->pdispVal)
            result->pdispVal = new HidingWrapper(result->pdispVal, m_hidden);
        return hr;
    }

private:
    ~HidingWrapper() override { m_inner->Release(); }
    IDispatch* m_inner;
    std::set<std::string> m_hidden;
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        soffice = FindSoffice();
        if (soffice.empty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed";
        RegisterSlideRenderer();
        m_saved = CoGetClassFactory(kPowerPointProgId);
        options.sofficePath = soffice;
        options.workRoot = root.slash();
        options.profileSeed = root.slash() + "profile-seed";
        options.running = &app.m_bRunning;
        options.timeLimit = std::chrono::minutes(10);  // LibreOffice on a busy machine: only a hang takes that long
        Register({});
        app.m_bRunning = 1;
        rebuilt = (work / "Rep_file.pptx").string();
        sample = (work / "Sample.pptx").string();
        minimal_deck::Write(sample, {{"Template slide", "808000"}});
    }

    void TearDown() override
    {
        if (soffice.empty())
            return;
        if (m_saved)
            CoRegisterClass(kPowerPointProgId, m_saved);
        app.m_bRunning = 0;
        VariantClear(&app.m_varApplication);
        EXPECT_EQ(SurvivorsMentioning(root.path().string()), std::vector<std::string>());
        // Quit removed the renderer's private folder with its profile and PDFs; only the
        // profile seed stays.
        for (const auto& entry : fs::directory_iterator(root.path()))
            EXPECT_EQ(entry.path().filename(), "profile-seed");
    }

    // Registers the renderer (its private folder under root) under the ProgID, optionally
    // without some members.
    void Register(std::set<std::string> hidden)
    {
        CoRegisterClass(kPowerPointProgId, [o = options, hidden]() -> IDispatch* {
            IDispatch* renderer = CreateSlideRenderer(o);
            if (!renderer || hidden.empty())
                return renderer;
            return new HidingWrapper(renderer, hidden);
        });
    }

    int Export()
    {
        EXPECT_EQ(app.StartPowerPoint(), 1);
        const int result = app.ExportSlidePreviews(rebuilt, sample, &list, &images, work.slash(), &progress, &status);
        CoUninitialize();
        return result;
    }

    std::vector<std::string> ItemTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& item : list.items)
            texts.push_back(item.text);
        return texts;
    }

    std::string soffice;
    SlideRendererOptions options;
    TempDir root;  // the renderer's private folders go here, so its processes can be found
    TempDir work;
    std::string rebuilt, sample;
    RecordingListView list;
    QtImageList images;
    RecordingProgress progress;
    RecordingText status;
    CTarnSlidemendDlgProjApp& app = *AfxGetApp();

private:
    ClassFactory m_saved;
};

TEST_F(RendererTest, ExportsEverySlideOfADeckHiddenOnesTooAs800By600Bitmaps)
{
    const std::vector<minimal_deck::Slide> slides = {
        {"First", "C00000"}, {"Second (hidden)", "00A000", true}, {"Third", "0000C0"}};
    minimal_deck::Write(rebuilt, slides);
    ASSERT_EQ(Export(), 1);
    EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"Slide1", "Slide2", "Slide3"}));
    ASSERT_EQ(images.GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string bitmap = work.slash() + std::to_string(i) + ".bmp";
        EXPECT_EQ(ReadFileBytes(bitmap).substr(0, 2), "BM");
        const QImage image(QString::fromStdString(bitmap));
        ASSERT_EQ(image.size(), QSize(800, 600));
        EXPECT_TRUE(Near(image.pixel(kInsideBox), Colour(slides[static_cast<size_t>(i)].colour)))
            << std::hex << image.pixel(kInsideBox);
        EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255));  // outside the box: the white slide
        const QImage thumbnail = images.Image(i);
        ASSERT_EQ(thumbnail.size(), QSize(200, 200));
        for (int e = 0; e < 200; ++e) {
            ASSERT_EQ(thumbnail.pixel(e, 0), 0xFF000000u);
            ASSERT_EQ(thumbnail.pixel(e, 199), 0xFF000000u);
            ASSERT_EQ(thumbnail.pixel(0, e), 0xFF000000u);
            ASSERT_EQ(thumbnail.pixel(199, e), 0xFF000000u);
        }
        EXPECT_EQ(qAlpha(thumbnail.pixel(10, 10)), 0);  // the white page is masked away
    }
    EXPECT_EQ(status.texts.back(), "Extracting slides done....");
    EXPECT_FALSE(fs::exists(work / "3.bmp"));
}

TEST_F(RendererTest, WithoutOpen2007TheRebuiltPackageIsOpenedWithOpen)
{
    Register({"Open2007"});
    minimal_deck::Write(rebuilt, {{"One", "C00000"}, {"Two", "0000C0"}});
    ASSERT_EQ(Export(), 1);
    // The rebuilt package's slides, not the template's.
    EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"Slide1", "Slide2"}));
    const QImage second(QString::fromStdString(work.slash() + "1.bmp"));
    EXPECT_TRUE(Near(second.pixel(kInsideBox), Colour("0000C0")));
}

// Whatever keeps LibreOffice from rendering the rebuilt package, the template's own slide is
// never shown in its place: the export fails, and the package was given to LibreOffice once.
TEST_F(RendererTest, ARebuiltPackageLibreOfficeCannotRenderEndsAsAFailedExport)
{
    std::size_t size = 0;
    const unsigned char* bytes = TemplatePackageData(&size);
    const std::string programTemplate(reinterpret_cast<const char*>(bytes), size);
    const struct {
        const char* what;
        bool rebuiltIsADeck;
        bool programTemplate;  // else a deck of our own
        std::string onRebuilt;  // what the stand-in does with the rebuilt package before soffice
    } cases[] = {
        {"LibreOffice cannot read it", false, false, ""},
        {"LibreOffice cannot read it, the program's own template", false, true, ""},
        {"LibreOffice crashes on it", true, true, "kill -SEGV $$\n"},
        {"LibreOffice is killed", true, false, "kill -KILL $$\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for soffice: every file goes on to the real one, the rebuilt package after
        // the case's own step.
        TempDir scripts;
        const fs::path counter = scripts / "rebuilt-conversions";
        const fs::path standIn = scripts / "soffice";
        WriteFileBytes(standIn, "#!/bin/sh\nfor last; do :; done\ncase \"$last\" in\n*/Rep_file.pptx)\n"
                                "echo >> '" + counter.string() + "'\n" + c.onRebuilt + ";;\nesac\nexec '" +
                                    soffice + "' \"$@\"\n");
        fs::permissions(standIn, fs::perms::owner_all);
        options.sofficePath = standIn.string();
        Register({});
        if (c.rebuiltIsADeck)
            minimal_deck::Write(rebuilt, {{"One", "C00000"}, {"Two", "0000C0"}});
        else
            WriteFileBytes(rebuilt, std::string("PK\3\4") + std::string(4000, '\x5a'));
        if (c.programTemplate)
            WriteFileBytes(sample, programTemplate);
        else
            minimal_deck::Write(sample, {{"Template slide", "808000"}});
        list = RecordingListView();
        status = RecordingText();

        EXPECT_EQ(Export(), 0);
        EXPECT_TRUE(list.items.empty());
        EXPECT_TRUE(status.texts.empty()) << status.texts.front();
        EXPECT_FALSE(fs::exists(work / "0.bmp"));
        EXPECT_EQ(app.m_varApplication.vt, VT_EMPTY);
        EXPECT_EQ(ReadFileBytes(counter), "\n");
    }
}

TEST_F(RendererTest, ManyPreviewsInOneProcessKeepTheDescriptorCountConstant)
{
    // What each open descriptor refers to, so that a failure shows what stayed open. Event
    // descriptors are left out: their number follows the threads that Qt keeps in its pool for
    // smooth image scaling, which come and go as the pool likes.
    auto openDescriptors = [] {
        std::multiset<std::string> targets;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            if (target != "anon_inode:[eventfd]")
                targets.insert(target);
        }
        return targets;
    };
    auto listed = [](const std::multiset<std::string>& targets) {
        std::string text;
        for (const std::string& target : targets)
            text += "\n  " + target;
        return text;
    };
    minimal_deck::Write(rebuilt, {{"One", "C00000"}});
    // LibreOffice's PDF of the deck, which a stand-in hands back for every later conversion so
    // that the previews can be many: all of each preview but soffice's own work runs here.
    TempDir scripts;
    const fs::path made = scripts / "made.pdf";
    {
        SofficeConverter converter(soffice, root.slash(), std::chrono::minutes(10));
        std::string pdf;
        ASSERT_TRUE(converter.ConvertToPdf(rebuilt, &pdf));
        fs::copy_file(pdf, made);
    }
    const fs::path standIn = scripts / "soffice";
    WriteFileBytes(standIn, "#!/bin/sh\nout=; prev=\nfor a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                            "name=$(basename \"$prev\")\ncp '" + made.string() + "' \"$out/${name%.*}.pdf\"\n");
    fs::permissions(standIn, fs::perms::owner_all);
    options.sofficePath = standIn.string();
    Register({});
    // The first preview opens what stays open for good (font and library caches).
    ASSERT_EQ(Export(), 1);
    const auto first = openDescriptors();
    for (int i = 0; i < 40; ++i) {
        list = RecordingListView();
        ASSERT_EQ(Export(), 1);
    }
    ASSERT_EQ(list.items.size(), 1u);
    const auto last = openDescriptors();
    EXPECT_EQ(last.size(), first.size()) << "after the first preview:" << listed(first) << "\nafter 40 more:"
                                         << listed(last);
}

TEST_F(RendererTest, ADeckWithoutSlidesEndsWithAnEmptyList)
{
    // LibreOffice shows such a deck with one blank slide, which is not one of the deck's.
    minimal_deck::Write(rebuilt, {});
    ASSERT_EQ(Export(), 1);
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"pos 0", "range 0-0", "pos 0"}));
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Extracting slides....", "Extracting slides done...."}));
    EXPECT_FALSE(fs::exists(work / "0.bmp"));
}

// Stopped before the export begins: LibreOffice is not even started for the package.
TEST_F(RendererTest, AStopBeforeTheExportConvertsAndExportsNothing)
{
    minimal_deck::Write(rebuilt, {{"One", "C00000"}});
    app.m_bRunning = 0;
    EXPECT_EQ(Export(), 0);
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(fs::exists(work / "0.bmp"));
    EXPECT_TRUE(status.texts.empty());
    EXPECT_EQ(app.m_varApplication.vt, VT_EMPTY);
    EXPECT_FALSE(fs::exists(options.profileSeed)) << "a conversion finished";
}

// Direct calls on the renderer's objects, by the same helper the client uses.
class RendererObjects : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (soffice.empty())
            return;
        application.v.vt = VT_DISPATCH;
        application.v.pdispVal = CreateSlideRenderer(options);
        ASSERT_NE(application.v.pdispVal, nullptr);
        ASSERT_EQ(DispatchCall(3, &presentations.v, application.v.pdispVal, "Presentations", 0), S_OK);
    }

    void TearDown() override
    {
        if (!soffice.empty()) {
            EXPECT_EQ(DispatchCall(1, nullptr, application.v.pdispVal, "Quit", 0), S_OK);
            VariantClear(&presentations.v);
            VariantClear(&application.v);
        }
        RendererTest::TearDown();
    }

    HRESULT Open(const std::string& path, VARIANT* presentation)
    {
        VARIANT file = MakeBstr(path);
        const HRESULT hr = DispatchCall(1, presentation, presentations.v.pdispVal, "Open", 4, MakeI4(0), MakeI4(0),
                                        MakeI4(0), file);
        VariantClear(&file);
        return hr;
    }

    // The colour inside the box of every slide, exported at a small size.
    std::vector<QRgb> SlideColours(IDispatch* slides)
    {
        OwnedVariant count;
        EXPECT_EQ(DispatchCall(3, &count.v, slides, "Count", 0), S_OK);
        std::vector<QRgb> colours;
        for (int j = 1; j <= count.v.lVal; ++j) {
            OwnedVariant slide;
            EXPECT_EQ(DispatchCall(3, &slide.v, slides, "Item", 1, MakeI4(j)), S_OK);
            VARIANT file = MakeBstr(work.slash() + "probe.png"), filter = MakeBstr("png");
            EXPECT_EQ(DispatchCall(1, nullptr, slide.v.pdispVal, "Export", 4, MakeI4(150), MakeI4(200), filter, file),
                      S_OK);
            VariantClear(&file);
            VariantClear(&filter);
            const QImage image(QString::fromStdString(work.slash() + "probe.png"));
            EXPECT_EQ(image.size(), QSize(200, 150));
            colours.push_back(image.pixel(37, 100));
        }
        return colours;
    }

    OwnedVariant application, presentations;
};

TEST_F(RendererObjects, InsertFromFilePutsTheFilesSlidesAfterTheGivenIndex)
{
    minimal_deck::Write(rebuilt, {{"A", "C00000"}, {"B", "00A000"}});
    const std::string other = (work / "other.pptx").string();
    minimal_deck::Write(other, {{"Z", "0000C0"}});
    OwnedVariant presentation, slides;
    ASSERT_EQ(Open(rebuilt, &presentation.v), S_OK);
    ASSERT_EQ(DispatchCall(3, &slides.v, presentation.v.pdispVal, "Slides", 0), S_OK);
    VARIANT file = MakeBstr(other);
    ASSERT_EQ(DispatchCall(1, nullptr, slides.v.pdispVal, "InsertFromFile", 2, MakeI4(1), file), S_OK);
    ASSERT_EQ(DispatchCall(1, nullptr, slides.v.pdispVal, "InsertFromFile", 2, MakeI4(0), file), S_OK);
    VariantClear(&file);
    const std::vector<QRgb> colours = SlideColours(slides.v.pdispVal);
    const std::vector<QRgb> expected = {Colour("0000C0"), Colour("C00000"), Colour("0000C0"), Colour("00A000")};
    ASSERT_EQ(colours.size(), expected.size());
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_TRUE(Near(colours[i], expected[i])) << i << ": " << std::hex << colours[i];
    EXPECT_EQ(DispatchCall(1, nullptr, presentation.v.pdispVal, "Close", 0), S_OK);
    // Closed: the collection no longer has it.
    OwnedVariant none;
    EXPECT_EQ(DispatchCall(3, &none.v, presentations.v.pdispVal, "Item", 1, MakeI4(1)), DISP_E_BADINDEX);
}

TEST_F(RendererObjects, KnowsExactlyItsMembersAndRefusesBadCalls)
{
    OwnedVariant presentation, slides, slide;
    minimal_deck::Write(rebuilt, {{"A", "C00000"}});
    ASSERT_EQ(Open(rebuilt, &presentation.v), S_OK);
    ASSERT_EQ(DispatchCall(3, &slides.v, presentation.v.pdispVal, "Slides", 0), S_OK);
    ASSERT_EQ(DispatchCall(3, &slide.v, slides.v.pdispVal, "Item", 1, MakeI4(1)), S_OK);
    struct Object {
        IDispatch* object;
        std::vector<std::string> members;
    } objects[] = {
        {application.v.pdispVal, {"WindowState", "Visible", "Caption", "Presentations", "Quit"}},
        {presentations.v.pdispVal, {"Open2007", "Open", "Item"}},
        {presentation.v.pdispVal, {"Slides", "Close"}},
        {slides.v.pdispVal, {"InsertFromFile", "Count", "Item"}},
        {slide.v.pdispVal, {"Export"}},
    };
    const std::vector<std::string> all = {"WindowState", "Visible", "Caption", "Presentations", "Quit", "Open2007",
                                          "Open", "Item", "Slides", "Close", "InsertFromFile", "Count", "Export",
                                          "SaveAs", "Name", "Open2010"};
    for (const Object& o : objects) {
        for (const std::string& name : all) {
            DISPID id = 0;
            const bool known = std::count(o.members.begin(), o.members.end(), name) > 0;
            EXPECT_EQ(o.object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id),
                      known ? S_OK : DISP_E_UNKNOWNNAME)
                << name;
        }
    }
    // A get used as a put, a wrong argument count or type, and a bad index are refused.
    EXPECT_EQ(DispatchCall(4, nullptr, slides.v.pdispVal, "Count", 1, MakeI4(3)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(DispatchCall(3, nullptr, slides.v.pdispVal, "Item", 0), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(DispatchCall(3, nullptr, slides.v.pdispVal, "Item", 1, MakeI4(2)), DISP_E_BADINDEX);
    VARIANT text = MakeBstr("1");
    EXPECT_EQ(DispatchCall(3, nullptr, slides.v.pdispVal, "Item", 1, text), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(DispatchCall(1, nullptr, slide.v.pdispVal, "Export", 4, MakeI4(600), MakeI4(800), text, text),
              E_INVALIDARG);
    VariantClear(&text);
    EXPECT_EQ(DispatchCall(4, nullptr, application.v.pdispVal, "WindowState", 1, MakeI4(7)), E_INVALIDARG);
}

// soffice gets the file name as one argument of its own: a name that looks like an option or
// holds quotes, spaces or URL characters is still just that file.
TEST_F(RendererObjects, FileNamesThatLookLikeOptionsOrHoldQuotesOpenAsThemselves)
{
    const fs::path odd = work / "it's a \"deck\" folder";
    fs::create_directory(odd);
    const std::vector<fs::path> paths = {odd / "-deck.pptx", odd / "--convert-to.pptx",
                                         odd / "it's \"quoted\" #1 50%.pptx"};
    for (const fs::path& path : paths)
        minimal_deck::Write(path, {{"A", "C00000"}, {"B", "0000C0"}});
    // Also as a relative name beginning with "-", resolved against the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(odd);
    std::vector<std::string> names;
    for (const fs::path& path : paths)
        names.push_back(path.string());
    names.push_back("-deck.pptx");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        OwnedVariant presentation, slides, count;
        ASSERT_EQ(Open(name, &presentation.v), S_OK);
        ASSERT_EQ(DispatchCall(3, &slides.v, presentation.v.pdispVal, "Slides", 0), S_OK);
        ASSERT_EQ(DispatchCall(3, &count.v, slides.v.pdispVal, "Count", 0), S_OK);
        EXPECT_EQ(count.v.lVal, 2);
        EXPECT_EQ(DispatchCall(1, nullptr, presentation.v.pdispVal, "Close", 0), S_OK);
    }
    fs::current_path(before);
    // Nothing but the decks was written next to them.
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(odd))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"-deck.pptx", "--convert-to.pptx", "it's \"quoted\" #1 50%.pptx"}));
}

TEST_F(RendererObjects, APackageLibreOfficeCannotOpenFailsBothOpens)
{
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {{"text.pptx", "hello"}, {"zip-header.pptx", std::string("PK\3\4") + std::string(100, '\0')},
               {"empty.pptx", ""}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        const std::string path = (work / b.name).string();
        WriteFileBytes(path, b.bytes);
        OwnedVariant presentation;
        EXPECT_NE(Open(path, &presentation.v), S_OK);
        VARIANT file = MakeBstr(path);
        EXPECT_NE(DispatchCall(1, nullptr, presentations.v.pdispVal, "Open2007", 5, MakeI4(-1), MakeI4(0),
                               MakeMissing(), MakeMissing(), file),
                  S_OK);
        VariantClear(&file);
    }
    OwnedVariant none;
    EXPECT_EQ(DispatchCall(3, &none.v, presentations.v.pdispVal, "Item", 1, MakeI4(1)), DISP_E_BADINDEX);
    // A path that does not exist at all.
    OwnedVariant presentation;
    EXPECT_NE(Open((work / "absent.pptx").string(), &presentation.v), S_OK);
}

TEST(SofficeConverter, ATimeOutKillsTheWholeProcessGroup)
{
    TempDir root;
    // A stand-in soffice that never finishes and leaves a child of its own behind.
    const std::string fake = root.slash() + "fake-soffice";
    WriteFileBytes(fake, "#!/bin/sh\nif [ \"$1\" != child ]; then \"$0\" child & fi\nwhile :; do sleep 1; done\n");
    fs::permissions(fake, fs::perms::owner_all);
    const std::string input = root.slash() + "deck.pptx";
    WriteFileBytes(input, "x");
    // The search sees such processes while they run (started here, then killed by their pid).
    ASSERT_EQ(std::system((fake + " child >/dev/null 2>&1 &").c_str()), 0);
    // (The script's fork for each "sleep" mentions it too until it has started sleep.) A
    // process in the middle of its exec shows no command line: look until one shows.
    std::vector<std::string> seen;
    for (const auto giveUp = std::chrono::steady_clock::now() + 1min;
         (seen = ProcessesMentioning(fake)).empty() && std::chrono::steady_clock::now() < giveUp;)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(seen.empty());
    for (const std::string& process : seen)
        kill(std::stoi(process), SIGKILL);
    EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());
    {
        SofficeConverter converter(fake, root.slash(), 1500ms);
        std::string pdf;
        EXPECT_FALSE(converter.ConvertToPdf(input, &pdf));
        EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());
        // The converter still works after a time-out (with a fresh profile).
        EXPECT_FALSE(converter.ConvertToPdf(input, &pdf));
    }
    EXPECT_EQ(SurvivorsMentioning(fake), std::vector<std::string>());
    fs::remove(fake);
    fs::remove(input);
    EXPECT_TRUE(fs::is_empty(root.path()));
}

}  // namespace

namespace {

TEST(SofficeConverter, TheProfileSeedIsMadeOnceAndNeverTakenThroughALink)
{
    const std::string soffice = FindSoffice();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    TempDir root;
    const std::string deck = root.slash() + "deck.pptx";
    minimal_deck::Write(deck, {{"A", "C00000"}});
    auto convert = [&](const std::string& seed, const std::function<void(const std::string&)>& inspect) {
        SofficeConverter converter(soffice, root.slash(), std::chrono::minutes(10), seed);
        std::string pdf;
        ASSERT_TRUE(converter.ConvertToPdf(deck, &pdf));
        inspect(converter.WorkFolder() + "profile/user/");
    };

    // A seed that is a link to another folder is neither copied from nor replaced.
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere / "user");
    WriteFileBytes(elsewhere / "user" / "planted.xcu", "<planted/>");
    const fs::path link = root / "seed-link";
    fs::create_directory_symlink(elsewhere, link);
    convert(link.string(), [](const std::string& user) {
        EXPECT_TRUE(fs::is_directory(user));
        EXPECT_FALSE(fs::exists(user + "planted.xcu"));
    });
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere / "user"), fs::directory_iterator()), 1);

    // A missing seed is made from the first good conversion's profile; later profiles copy it.
    const std::string seed = root.slash() + "seed";
    convert(seed, [](const std::string&) {});
    ASSERT_TRUE(fs::is_directory(seed + "/user"));
    WriteFileBytes(seed + "/user/marker", "seeded");
    convert(seed, [](const std::string& user) { EXPECT_EQ(ReadFileBytes(user + "marker"), "seeded"); });

    EXPECT_EQ(SurvivorsMentioning(root.path().string()), std::vector<std::string>());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(root.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"deck.pptx", "elsewhere", "seed", "seed-link"}));
}

}  // namespace
