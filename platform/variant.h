// Automation values: VARIANT with the five types the automation client passes, BSTR strings,
// and the status codes (HRESULT) that automation calls return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using ULONG = std::uint32_t;
// A length-prefixed, NUL-terminated UTF-8 string made by SysAllocString.
using BSTR = char*;
struct IDispatch;

constexpr HRESULT MakeStatus(std::uint32_t code) { return static_cast<HRESULT>(code); }
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = MakeStatus(0x8000FFFFu);
inline constexpr HRESULT E_NOINTERFACE = MakeStatus(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeStatus(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeStatus(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeStatus(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeStatus(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeStatus(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeStatus(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeStatus(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeStatus(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeStatus(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeStatus(0x80020007u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeStatus(0x80020009u);
inline constexpr HRESULT DISP_E_BADINDEX = MakeStatus(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeStatus(0x8002000Eu);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeStatus(0x80010108u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeStatus(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeStatus(0x80040110u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeStatus(0x800401F3u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
};

// Plain data: copying a VARIANT copies its bits and adds no reference (VariantCopy does).
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int32_t lVal;
        SCODE scode;
        BSTR bstrVal;
        IDispatch* pdispVal = nullptr;
    };
};

BSTR SysAllocString(std::string_view text);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);
// The text of a BSTR; empty for a null one.
std::string BstrText(BSTR text);

// Marks the value empty and zeroes it without releasing anything it held.
void VariantInit(VARIANT* value);
// Releases what the value holds (frees its string, drops its object reference), then empties it.
HRESULT VariantClear(VARIANT* value);
// Clears dest, then copies source into it: a string is duplicated, an object gets a reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Converts source into dest (which is cleared first). Only conversions to VT_BSTR and VT_I4 are
// known; a VT_DISPATCH value has no default member here and gives DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, std::uint16_t flags, VARTYPE type);

// Small makers for the values callers put into argument slots.
VARIANT MakeI4(std::int32_t value);
VARIANT MakeBstr(std::string_view text);  // owns a new BSTR: clear it after use
VARIANT MakeMissing();                    // VT_ERROR holding DISP_E_PARAMNOTFOUND
