// Small integer types and constants of the window-message protocol the program keeps.
// Only the names that our messages and return conventions use are defined here.
#pragma once

#include <cstdint>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;
