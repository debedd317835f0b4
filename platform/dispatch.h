// Late-bound automation objects: a reference-counted IDispatch with name lookup and Invoke,
// and a registry of in-process classes created by ProgID (CLSIDFromProgID, CoCreateInstance).
#pragma once

#include "platform/variant.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using DISPID = std::int32_t;
using LCID = std::uint32_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 4;

// Interface identifiers: only the ones this program asks for.
struct IID {
    std::uint32_t value;
    friend bool operator==(const IID&, const IID&) = default;
};
using REFIID = const IID&;
inline constexpr IID IID_NULL{0};
inline constexpr IID IID_IUnknown{1};
inline constexpr IID IID_IDispatch{2};

// A registered class; 0 names none.
struct CLSID {
    std::uint32_t value = 0;
};

// The arguments of one Invoke: rgvarg holds them last parameter first; named arguments (for a
// property put, the one value with DISPID_PROPERTYPUT) come first in rgvarg.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    unsigned cArgs = 0;
    unsigned cNamedArgs = 0;
};

struct EXCEPINFO {
    std::string source;
    std::string description;
    SCODE scode = 0;
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetIDsOfNames(REFIID iid, const std::string* names, unsigned count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, unsigned* argError) = 0;
};

// Base of our automation objects: a thread-safe reference count that starts at 1 (the
// creator's reference) and deletes the object at 0, QueryInterface for IUnknown and IDispatch,
// and name lookup in a fixed table of member names (ids are positions + 1; case-insensitive).
class DispatchObject : public IDispatch {
public:
    explicit DispatchObject(std::vector<std::string> memberNames);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetIDsOfNames(REFIID iid, const std::string* names, unsigned count, LCID locale,
                          DISPID* ids) override;

protected:
    ~DispatchObject() override = default;
    const std::string& MemberName(DISPID member) const;  // empty for an unknown id

private:
    std::atomic<ULONG> m_refs{1};
    std::vector<std::string> m_memberNames;
};

// Reads the arguments of one Invoke in parameter order, for objects that serve calls.
class DispArgs {
public:
    explicit DispArgs(const DISPPARAMS* params);
    // Positional parameters, not counting the named put value.
    unsigned Count() const { return m_positional; }
    // Parameter i (0 = first) or null when not passed; a VT_ERROR DISP_E_PARAMNOTFOUND value
    // counts as not passed.
    const VARIANT* Get(unsigned i) const;
    // The value of a property put, or null when there is none.
    const VARIANT* PutValue() const { return m_putValue; }

private:
    const DISPPARAMS* m_params;
    unsigned m_positional = 0;
    const VARIANT* m_putValue = nullptr;
};

// True for the VT_ERROR value that stands for a left-out optional parameter.
bool IsMissing(const VARIANT& value);

// The registry of in-process classes. A factory returns a new object holding one reference,
// or null when it cannot make one. Registering a ProgID again replaces its class; ProgIDs are
// matched case-insensitively. Register and revoke are also how tests put classes in and out.
using ClassFactory = std::function<IDispatch*()>;
void CoRegisterClass(const std::string& progId, ClassFactory factory);
bool CoRevokeClass(const std::string& progId);
// The factory registered under progId (empty when none), so a test can put it back later.
ClassFactory CoGetClassFactory(const std::string& progId);

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The apartment calls keep a per-thread count only: objects here are plain in-process ones.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
