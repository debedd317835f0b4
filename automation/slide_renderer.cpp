// The presentation renderer behind "Powerpoint.Application": packages are converted to PDF by
// a headless LibreOffice when they are opened, and slides are exported by rendering their
// pages with poppler. Objects: application, presentations, presentation, slides, slide.
#include "automation/slide_renderer.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/pdf_deck.h"
#include "automation/soffice_converter.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

#include <QImageWriter>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One slide of a presentation: a page of a loaded deck. The shared pointer keeps the deck and its
// PDF bytes alive while any presentation, slides or slide object still refers to it, so slides
// inserted from another file keep their own deck.
struct SlideRef {
    std::shared_ptr<PdfDeck> deck;
    int page = 0;
};

// The ordered slide list that a presentation, all of its Slides objects and its slide objects
// share, so an insertion through one is seen by all. Close or Quit sets closed, and later calls
// through any of them then fail with E_FAIL.
struct PresentationData {
    std::vector<SlideRef> slides;
    bool closed = false;
};

// State shared by all objects of one renderer; ended by Quit.
struct Session {
    // The converter is made here from the options; CreateSlideRenderer then rejects the session
    // when the converter has no work folder.
    explicit Session(const SlideRendererOptions& options)
        : converter(std::make_unique<SofficeConverter>(options.sofficePath, options.workRoot, options.timeLimit,
                                                       options.profileSeed, options.running))
    {
    }

    // Converts and loads a package; a file that failed before and has not changed since is
    // not given to LibreOffice again (the fall-backs ask for the same file more than once).
    std::shared_ptr<PdfDeck> OpenDeck(const std::string& path)
    {
        // The error_code overloads keep file-system failures from throwing; a failed lookup makes
        // the package unopenable instead.
        std::error_code ec;
        const fs::path absolute = fs::absolute(path, ec);
        // An empty file is no presentation, although LibreOffice would open it as a new one.
        if (ec || !fs::is_regular_file(absolute, ec) || fs::file_size(absolute, ec) == 0)
            return nullptr;
        // The key is the absolute path, size and write time, so a file that is rewritten gets a
        // new key and is converted again. Only failures are remembered: each successful Open or
        // InsertFromFile converts the file anew.
        const auto stamp = fs::last_write_time(absolute, ec).time_since_epoch().count();
        const std::string key = absolute.string() + "|" + std::to_string(fs::file_size(absolute, ec)) + "|" +
                                std::to_string(stamp);
        if (failed.count(key))
            return nullptr;
        std::string pdfPath;
        std::shared_ptr<PdfDeck> deck;
        // Load gets the package as well as the PDF so that it can tell the blank page of a
        // slideless deck from a real slide.
        if (converter->ConvertToPdf(absolute.string(), &pdfPath))
            deck = PdfDeck::Load(pdfPath, absolute.string());
        if (!deck)
            failed.insert(key);
        return deck;
    }

    // Marks every open presentation closed so that objects still held by callers fail, drops the
    // converter, and sets ended, after which CheckCall refuses every call on every object of this
    // session.
    void Quit()
    {
        for (auto& presentation : presentations)
            presentation->closed = true;
        presentations.clear();
        converter.reset();  // removes the private folder and profile
        ended = true;
    }

    std::unique_ptr<SofficeConverter> converter;
    std::vector<std::shared_ptr<PresentationData>> presentations;
    std::set<std::string> failed;
    bool ended = false;
    // Only stored and returned through WindowState and Visible; rendering never reads them.
    int windowState = 1;
    int visible = 0;
};

// The invoke flags a member answers to; GetPut answers to a get or a put.
enum class Kind { Get, Put, GetPut, Method };

// A bitwise test, so a call that combines DISPATCH_METHOD with DISPATCH_PROPERTYGET passes for
// both a method and a property get.
bool KindAllows(Kind kind, WORD flags)
{
    switch (kind) {
    case Kind::Get:
        return flags & DISPATCH_PROPERTYGET;
    case Kind::Put:
        return flags & DISPATCH_PROPERTYPUT;
    case Kind::GetPut:
        return flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
    case Kind::Method:
        return flags & DISPATCH_METHOD;
    }
    return false;
}

// Takes ownership of value: it replaces the cleared *result, or is cleared itself when the caller
// wants no result, so a string or object reference is not kept. Always returns S_OK.
HRESULT SetResult(VARIANT* result, VARIANT value)
{
    if (result) {
        VariantClear(result);
        *result = value;
    } else {
        VariantClear(&value);
    }
    return S_OK;
}

// Hands a new object to the caller as VT_DISPATCH; when no result is wanted, SetResult clears it
// at once.
HRESULT ObjectResult(VARIANT* result, IDispatch* object)
{
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    return SetResult(result, value);
}

