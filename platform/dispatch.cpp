// Reference counting, name lookup and argument reading for automation objects, and the
// registry of in-process classes by ProgID.
#include "platform/dispatch.h"

#include "platform/path_text.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// The id is the CLSID value that CLSIDFromProgID hands out and CoCreateInstance matches; each
// registration takes the next one from Registry::nextId.
struct ClassEntry {
    std::uint32_t id;
    ClassFactory factory;
};

// Every read or change of byProgId and nextId happens under the mutex; nextId starts at 1 so that
// no class gets the 0 that CLSID uses for none.
struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassEntry> byProgId;  // folded ProgID -> class
    std::uint32_t nextId = 1;
};

Registry& TheRegistry()
{
    // A function-local static is built on first use, with thread-safe initialisation, so
    // registering from any thread at any time finds it ready.
    static Registry registry;
    return registry;
}

// The number of CoInitialize calls on this thread not yet matched by CoUninitialize.
thread_local int t_apartmentUses = 0;

}  // namespace

DispatchObject::DispatchObject(std::vector<std::string> memberNames)
    : m_memberNames(std::move(memberNames))
{
}

HRESULT DispatchObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both interfaces give the same pointer, and the caller owns the reference added here.
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef()
{
    return ++m_refs;
}

ULONG DispatchObject::Release()
{
    // The decremented value is kept in a local because the object may already be deleted when the
    // count is returned.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID iid, const std::string* names, unsigned count, LCID,
                                      DISPID* ids)
{
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Only the member name is looked up; names of parameters are not known here.
    const std::string wanted = AsciiLower(names[0]);
    // Every name after the first is a parameter name, which always gets DISPID_UNKNOWN.
    for (unsigned i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (std::size_t i = 0; i < m_memberNames.size(); ++i) {
        if (AsciiLower(m_memberNames[i]) == wanted) {
            // Ids are table positions plus one: the third member name gets 3, so no member id is
            // ever 0 or negative.
            ids[0] = static_cast<DISPID>(i + 1);
            // With parameter names the member id is still filled in, but the call reports
            // DISP_E_UNKNOWNNAME for them.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

const std::string& DispatchObject::MemberName(DISPID member) const
{
    static const std::string none;
    // Ids 0 and below, DISPID_UNKNOWN included, and ids past the table end all give the empty
    // string.
    if (member < 1 || static_cast<std::size_t>(member) > m_memberNames.size())
        return none;
    return m_memberNames[static_cast<std::size_t>(member) - 1];
}

DispArgs::DispArgs(const DISPPARAMS* params)
    : m_params(params)
{
    if (!params)
        return;
    // Named ids pair with rgvarg by index; when several named arguments are DISPID_PROPERTYPUT,
    // the last one wins.
    for (unsigned i = 0; i < params->cNamedArgs && i < params->cArgs; ++i) {
        if (params->rgdispidNamedArgs && params->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT)
            m_putValue = &params->rgvarg[i];
    }
    // The min keeps the count from wrapping when cNamedArgs exceeds cArgs. With cArgs 3 and
    // cNamedArgs 1, two arguments are positional.
    m_positional = params->cArgs - std::min(params->cNamedArgs, params->cArgs);
}

const VARIANT* DispArgs::Get(unsigned i) const
{
    if (i >= m_positional)
        return nullptr;
    // Positional arguments follow the named ones and run last parameter first.
    const VARIANT* value = &m_params->rgvarg[m_params->cArgs - 1 - i];
    // With cArgs 3 and one named put value in rgvarg[0], Get(0) reads rgvarg[2] and Get(1) reads
    // rgvarg[1].
    return IsMissing(*value) ? nullptr : value;
}

bool IsMissing(const VARIANT& value)
{
    return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND;
}

void CoRegisterClass(const std::string& progId, ClassFactory factory)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Registering again gives the ProgID a fresh id, so a CLSID taken before no longer finds this
    // class.
    registry.byProgId[AsciiLower(progId)] = ClassEntry{registry.nextId++, std::move(factory)};
}

bool CoRevokeClass(const std::string& progId)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.byProgId.erase(AsciiLower(progId)) > 0;
}

ClassFactory CoGetClassFactory(const std::string& progId)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byProgId.find(AsciiLower(progId));
    // The factory is returned as a copy, so the caller can keep and call it after the lock is
    // released.
    return it == registry.byProgId.end() ? ClassFactory() : it->second.factory;
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byProgId.find(AsciiLower(progId));
    if (it == registry.byProgId.end()) {
        // On failure the CLSID is set to 0, which no registration ever receives.
        clsid->value = 0;
        return CO_E_CLASSSTRING;
    }
    clsid->value = it->second.id;
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    ClassFactory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // A linear search by id: the map is keyed by ProgID, not by CLSID.
        for (const auto& [name, entry] : registry.byProgId) {
            if (entry.id == clsid.value)
                factory = entry.factory;
        }
    }
    // The factory was copied out of the lock, so it runs without holding the non-recursive mutex
    // and may itself use the registry.
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    IDispatch* made = factory();
    if (!made)
        return E_FAIL;
    const HRESULT hr = made->QueryInterface(iid, object);
    // QueryInterface added its own reference; releasing the factory's reference leaves the caller
    // holding just that one, or none when QueryInterface failed.
    made->Release();
    return hr;
}

HRESULT CoInitialize(void*)
{
    // The first call on a thread gives S_OK and later calls give S_FALSE; each needs its own
    // CoUninitialize.
    return t_apartmentUses++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Surplus calls are ignored, so the count never drops below zero.
    if (t_apartmentUses > 0)
        --t_apartmentUses;
}
