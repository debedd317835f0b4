// The slide export: open the rebuilt package (or the template with its slides inserted),
// export every slide as an 800 x 600 bitmap, list its thumbnail, close and end the application.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/dispatch_call.h"
#include "automation/thumbnail.h"
#include "platform/image_list.h"
#include "platform/list_view.h"

#include <exception>
#include <initializer_list>

namespace {

constexpr int kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
constexpr int kMethod = DISPATCH_METHOD;

// One call on object by the stack, argument and result rules: the arguments (in parameter
// order, owned by this call) go into m_varArgs, are passed last first and are cleared after
// the call; a wanted value arrives in m_varResult and is copied into *value.
HRESULT CallOn(CTarnSlidemendDlgProjApp& app, const VARIANT& object, int flags, const char* name,
               std::initializer_list<VARIANT> args, VARIANT* value)
{
    const int count = static_cast<int>(args.size());
    int i = 0;
    for (const VARIANT& arg : args)
        app.m_varArgs[i++] = arg;
    VARIANT lastFirst[5];
    for (i = 0; i < count; ++i)
        lastFirst[i] = app.m_varArgs[count - 1 - i];
    PushObject(app, object);
    const HRESULT hr = DispatchCallArgs(flags, value ? &app.m_varResult : nullptr, TopObject(app), name, count,
                                        lastFirst);
    PopObject(app);
    for (i = 0; i < count; ++i)
        VariantClear(&app.m_varArgs[i]);
    if (value) {
        VariantCopy(value, &app.m_varResult);
        VariantClear(&app.m_varResult);
    }
    return hr;
}

}  // namespace

int CTarnSlidemendDlgProjApp::ExportSlidePreviews(std::string rebuiltPath, std::string templatePath,
                                                  ListView* slides, ImageList* images, std::string bitmapFolder,
                                                  ProgressBar* progress, TextControl* status)
{
    const int stackHeight = m_nObjectStackTop;
    auto endPowerPoint = [this]() {
        PushObject(*this, m_varApplication);
        const HRESULT hr = DispatchCall(kMethod, nullptr, TopObject(*this), "Quit", 0);
        PopObject(*this);
        VariantClear(&m_varApplication);
        return hr;
    };
    // Released on every end, after the application has been asked to quit.
    OwnedVariant presentations, presentation, slideCollection, count;
    try {
        for (int i = 0; i < 64; ++i) {
            VariantInit(&m_varObjectStack[i]);
            VariantInit(&m_varArgs[i]);
        }
        VariantInit(&m_varResult);

        if (CallOn(*this, m_varApplication, kGet, "Presentations", {}, &presentations.v) != 0) {
            endPowerPoint();
            return 0;
        }
        HRESULT hr = CallOn(*this, presentations.v, kMethod, "Open2007",
                            {MakeBstr(rebuiltPath), MakeMissing(), MakeMissing(), MakeI4(0), MakeI4(-1)}, nullptr);
        if (hr != 0)
            hr = CallOn(*this, presentations.v, kMethod, "Open",
                        {MakeBstr(rebuiltPath), MakeI4(0), MakeI4(0), MakeI4(0)}, nullptr);
        bool templateOpened = false;
        if (hr != 0) {
            hr = CallOn(*this, presentations.v, kMethod, "Open",
                        {MakeBstr(templatePath), MakeI4(0), MakeI4(0), MakeI4(0)}, nullptr);
            if (hr != 0) {
                endPowerPoint();
                return 0;
            }
            templateOpened = true;
        }
        PumpMessages();

        if (CallOn(*this, presentations.v, kGet, "Item", {MakeI4(1)}, &presentation.v) != 0) {
            endPowerPoint();
            return 0;
        }
        const HRESULT slidesStatus = CallOn(*this, presentation.v, kGet, "Slides", {}, &slideCollection.v);
        // The template's own slides stay and are exported with the inserted ones. Without the
        // inserted ones the template's slides would pass for the deck's: that is no preview.
        const bool inserted =
            !templateOpened || CallOn(*this, slideCollection.v, kMethod, "InsertFromFile",
                                      {MakeBstr(rebuiltPath), MakeI4(0)}, nullptr) == 0;
        if (slidesStatus != 0 || !inserted) {
            endPowerPoint();
            return 0;
        }
        // A count that is not an integer cannot be used as one.
        if (CallOn(*this, slideCollection.v, kGet, "Count", {}, &count.v) != 0 ||
            VariantChangeType(&count.v, &count.v, 0, VT_I4) != S_OK) {
            endPowerPoint();
            return 0;
        }
        const int slideCount = count.v.lVal;

        progress->SetPos(0);
        status->SetWindowText("Extracting slides....");
        progress->SetRange32(0, slideCount);
        for (int j = 1; j <= slideCount; ++j) {
            if (m_bRunning.load() == 0) {
                endPowerPoint();
                return 0;
            }
            const std::string bitmap = bitmapFolder + std::to_string(j - 1) + ".bmp";
            OwnedVariant slide;
            if (CallOn(*this, slideCollection.v, kGet, "Item", {MakeI4(j)}, &slide.v) != 0) {
                endPowerPoint();
                return 0;
            }
            hr = CallOn(*this, slide.v, kMethod, "Export", {MakeBstr(bitmap), MakeBstr("bmp"), MakeI4(800), MakeI4(600)},
                        nullptr);
            VariantClear(&slide.v);
            if (hr != 0) {
                endPowerPoint();
                return 0;
            }
            const int k = AddThumbnail(bitmap, slides, images, "Slide");
            progress->SetPos(j);
            status->SetWindowText("Slide" + std::to_string(k + 1) + " recovered....");
            if (k > 0)
                slides->EnsureVisible(k - 1, false);
        }

        status->SetWindowText("Extracting slides done....");
        progress->SetPos(slideCount);
        VariantClear(&slideCollection.v);
        const HRESULT closeStatus = CallOn(*this, presentation.v, kMethod, "Close", {}, nullptr);
        VariantClear(&presentation.v);
        VariantClear(&presentations.v);
        const HRESULT quitStatus = endPowerPoint();
        return closeStatus == 0 && quitStatus == 0 ? 1 : 0;
    } catch (const std::exception&) {
        PopObjectsTo(*this, stackHeight);
        for (int i = 0; i < 5; ++i)
            VariantClear(&m_varArgs[i]);
        VariantClear(&m_varResult);
        try {
            endPowerPoint();
        } catch (const std::exception&) {
            VariantClear(&m_varApplication);
        }
        return 0;
    }
}
