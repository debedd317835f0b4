// The late-bound call helper, the object-stack rules and the message pump.
#include "automation/dispatch_call.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"

#include <QCoreApplication>
#include <exception>
#include <stdexcept>
#include <vector>

HRESULT DispatchCallArgs(int flags, VARIANT* result, IDispatch* object, const std::string& name, int count,
                         const VARIANT* argsLastFirst)
{
    if (!object)
        return 1;
    try {
        DISPID member = DISPID_UNKNOWN;
        const HRESULT lookup = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &member);
        if (lookup < 0)
            return lookup;
        if (count < 0)
            return DISP_E_BADPARAMCOUNT;
        // Bit copies: the caller keeps ownership of strings and references.
        std::vector<VARIANT> args(argsLastFirst, argsLastFirst + count);
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params;
        params.rgvarg = args.empty() ? nullptr : args.data();
        params.cArgs = static_cast<unsigned>(count);
        if (flags & DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        return object->Invoke(member, IID_NULL, LOCALE_SYSTEM_DEFAULT, static_cast<WORD>(flags), &params, result,
                              nullptr, nullptr);
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

void PumpMessages()
{
    // Only a thread with an event loop has a queue; processEvents returns at once elsewhere.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PushObject(CTarnSlidemendDlgProjApp& app, const VARIANT& object)
{
    if (app.m_nObjectStackTop >= 63)
        throw std::length_error("automation object stack is full");
    ++app.m_nObjectStackTop;
    VariantCopy(&app.m_varObjectStack[app.m_nObjectStackTop], &object);
}

void PopObject(CTarnSlidemendDlgProjApp& app)
{
    if (app.m_nObjectStackTop <= 0)
        return;
    VARIANT* taken = &app.m_varObjectStack[app.m_nObjectStackTop];
    --app.m_nObjectStackTop;
    VariantClear(taken);
}

IDispatch* TopObject(const CTarnSlidemendDlgProjApp& app)
{
    const VARIANT& top = app.m_varObjectStack[app.m_nObjectStackTop];
    // Only an object value is a pointer; anything else stands for no object.
    return top.vt == VT_DISPATCH ? top.pdispVal : nullptr;
}

void PopObjectsTo(CTarnSlidemendDlgProjApp& app, int height)
{
    while (app.m_nObjectStackTop > height && app.m_nObjectStackTop > 0)
        PopObject(app);
}
