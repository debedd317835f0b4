// A scripted automation object model with the presentation application's members.
#include "tests/automation/fake_powerpoint.h"

#include <QImage>
#include <stdexcept>

namespace {

// Turns one argument into log text: a null pointer, meaning the argument was not passed, gives
// "missing"; BSTR and VT_I4 give their value; any other type gives "?".
std::string Describe(const VARIANT* value)
{
    if (!value)
        return "missing";
    switch (value->vt) {
    case VT_BSTR:
        return BstrText(value->bstrVal);
    case VT_I4:
        return std::to_string(value->lVal);
    case VT_EMPTY:
        return "empty";
    default:
        return "?";
    }
}

struct Deck {
    std::vector<QRgb> slides;
};

// Base of every fake object. The constructor raises the script's liveObjects and the protected
// destructor lowers it, so the count shows how many fake objects still exist.
class FakeObject : public DispatchObject {
public:
    FakeObject(std::shared_ptr<FakeScript> script, std::vector<std::string> members)
        : DispatchObject(std::move(members))
        , m_script(std::move(script))
    {
        ++m_script->liveObjects;
    }

    // Logs the member name, the invoke flags, any put value and the positional arguments before
    // calling Serve. A call that later fails by script is therefore still logged, e.g.
    // "WindowState f4 put=2".
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   unsigned*) override
    {
        const DispArgs args(params);
        std::string entry = MemberName(member) + " f" + std::to_string(flags);
        if (args.PutValue())
            entry += " put=" + Describe(args.PutValue());
        if (args.Count() > 0) {
            entry += " (";
            for (unsigned i = 0; i < args.Count(); ++i)
                entry += (i ? ", " : "") + Describe(args.Get(i));
            entry += ")";
        }
        m_script->log.push_back(entry);
        return Serve(MemberName(member), flags, args, result);
    }

protected:
    ~FakeObject() override { --m_script->liveObjects; }
    virtual HRESULT Serve(const std::string& name, WORD flags, const DispArgs& args, VARIANT* result) = 0;

    // Returns the scripted status for a key, or S_OK when none is set. Callers treat any nonzero
    // result as the answer in place of doing the work, so an entry mapped to S_OK acts as if it
    // were absent.
    HRESULT Failure(const std::string& key) const
    {
        auto it = m_script->failures.find(key);
        return it == m_script->failures.end() ? S_OK : it->second;
    }

    // Hands the new object to the caller through the result. When the caller passed no result
    // slot, the object is released at once so it does not stay counted in liveObjects.
    static HRESULT Give(VARIANT* result, IDispatch* object)
    {
        if (!result) {
            object->Release();
            return S_OK;
        }
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
        return S_OK;
    }

    std::shared_ptr<FakeScript> m_script;
};

class FakeSlide : public FakeObject {
public:
    FakeSlide(std::shared_ptr<FakeScript> script, QRgb colour, int number)
        : FakeObject(std::move(script), {"Export"})
        , m_colour(colour)
        , m_number(number)
    {
    }

protected:
    // The beforeExport hook runs before the scripted failure check, so it fires even for an export
    // scripted to fail. Argument 0 is the file path and 2 and 3 are width and height; argument 1
    // is not read. The bitmap is filled with the slide's colour and always saved as BMP.
    HRESULT Serve(const std::string&, WORD, const DispArgs& args, VARIANT*) override
    {
        if (m_script->beforeExport)
            m_script->beforeExport(m_number);
        if (HRESULT hr = Failure("Export" + std::to_string(m_number)))
            return hr;
        if (!args.Get(0) || !args.Get(2) || !args.Get(3))
            return DISP_E_PARAMNOTFOUND;
        QImage image(args.Get(2)->lVal, args.Get(3)->lVal, QImage::Format_RGB32);
        image.fill(m_colour);
        return image.save(QString::fromStdString(BstrText(args.Get(0)->bstrVal)), "BMP") ? S_OK : E_FAIL;
    }

private:
    QRgb m_colour;
    int m_number;
};

