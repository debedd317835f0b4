// The control stand-ins that the core and the workers drive: a progress bar, a text control
// and a general page control. Implementations hand every call to the UI thread and wait, as
// SendMessage does, so any of them may be called from any thread.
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

// A page control reached by its control id: a button, a static text, an edit field, a check
// box or a radio button. Calls that make no sense for a kind of control (a check state of a
// static text) do nothing and give 0.
class Control : public TextControl {
public:
    virtual std::string GetWindowText() = 0;
    virtual void ShowWindow(bool show) = 0;       // SW_SHOW / SW_HIDE
    virtual void EnableWindow(bool enable) = 0;
    virtual bool IsWindowVisible() = 0;           // shown itself (its page may be hidden)
    virtual bool IsWindowEnabled() = 0;
    virtual int GetCheck() = 0;                   // BST_UNCHECKED 0, BST_CHECKED 1
    virtual void SetCheck(int state) = 0;
};
