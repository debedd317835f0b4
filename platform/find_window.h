// The search for a top-level window by its window class: on X11 the class half of WM_CLASS.
#pragma once

#include <cstdint>
#include <string>

// The first top-level window of the display whose window class is windowClass, or 0 when there
// is none or no display can be opened. Windows behind a window manager's frame count as
// top-level, as the frame's client.
std::uint32_t FindTopLevelWindowByClass(const std::string& windowClass);
