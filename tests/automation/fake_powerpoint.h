// A scripted automation object model with the presentation application's members, for tests
// of the automation client: it logs every call with its kind and arguments, fails where the
// script says, and writes real bitmaps on Export.
#pragma once

#include "platform/dispatch.h"

#include <QRgb>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct FakeScript {
    // "WindowState f4 put=2", "Open2007 f1 (/w/Rep_file.pptx, missing, missing, 0, -1)", ...
    std::vector<std::string> log;
    // Member name -> status to answer with instead of doing the work. Slide items fail by
    // "SlideItem<j>" and exports by "Export<j>".
    std::map<std::string, HRESULT> failures;
    bool hasOpen2007 = true;
    bool captionIsObject = false;       // a caption that cannot be made text
    bool visibleThrows = false;
    // Files that open, with the colour of each of their slides.
    std::map<std::string, std::vector<QRgb>> decks;
    // Files that Open and Open2007 refuse although they are in decks (insertion still works).
    std::set<std::string> refusedByOpen;
    // Called before slide j (from 1) is exported.
    std::function<void(int)> beforeExport;
    int liveObjects = 0;                // objects made and not yet destroyed
};

// A new application object holding one reference.
IDispatch* MakeFakePowerPoint(std::shared_ptr<FakeScript> script);
