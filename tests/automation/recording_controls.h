// Test doubles of the page's controls that record every call, in order.
#pragma once

#include "platform/controls.h"
#include "platform/list_view.h"

#include <string>
#include <vector>

// Logs each call to calls and keeps inserted items in items, in list order, so a test can check
// both the sequence of calls and the resulting list.
class RecordingListView : public ListView {
public:
    struct Item {
        std::string text;
        int image;
    };
    void SetImageList(ImageList* images) override;
    int GetItemCount() override;
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    bool EnsureVisible(int index, bool partialOK) override;
    double DevicePixelRatio() override { return devicePixelRatio; }

    // Returned as is by DevicePixelRatio; a test sets it to choose the ratio that the code under
    // test sees.
    double devicePixelRatio = 1.0;
    std::vector<Item> items;
    std::vector<std::string> calls;  // "SetImageList", "InsertItem(0,Slide1,0)", "EnsureVisible(0,0)"
    // Not owned; null until SetImageList is first called.
    ImageList* imageList = nullptr;
};

class RecordingProgress : public ProgressBar {
public:
    void SetRange32(int lower, int upper) override;
    void SetPos(int position) override;
    void ShowWindow(bool show) override;
    std::vector<std::string> calls;  // "range 0-3", "pos 1", "show 1"
};

// Keeps every text that was set, in order, so the last entry is the latest text.
class RecordingText : public TextControl {
public:
    void SetWindowText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};