// A required string: a missing argument gives DISP_E_PARAMNOTFOUND, and only VT_BSTR is accepted,
// with no conversion.
HRESULT ReadString(const VARIANT* value, std::string* text)
{
    if (!value)
        return DISP_E_PARAMNOTFOUND;
    if (value->vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    *text = BstrText(value->bstrVal);
    return S_OK;
}

// An optional integer: left alone when missing.
HRESULT ReadInt(const VARIANT* value, int* number)
{
    if (!value)
        return S_OK;
    // No conversion either: a VT_I2 or VT_BOOL argument gives DISP_E_TYPEMISMATCH.
    if (value->vt != VT_I4)
        return DISP_E_TYPEMISMATCH;
    *number = value->lVal;
    return S_OK;
}

// Checks what every call checks: the session still runs, the member exists with this kind,
// and the positional argument count is within bounds.
HRESULT CheckCall(const Session& session, Kind kind, WORD flags, const DispArgs& args, unsigned minArgs,
                  unsigned maxArgs)
{
    // Checked first, so after Quit every call returns RPC_E_DISCONNECTED, whatever its member or
    // arguments.
    if (session.ended)
        return RPC_E_DISCONNECTED;
    if (!KindAllows(kind, flags))
        return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_PROPERTYPUT) && !args.PutValue())
        return DISP_E_PARAMNOTFOUND;
    // For example Export takes 2 to 4 arguments: a call with 5 gives DISP_E_BADPARAMCOUNT before
    // any argument is read.
    if (args.Count() < minArgs || args.Count() > maxArgs)
        return DISP_E_BADPARAMCOUNT;
    return S_OK;
}

// One slide object; it keeps its presentation's data only to see whether Close or Quit has ended
// it.
class RendererSlide : public DispatchObject {
public:
    RendererSlide(std::shared_ptr<Session> session, std::shared_ptr<PresentationData> owner, SlideRef slide)
        : DispatchObject({"Export"})
        , m_session(std::move(session))
        , m_owner(std::move(owner))
        , m_slide(std::move(slide))
    {
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        if (MemberName(member) != "Export")
            return DISP_E_MEMBERNOTFOUND;
        // Export(FileName, FilterName, ScaleWidth, ScaleHeight)
        HRESULT hr = CheckCall(*m_session, Kind::Method, flags, args, 2, 4);
        if (hr != S_OK)
            return hr;
        if (m_owner->closed)
            return E_FAIL;
        std::string fileName, filter;
        if ((hr = ReadString(args.Get(0), &fileName)) != S_OK || (hr = ReadString(args.Get(1), &filter)) != S_OK)
            return hr;
        // The sizes used when ScaleWidth and ScaleHeight are left out.
        int width = 800, height = 600;
        if ((hr = ReadInt(args.Get(2), &width)) != S_OK || (hr = ReadInt(args.Get(3), &height)) != S_OK)
            return hr;
        filter = AsciiLower(filter);
        // The filter is matched without regard to case: "BMP" and "bmp" both choose BMP; any other
        // filter gives E_INVALIDARG.
        const char* format = filter == "bmp" ? "BMP" : filter == "png" ? "PNG"
                           : (filter == "jpg" || filter == "jpeg") ? "JPG" : nullptr;
        // Each side is limited to 10000 pixels; Render draws a page above 4,000,000 pixels without
        // rendering ahead.
        if (!format || fileName.empty() || width <= 0 || height <= 0 || width > 10000 || height > 10000)
            return E_INVALIDARG;
        const QImage image = m_slide.deck->Render(m_slide.page, width, height);
        if (image.isNull())
            return E_FAIL;
        // The format is given explicitly, so the file is written in the filter's format whatever
        // its name's extension.
        QImageWriter writer(QString::fromStdString(fileName), format);
        return writer.write(image) ? S_OK : E_FAIL;
    }

private:
    std::shared_ptr<Session> m_session;
    std::shared_ptr<PresentationData> m_owner;
    SlideRef m_slide;
};

