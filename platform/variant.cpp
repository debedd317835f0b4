// Automation values: string allocation, clearing, copying and the conversions to text and
// integer that the automation client needs.
#include "platform/variant.h"

#include "platform/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The length word sits just before the characters, as a BSTR's does.
std::uint32_t* LengthWord(BSTR text)
{
    // The pointer steps back one 32-bit word, from the characters to the start of the block that
    // malloc gave.
    return reinterpret_cast<std::uint32_t*>(text) - 1;
}

}  // namespace

BSTR SysAllocString(std::string_view text)
{
    // The block holds the length word, the bytes and a NUL. For example, "abc" takes 4 + 3 + 1 = 8
    // bytes, and the pointer returned is 4 bytes into it.
    auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + text.size() + 1));
    if (!block)
        throw std::bad_alloc();
    block[0] = static_cast<std::uint32_t>(text.size());
    char* chars = reinterpret_cast<char*>(block + 1);
    if (!text.empty())
        std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return chars;
}

void SysFreeString(BSTR text)
{
    // The block's start is freed, so only pointers made by SysAllocString may be passed.
    if (text)
        std::free(LengthWord(text));
}

std::uint32_t SysStringLen(BSTR text)
{
    return text ? *LengthWord(text) : 0;
}

std::string BstrText(BSTR text)
{
    // The stored length is used rather than the NUL, so "a\0b" keeps all 3 characters.
    return text ? std::string(text, SysStringLen(text)) : std::string();
}

void VariantInit(VARIANT* value)
{
    value->vt = VT_EMPTY;
    value->pdispVal = nullptr;
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    // Only a string or an object holds anything; VT_EMPTY, VT_I4 and VT_ERROR need no release.
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if (value->vt == VT_DISPATCH && value->pdispVal)
        value->pdispVal->Release();
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    // The copy is finished before dest is cleared, so if SysAllocString throws, dest keeps its old
    // value.
    VARIANT copy = *source;
    if (copy.vt == VT_BSTR)
        copy.bstrVal = source->bstrVal ? SysAllocString(BstrText(source->bstrVal)) : nullptr;
    else if (copy.vt == VT_DISPATCH && copy.pdispVal)
        copy.pdispVal->AddRef();
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, std::uint16_t, VARTYPE type)
{
    if (!dest || !source)
        return E_INVALIDARG;
    // Each failing branch returns before dest is touched, so on DISP_E_TYPEMISMATCH dest is left
    // as it was.
    VARIANT converted;
    switch (type) {
    case VT_BSTR:
        // Even a string-to-string change duplicates the string, so dest owns its own copy, apart
        // from source's.
        if (source->vt == VT_BSTR)
            converted = MakeBstr(BstrText(source->bstrVal));
        else if (source->vt == VT_EMPTY)
            converted = MakeBstr("");
        else if (source->vt == VT_I4)
            converted = MakeBstr(std::to_string(source->lVal));
        else
            return DISP_E_TYPEMISMATCH;
        break;
    case VT_I4:
        if (source->vt == VT_I4)
            converted = *source;
        else if (source->vt == VT_EMPTY)
            converted = MakeI4(0);
        else if (source->vt == VT_BSTR) {
            const std::string text = BstrText(source->bstrVal);
            char* end = nullptr;
            // Base 10, and strtoll skips leading spaces: " 7" gives 7. "42x" stops at 'x' and
            // fails, as do "" and "3000000000", which is above INT32_MAX.
            const long long number = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX)
                return DISP_E_TYPEMISMATCH;
            converted = MakeI4(static_cast<std::int32_t>(number));
        } else
            return DISP_E_TYPEMISMATCH;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    VariantClear(dest);
    *dest = converted;
    return S_OK;
}

VARIANT MakeI4(std::int32_t value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT MakeBstr(std::string_view text)
{
    VARIANT v;
    v.vt = VT_BSTR;
    // The VARIANT owns this string. A copy by value shares the pointer, so only one of those
    // copies may be cleared.
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT MakeMissing()
{
    VARIANT v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}
