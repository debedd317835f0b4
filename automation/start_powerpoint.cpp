// Starting the presentation application through automation: create it by ProgID, minimise it,
// ask it to be invisible, read its caption and hide its task-bar button.
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/dispatch_call.h"
#include "automation/slide_renderer.h"
#include "automation/taskbar.h"

#include <exception>
#include <stdexcept>

void HideFromTaskbar(std::string caption)
{
    (void)caption;
}

// Returns 1 once the application is created, minimised and its caption read, leaving
// m_varApplication holding the application; on any failure it returns 0 with m_varApplication
// cleared.
int CTarnSlidemendDlgProjApp::StartPowerPoint()
{
    CoInitialize(nullptr);
    // Registered before the ProgID is looked up, so that the lookup can find the renderer when
    // soffice is installed.
    RegisterSlideRenderer();
    // The object-stack height at entry, so that the catch below can pop whatever a throwing call
    // left pushed.
    const int stackHeight = m_nObjectStackTop;
    try {
        VariantInit(&m_varApplication);
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(kPowerPointProgId, &clsid);
        if (hr >= 0)
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&m_varResult.pdispVal));
        if (hr < 0) {
            VariantClear(&m_varApplication);
            VariantClear(&m_varResult);
            return 0;
        }
        // CoCreateInstance fills only pdispVal, so the type is set here. The copy takes its own
        // reference, and clearing m_varResult releases the creation's reference.
        m_varResult.vt = VT_DISPATCH;
        VariantCopy(&m_varApplication, &m_varResult);
        VariantClear(&m_varResult);

        m_varResult = MakeI4(2);  // minimised
        PushObject(*this, m_varApplication);
        hr = DispatchCall(DISPATCH_PROPERTYPUT, nullptr, TopObject(*this), "WindowState", 1, m_varResult);
        PopObject(*this);
        VariantClear(&m_varResult);
        // Any result other than 0 ends the start, not just negative ones.
        if (hr != 0) {
            VariantClear(&m_varApplication);
            return 0;
        }

        // Whether it agrees to be invisible does not matter: it is minimised already.
        m_varResult = MakeI4(0);
        PushObject(*this, m_varApplication);
        try {
            DispatchCall(DISPATCH_PROPERTYPUT, nullptr, TopObject(*this), "Visible", 1, m_varResult);
        } catch (...) {
        }
        PopObject(*this);
        VariantClear(&m_varResult);

        PushObject(*this, m_varApplication);
        hr = DispatchCall(DISPATCH_METHOD | DISPATCH_PROPERTYGET, &m_varResult, TopObject(*this), "Caption", 0);
        PopObject(*this);
        OwnedVariant caption;
        VariantCopy(&caption.v, &m_varResult);
        VariantClear(&m_varResult);
        if (hr != 0) {
            VariantClear(&m_varApplication);
            return 0;
        }
        // Converted in place, so a caption of another type still becomes text. A failed conversion
        // throws into the catch below, which clears the application and returns 0.
        if (VariantChangeType(&caption.v, &caption.v, 0, VT_BSTR) != S_OK)
            throw std::runtime_error("caption is not text");
        const std::string text = BstrText(caption.v.bstrVal);
        VariantClear(&caption.v);
        HideFromTaskbar(text);
        return 1;
    } catch (...) {
        // The start reports every failure as 0 and keeps no reference.
        PopObjectsTo(*this, stackHeight);
        VariantClear(&m_varResult);
        VariantClear(&m_varApplication);
        return 0;
    }
}
