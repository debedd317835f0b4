// The late-bound call helper through which every automation call goes, the rules for the
// object stack of the application object, and the message pump of the automation thread.
#pragma once

#include "platform/dispatch.h"

#include <string>
#include <type_traits>

class CTarnSlidemendDlgProjApp;

// Calls member `name` of object. argsLastFirst holds count values, the member's last parameter
// first. Returns 1 for a null object, the lookup's status when the name is unknown (Invoke is
// then not called), otherwise Invoke's status.
HRESULT DispatchCallArgs(int flags, VARIANT* result, IDispatch* object, const std::string& name, int count,
                         const VARIANT* argsLastFirst);

// The same with the arguments passed by value, last parameter first: DispatchCall(1, nullptr,
// object, "Open", 4, withWindow, untitled, readOnly, fileName).
template <typename... Args>
HRESULT DispatchCall(int flags, VARIANT* result, IDispatch* object, const std::string& name, int count,
                     Args... args)
{
    static_assert((std::is_same_v<Args, VARIANT> && ...), "automation arguments are VARIANTs");
    if (count != static_cast<int>(sizeof...(Args)))
        return DISP_E_BADPARAMCOUNT;
    if constexpr (sizeof...(Args) == 0) {
        return DispatchCallArgs(flags, result, object, name, 0, nullptr);
    } else {
        const VARIANT values[] = {args...};
        return DispatchCallArgs(flags, result, object, name, count, values);
    }
}

// Handles every message waiting in the calling thread's queue, then returns; never waits.
void PumpMessages();

// Object stack rules. Push: move the top up and copy the object into it (adding a reference);
// a push past element 63 throws std::length_error instead of writing past the array.
void PushObject(CTarnSlidemendDlgProjApp& app, const VARIANT& object);
// Pop: take the top element, move the top down, then clear the element (dropping its reference).
void PopObject(CTarnSlidemendDlgProjApp& app);
// The object in the top element; null when the element holds no object.
IDispatch* TopObject(const CTarnSlidemendDlgProjApp& app);
// Pops until the top is back at `height` (the unwinding of an interrupted caller).
void PopObjectsTo(CTarnSlidemendDlgProjApp& app, int height);

// A VARIANT that a caller owns: cleared when it goes out of scope.
struct OwnedVariant {
    VARIANT v;
    OwnedVariant() = default;
    ~OwnedVariant() { VariantClear(&v); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};
