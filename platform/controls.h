// The control stand-ins that the core drives: a progress bar and a text control.
// Implementations hand every call to the UI thread and wait, as SendMessage does.
#pragma once

#include <string>

class ProgressBar {
public:
    virtual ~ProgressBar() = default;
    virtual void SetRange32(int lower, int upper) = 0;  // PBM_SETRANGE32
    virtual void SetPos(int position) = 0;              // PBM_SETPOS
    virtual void ShowWindow(bool show) = 0;
};

class TextControl {
public:
    virtual ~TextControl() = default;
    virtual void SetWindowText(const std::string& text) = 0;
};
