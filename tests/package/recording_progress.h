// A progress bar for tests that records every call it gets, in order.
#pragma once

#include "platform/controls.h"

#include <functional>
#include <string>
#include <vector>

class RecordingProgress : public ProgressBar {
public:
    void SetRange32(int lower, int upper) override
    {
        calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
    }
    void SetPos(int position) override
    {
        calls.push_back("pos " + std::to_string(position));
        if (onSetPos)
            onSetPos(position);
    }
    void ShowWindow(bool show) override { calls.push_back(show ? "show" : "hide"); }

    std::vector<std::string> calls;
    std::function<void(int)> onSetPos;  // lets a test act at a given position (a stop)
};
