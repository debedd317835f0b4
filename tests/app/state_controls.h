// Controls for tests of page logic without its window: each keeps its state (shown, enabled,
// text, progress) and can run a hook when the logic touches it.
#pragma once

#include "platform/controls.h"

#include <functional>
#include <string>
#include <vector>

class StateControl : public Control {
public:
    explicit StateControl(bool visible = true) : visible(visible) {}
    void SetWindowText(const std::string& t) override { text = t; }
    std::string GetWindowText() override { return text; }
    void ShowWindow(bool show) override { visible = show; }
    void EnableWindow(bool enable) override { enabled = enable; }
    bool IsWindowVisible() override { return visible; }
    bool IsWindowEnabled() override { return enabled; }
    int GetCheck() override { return check; }
    void SetCheck(int state) override { check = state; }

    bool visible;
    bool enabled = true;
    std::string text;
    int check = 0;
};

class StateProgress : public ProgressBar {
public:
    void SetRange32(int lower, int upper) override { range = {lower, upper}; }
    void SetPos(int position) override
    {
        positions.push_back(position);
        if (onSetPos)
            onSetPos(position);
    }
    void ShowWindow(bool show) override { visible = show; }

    std::vector<int> range{0, 100};
    std::vector<int> positions;
    bool visible = false;
    std::function<void(int)> onSetPos;
};
