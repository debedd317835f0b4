// The page of the headless driver: controls that print the run's statuses on stdout and keep
// its lists in memory, so the driver drives the same recovery run as the wizard.
#pragma once

#include "app/recovery/recovery_run.h"
#include "platform/controls.h"
#include "platform/list_view.h"
#include "platform/qt_image_list.h"

#include <string>
#include <vector>

// A control that does nothing but keep its state; with printing on, each text set is a line.
class PrintedControl : public Control {
public:
    explicit PrintedControl(bool print = false) : m_print(print) {}
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() override { return m_text; }
    void ShowWindow(bool show) override { m_visible = show; }
    void EnableWindow(bool enable) override { m_enabled = enable; }
    bool IsWindowVisible() override { return m_visible; }
    bool IsWindowEnabled() override { return m_enabled; }
    int GetCheck() override { return 0; }
    void SetCheck(int) override {}

private:
    bool m_print;
    std::string m_text;
    bool m_visible = false;
    bool m_enabled = true;
};

class SilentProgress : public ProgressBar {
public:
    void SetRange32(int, int) override {}
    void SetPos(int) override {}
    void ShowWindow(bool) override {}
};

class MemoryListView : public ListView {
public:
    struct Item {
        std::string text;
        int image;
    };

    void SetImageList(ImageList*) override {}
    int GetItemCount() override { return static_cast<int>(m_items.size()); }
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    bool EnsureVisible(int, bool) override { return true; }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

struct PrintedPage {
    PrintedControl status{true};
    PrintedControl summary, stop, next, back, home, close, closeImage;
    SilentProgress progress;
    MemoryListView images;
    QtImageList imageThumbnails;
    QtImageList slideThumbnails;

    // The run's view of this page, with slides as its slide list.
    RecoveryPage Page(ListView* slides) { return PageOfControls(*this, slides); }
};