// A view on one presentation's slide list; each Slides get makes a new one over the same shared
// list.
class RendererSlides : public DispatchObject {
public:
    RendererSlides(std::shared_ptr<Session> session, std::shared_ptr<PresentationData> presentation)
        : DispatchObject({"InsertFromFile", "Count", "Item"})
        , m_session(std::move(session))
        , m_presentation(std::move(presentation))
    {
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        const std::string& name = MemberName(member);
        auto& slides = m_presentation->slides;
        HRESULT hr = S_OK;
        if (name == "Count") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 0, 0)) != S_OK)
                return hr;
            if (m_presentation->closed)
                return E_FAIL;
            return SetResult(result, MakeI4(static_cast<std::int32_t>(slides.size())));
        }
        if (name == "Item") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 1, 1)) != S_OK)
                return hr;
            if (m_presentation->closed)
                return E_FAIL;
            int index = 0;
            if (!args.Get(0))
                return DISP_E_PARAMNOTFOUND;
            if ((hr = ReadInt(args.Get(0), &index)) != S_OK)
                return hr;
            // Items count from 1: Item(1) is slides[0], and Item(0) gives DISP_E_BADINDEX.
            if (index < 1 || index > static_cast<int>(slides.size()))
                return DISP_E_BADINDEX;
            return ObjectResult(result, new RendererSlide(m_session, m_presentation,
                                                          slides[static_cast<std::size_t>(index) - 1]));
        }
        if (name == "InsertFromFile") {
            // InsertFromFile(FileName, Index, SlideStart, SlideEnd): the file's slides go after
            // slide Index (0: before the first).
            if ((hr = CheckCall(*m_session, Kind::Method, flags, args, 2, 4)) != S_OK)
                return hr;
            if (m_presentation->closed)
                return E_FAIL;
            std::string fileName;
            // Defaults when SlideStart and SlideEnd are left out: from the first page to the last,
            // since last -1 becomes the deck's page count.
            int index = 0, first = 1, last = -1;
            if ((hr = ReadString(args.Get(0), &fileName)) != S_OK)
                return hr;
            // Index is required, although ReadInt would leave a missing one at 0.
            if (!args.Get(1))
                return DISP_E_PARAMNOTFOUND;
            if ((hr = ReadInt(args.Get(1), &index)) != S_OK || (hr = ReadInt(args.Get(2), &first)) != S_OK ||
                (hr = ReadInt(args.Get(3), &last)) != S_OK)
                return hr;
            // Index may equal the slide count: with 3 slides, Index 3 appends after the last.
            if (index < 0 || index > static_cast<int>(slides.size()))
                return DISP_E_BADINDEX;
            std::shared_ptr<PdfDeck> deck = m_session->OpenDeck(fileName);
            if (!deck)
                return E_FAIL;
            const int pages = deck->SlideCount();
            // A deck without slides inserts nothing and reports 0 inserted as success.
            if (pages == 0)
                return SetResult(result, MakeI4(0));
            if (last < 0)
                last = pages;
            // For example a 5-page deck with SlideStart 2 and SlideEnd 4 inserts pages 1 to 3
            // (from 0), three slides.
            if (first < 1 || last > pages || first > last)
                return E_INVALIDARG;
            std::vector<SlideRef> inserted;
            for (int page = first - 1; page < last; ++page)
                inserted.push_back(SlideRef{deck, page});
            slides.insert(slides.begin() + index, inserted.begin(), inserted.end());
            return SetResult(result, MakeI4(static_cast<std::int32_t>(inserted.size())));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Session> m_session;
    std::shared_ptr<PresentationData> m_presentation;
};

// A handle on one open presentation; Item makes a new handle on the same data, so Close through
// any handle closes it for all.
class RendererPresentation : public DispatchObject {
public:
    RendererPresentation(std::shared_ptr<Session> session, std::shared_ptr<PresentationData> presentation)
        : DispatchObject({"Slides", "Close"})
        , m_session(std::move(session))
        , m_presentation(std::move(presentation))
    {
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        const std::string& name = MemberName(member);
        HRESULT hr = S_OK;
        if (name == "Slides") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 0, 0)) != S_OK)
                return hr;
            if (m_presentation->closed)
                return E_FAIL;
            return ObjectResult(result, new RendererSlides(m_session, m_presentation));
        }
        if (name == "Close") {
            if ((hr = CheckCall(*m_session, Kind::Method, flags, args, 0, 0)) != S_OK)
                return hr;
            if (m_presentation->closed)
                return E_FAIL;
            // Removing it from the session's list shifts every later presentation down by one in
            // Presentations.Item.
            m_presentation->closed = true;
            auto& open = m_session->presentations;
            open.erase(std::remove(open.begin(), open.end(), m_presentation), open.end());
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Session> m_session;
    std::shared_ptr<PresentationData> m_presentation;
};