class FakeSlides : public FakeObject {
public:
    FakeSlides(std::shared_ptr<FakeScript> script, std::shared_ptr<Deck> deck)
        : FakeObject(std::move(script), {"InsertFromFile", "Count", "Item"})
        , m_deck(std::move(deck))
    {
    }

protected:
    // The deck is shared with the presentation, so an insertion here shows up in later Count and
    // Item calls on any Slides object made from the same presentation.
    HRESULT Serve(const std::string& name, WORD, const DispArgs& args, VARIANT* result) override
    {
        if (name == "Count") {
            if (HRESULT hr = Failure("Count"))
                return hr;
            if (result)
                *result = MakeI4(static_cast<int>(m_deck->slides.size()));
            return S_OK;
        }
        if (name == "Item") {
            // Slides are numbered from 1: j = 1 maps to slides[0]. The scripted failure is checked
            // before the range test, so "SlideItem9" fails with its scripted status even on a
            // two-slide deck.
            const int j = args.Get(0)->lVal;
            if (HRESULT hr = Failure("SlideItem" + std::to_string(j)))
                return hr;
            if (j < 1 || j > static_cast<int>(m_deck->slides.size()))
                return DISP_E_BADINDEX;
            return Give(result, new FakeSlide(m_script, m_deck->slides[static_cast<std::size_t>(j) - 1], j));
        }
        // Any member other than Count and Item is treated as InsertFromFile. Argument 1 is the
        // slide count to insert after: index 0 puts the file's slides first, and index 2 puts them
        // after the second slide.
        if (HRESULT hr = Failure("InsertFromFile"))
            return hr;
        auto it = m_script->decks.find(BstrText(args.Get(0)->bstrVal));
        if (it == m_script->decks.end())
            return E_FAIL;
        const int index = args.Get(1)->lVal;
        m_deck->slides.insert(m_deck->slides.begin() + index, it->second.begin(), it->second.end());
        return S_OK;
    }

private:
    std::shared_ptr<Deck> m_deck;
};

class FakePresentation : public FakeObject {
public:
    FakePresentation(std::shared_ptr<FakeScript> script, std::shared_ptr<Deck> deck)
        : FakeObject(std::move(script), {"Slides", "Close"})
        , m_deck(std::move(deck))
    {
    }

protected:
    // Failures are keyed by member name alone. Close does nothing beyond that check.
    HRESULT Serve(const std::string& name, WORD, const DispArgs&, VARIANT* result) override
    {
        if (HRESULT hr = Failure(name))
            return hr;
        if (name == "Slides")
            return Give(result, new FakeSlides(m_script, m_deck));
        return S_OK;
    }

private:
    std::shared_ptr<Deck> m_deck;
};

class FakePresentations : public FakeObject {
public:
    // The script is copied rather than moved here because it is still read in the same call.
    // Without hasOpen2007, Open2007 is not among the members.
    explicit FakePresentations(std::shared_ptr<FakeScript> script)
        : FakeObject(script, script->hasOpen2007 ? std::vector<std::string>{"Open2007", "Open", "Item"}
                                                 : std::vector<std::string>{"Open", "Item"})
    {
    }

protected:
    // Open and Open2007 are served the same way. Each successful open appends a copy of the
    // script's deck colours, so later insertions never change script->decks. Item answers only
    // index 1 and always returns the first deck opened.
    HRESULT Serve(const std::string& name, WORD, const DispArgs& args, VARIANT* result) override
    {
        if (HRESULT hr = Failure(name))
            return hr;
        if (name == "Item") {
            if (m_open.empty() || args.Get(0)->lVal != 1)
                return DISP_E_BADINDEX;
            return Give(result, new FakePresentation(m_script, m_open.front()));
        }
        const std::string path = BstrText(args.Get(0)->bstrVal);
        auto it = m_script->decks.find(path);
        if (it == m_script->decks.end() || m_script->refusedByOpen.count(path))
            return E_FAIL;
        m_open.push_back(std::make_shared<Deck>(Deck{it->second}));
        return S_OK;
    }

private:
    // Each Presentations object starts empty, so decks opened through one are not seen by the Item
    // of another.
    std::vector<std::shared_ptr<Deck>> m_open;
};

class FakeApplication : public FakeObject {
public:
    explicit FakeApplication(std::shared_ptr<FakeScript> script)
        : FakeObject(std::move(script), {"WindowState", "Visible", "Caption", "Presentations", "Quit"})
    {
    }

protected:
    // Visible throws before any scripted failure is checked. Caption fills the result only when
    // one is asked for; with captionIsObject it gives back an object instead of text.
    HRESULT Serve(const std::string& name, WORD, const DispArgs&, VARIANT* result) override
    {
        if (name == "Visible" && m_script->visibleThrows)
            throw std::runtime_error("refuses to hide");
        if (HRESULT hr = Failure(name))
            return hr;
        if (name == "Caption" && result) {
            if (m_script->captionIsObject)
                return Give(result, new FakeApplication(m_script));
            *result = MakeBstr("Fake Presentation Application");
        }
        if (name == "Presentations")
            return Give(result, new FakePresentations(m_script));
        return S_OK;
    }
};

}  // namespace

IDispatch* MakeFakePowerPoint(std::shared_ptr<FakeScript> script)
{
    return new FakeApplication(std::move(script));
}
