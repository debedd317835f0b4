// The presentation renderer that stands in for PowerPoint: an in-process automation class
// with the members the automation client calls, built on headless LibreOffice and poppler.
#pragma once

#include "platform/dispatch.h"

#include <atomic>
#include <chrono>
#include <string>

inline constexpr char kPowerPointProgId[] = "Powerpoint.Application";

struct SlideRendererOptions {
    std::string sofficePath;   // LibreOffice's soffice
    std::string workRoot;      // where the renderer makes its private folder; ends in "/"
    // What every conversion may take; each deck adds time for its slides and its size.
    std::chrono::milliseconds timeLimit{std::chrono::minutes(5)};
    std::string profileSeed;   // optional: a LibreOffice profile that new profiles copy
    // Optional: the running flag that Stop clears; a conversion ends at once when it reads 0.
    const std::atomic<int>* running = nullptr;
};

// Registers the renderer under "Powerpoint.Application", once per process and only when
// LibreOffice's soffice is installed; its private folder goes under the user's temp folder,
// where a copy of a set-up profile is also kept for later starts, and the application's
// running flag ends its conversions.
void RegisterSlideRenderer();
// The same registration with the soffice at this path, at every call.
void RegisterSlideRendererWith(const std::string& soffice);

// A new renderer application object holding one reference (null when it cannot work).
IDispatch* CreateSlideRenderer(const SlideRendererOptions& options);
