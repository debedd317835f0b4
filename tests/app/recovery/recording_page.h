// A page of recording controls for tests of the recovery run: every call on a control, every
// message box and the work folder's state at the moments that matter go into one ordered log.
#pragma once

#include "app/recovery/recovery_run.h"
#include "platform/controls.h"
#include "platform/list_view.h"
#include "platform/message_box.h"
#include "platform/qt_image_list.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RunLog {
public:
    void Add(const std::string& entry);
    std::vector<std::string> Entries() const;
    // The texts of the entries that begin with prefix, prefix removed, in order.
    std::vector<std::string> With(const std::string& prefix) const;
    // " [work folder present|gone, running 0|1]": the state when a summary or message is shown.
    static std::string State();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class LoggedControl : public Control {
public:
    LoggedControl(std::string name, RunLog& log, bool withState = false)
        : m_name(std::move(name)), m_log(log), m_withState(withState)
    {
    }
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() override { return m_text; }
    void ShowWindow(bool show) override;
    void EnableWindow(bool enable) override;
    bool IsWindowVisible() override { return m_visible; }
    bool IsWindowEnabled() override { return m_enabled; }
    int GetCheck() override { return 0; }
    void SetCheck(int) override {}

private:
    std::string m_name;
    RunLog& m_log;
    bool m_withState;
    std::string m_text;
    bool m_visible = false;
    bool m_enabled = true;
};

class LoggedProgress : public ProgressBar {
public:
    explicit LoggedProgress(RunLog& log) : m_log(log) {}
    void SetRange32(int lower, int upper) override;
    void SetPos(int position) override;
    void ShowWindow(bool show) override;

private:
    RunLog& m_log;
};

class LoggedList : public ListView {
public:
    LoggedList(std::string name, RunLog& log) : m_name(std::move(name)), m_log(log) {}
    void SetImageList(ImageList*) override {}
    int GetItemCount() override;
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    bool EnsureVisible(int index, bool partialOK) override;
    std::vector<std::string> Items() const;

private:
    std::string m_name;
    RunLog& m_log;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_items;
};

// The slide-preview page's controls as the run sees them, all logging into one log, and a
// message-box answerer (installed for the page's life) that logs every box with the state.
struct RecordingPage {
    RecordingPage();
    ~RecordingPage();

    RecoveryPage Page() { return PageOfControls(*this, &slides); }

    RunLog log;
    LoggedControl status{"status", log}, summary{"summary", log, true}, stop{"stop", log}, next{"next", log},
        back{"back", log}, home{"home", log}, close{"close", log}, closeImage{"closeImage", log};
    LoggedProgress progress{log};
    LoggedList images{"images", log}, slides{"slides", log};
    QtImageList imageThumbnails, slideThumbnails;
    std::vector<MessageBoxRequest> boxes;

private:
    MessageBoxPresenter m_saved;
};
