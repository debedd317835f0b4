// Automation values: the VARIANT stand-in.
#pragma once

#include <cstdint>
#include <string>

using HRESULT = std::int32_t;
struct IDispatch;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::int32_t lVal = 0;
    HRESULT scode = 0;
    std::string bstrVal;
    IDispatch* pdispVal = nullptr;
};
