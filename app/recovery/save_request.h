// What the save page hands to Save: the options the user chose and the save page's own
// controls. The page that created the save page (single file or multiple files) does the saving.
#pragma once

#include "platform/controls.h"
#include "platform/window.h"

#include <string>

struct SaveRequest {
    bool saveInOriginalFolder = false;  // "Save output files in original files folder"
    std::string destinationFolder;      // the edit box's text, as typed
    bool saveImages = false;            // "Save Extracted Images"

    HWND page = nullptr;                // owner of notices; receives the scanner's progress
    Control* save = nullptr;            // 1034
    Control* stop = nullptr;            // 1009, hidden until a long save shows it
    Control* back = nullptr;            // 1010
    Control* home = nullptr;            // 1031
    Control* close = nullptr;           // 2
    Control* closeImage = nullptr;      // 1007
    Control* browse = nullptr;          // 1011
    ProgressBar* scanProgress = nullptr;   // 1014, moved by the scanner's messages
    ProgressBar* filesProgress = nullptr;  // 1027
    Control* statusText = nullptr;      // 1032
    Control* firstText = nullptr;       // 1015
    Control* secondText = nullptr;      // 1013
};

// Implemented by the page that leads to the save page; the save page calls it from its Save
// button on the UI thread. A provider that needs long work starts its own worker and returns.
class SaveProvider {
public:
    virtual ~SaveProvider() = default;
    virtual void SaveRecovered(const SaveRequest& request) = 0;
};