class RendererPresentations : public DispatchObject {
public:
    explicit RendererPresentations(std::shared_ptr<Session> session)
        : DispatchObject({"Open2007", "Open", "Item"})
        , m_session(std::move(session))
    {
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        const std::string& name = MemberName(member);
        HRESULT hr = S_OK;
        if (name == "Open2007" || name == "Open") {
            // Open(FileName, ReadOnly, Untitled, WithWindow); Open2007 adds OpenAndRepair.
            if ((hr = CheckCall(*m_session, Kind::Method, flags, args, 1, name == "Open" ? 4 : 5)) != S_OK)
                return hr;
            std::string fileName;
            if ((hr = ReadString(args.Get(0), &fileName)) != S_OK)
                return hr;
            // ReadOnly, Untitled, WithWindow and OpenAndRepair must be integers when given, but
            // their values are not used.
            int flag = 0;
            for (unsigned i = 1; i < args.Count(); ++i) {
                if ((hr = ReadInt(args.Get(i), &flag)) != S_OK)
                    return hr;
            }
            std::shared_ptr<PdfDeck> deck = m_session->OpenDeck(fileName);
            if (!deck)
                return E_FAIL;
            // Every slide of the deck in page order; a slideless deck still opens, as a
            // presentation with no slides.
            auto presentation = std::make_shared<PresentationData>();
            for (int page = 0; page < deck->SlideCount(); ++page)
                presentation->slides.push_back(SlideRef{deck, page});
            // Appended, so Presentations.Item(n) is the nth presentation still open, in the order
            // they were opened.
            m_session->presentations.push_back(presentation);
            return ObjectResult(result, new RendererPresentation(m_session, presentation));
        }
        if (name == "Item") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 1, 1)) != S_OK)
                return hr;
            int index = 0;
            if (!args.Get(0))
                return DISP_E_PARAMNOTFOUND;
            if ((hr = ReadInt(args.Get(0), &index)) != S_OK)
                return hr;
            const auto& open = m_session->presentations;
            if (index < 1 || index > static_cast<int>(open.size()))
                return DISP_E_BADINDEX;
            return ObjectResult(result,
                                new RendererPresentation(m_session, open[static_cast<std::size_t>(index) - 1]));
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Session> m_session;
};

// The root object; every object it hands out shares its session.
class RendererApplication : public DispatchObject {
public:
    explicit RendererApplication(std::shared_ptr<Session> session)
        : DispatchObject({"WindowState", "Visible", "Caption", "Presentations", "Quit"})
        , m_session(std::move(session))
    {
    }

    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        const std::string& name = MemberName(member);
        HRESULT hr = S_OK;
        if (name == "WindowState" || name == "Visible") {
            if ((hr = CheckCall(*m_session, Kind::GetPut, flags, args, 0, 0)) != S_OK)
                return hr;
            // A reference into the session, so a get and a put of either property go through one
            // path.
            int& field = name == "WindowState" ? m_session->windowState : m_session->visible;
            if (!(flags & DISPATCH_PROPERTYPUT))
                return SetResult(result, MakeI4(field));
            int value = 0;
            // A put needs a VT_I4 value; Visible takes any integer, WindowState only 1 to 3.
            if (args.PutValue()->vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            value = args.PutValue()->lVal;
            // ppWindowNormal 1, ppWindowMinimized 2, ppWindowMaximized 3.
            if (name == "WindowState" && (value < 1 || value > 3))
                return E_INVALIDARG;
            field = value;
            return S_OK;
        }
        if (name == "Caption") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 0, 0)) != S_OK)
                return hr;
            return SetResult(result, MakeBstr("Deckmender Slide Renderer"));
        }
        if (name == "Presentations") {
            if ((hr = CheckCall(*m_session, Kind::Get, flags, args, 0, 0)) != S_OK)
                return hr;
            // A new collection object on each get; all of them read the session's one list of open
            // presentations.
            return ObjectResult(result, new RendererPresentations(m_session));
        }
        if (name == "Quit") {
            if ((hr = CheckCall(*m_session, Kind::Method, flags, args, 0, 0)) != S_OK)
                return hr;
            // After this, every call on this object or any other of the session, a second Quit
            // included, returns RPC_E_DISCONNECTED.
            m_session->Quit();
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::shared_ptr<Session> m_session;
};

}  // namespace

// Null when the LibreOffice path or the work root is empty, or when the converter could make no
// work folder.
IDispatch* CreateSlideRenderer(const SlideRendererOptions& options)
{
    if (options.sofficePath.empty() || options.workRoot.empty())
        return nullptr;
    auto session = std::make_shared<Session>(options);
    if (session->converter->WorkFolder().empty())
        return nullptr;
    return new RendererApplication(std::move(session));
}

void RegisterSlideRendererWith(const std::string& soffice)
{
    // Each creation of the class builds a new session with its own converter and folder; the path
    // is captured by value.
    CoRegisterClass(kPowerPointProgId, [soffice]() -> IDispatch* {
        SlideRendererOptions options;
        options.sofficePath = soffice;
        // The running flag of the application is passed to the converter; a profile seed is only
        // set when a temporary folder is known.
        options.workRoot = GetTempPath();
        options.running = &AfxGetApp()->m_bRunning;
        if (!options.workRoot.empty())
            options.profileSeed = options.workRoot + "deckmender-soffice-profile";
        return CreateSlideRenderer(options);
    });
}

void RegisterSlideRenderer()
{
    // The search and the registration run at most once per process; when no LibreOffice is found,
    // nothing is registered and later calls do not search again.
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string soffice = FindSoffice();
        if (!soffice.empty())
            RegisterSlideRendererWith(soffice);
    });
}
