// Recording controls for tests of the recovery run.
#include "tests/app/recovery/recording_page.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "package/workspace.h"
#include "platform/file_system.h"

void RunLog::Add(const std::string& entry)
{
    // The recovery run adds entries from its worker thread while the test thread may read them, so
    // every access takes the mutex; entries keep the order in which the calls took the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<std::string> RunLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so a caller can walk it while the run goes on adding.
    return m_entries;
}

std::vector<std::string> RunLog::With(const std::string& prefix) const
{
    std::vector<std::string> texts;
    // Walks one snapshot taken by Entries; rfind(prefix, 0) == 0 is a starts-with test. For
    // example, with prefix "status=" the entry "status=Image1 recovered...." gives "Image1
    // recovered....".
    for (const std::string& entry : Entries())
        if (entry.rfind(prefix, 0) == 0)
            texts.push_back(entry.substr(prefix.size()));
    return texts;
}

std::string RunLog::State()
{
    // Looks for the work folder under the system temporary path, which the fixture points at a
    // private folder; the running flag is printed as its number.
    const bool present = PathExists(GetTempPath() + kWorkFolderName);
    return std::string(" [work folder ") + (present ? "present" : "gone") + ", running " +
           std::to_string(AfxGetApp()->m_bRunning.load()) + "]";
}

void LoggedControl::SetWindowText(const std::string& text)
{
    m_text = text;
    // Only a control made with withState (the summary) adds the state, so the log shows whether
    // the work folder existed when the summary text was set.
    m_log.Add(m_name + "=" + text + (m_withState ? RunLog::State() : ""));
}

void LoggedControl::ShowWindow(bool show)
{
    m_visible = show;
    m_log.Add(m_name + (show ? " shown" : " hidden"));
}

void LoggedControl::EnableWindow(bool enable)
{
    m_enabled = enable;
    m_log.Add(m_name + (enable ? " enabled" : " disabled"));
}

void LoggedProgress::SetRange32(int lower, int upper)
{
    m_log.Add("progress range " + std::to_string(lower) + "-" + std::to_string(upper));
}

void LoggedProgress::SetPos(int position)
{
    m_log.Add("progress pos " + std::to_string(position));
}

void LoggedProgress::ShowWindow(bool show)
{
    m_log.Add(show ? "progress shown" : "progress hidden");
}

int LoggedList::GetItemCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_items.size());
}

int LoggedList::InsertItem(int index, const std::string& text, int imageIndex)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // index must lie between 0 and the item count; the insert is done under the lock, and the
        // log entry is added after the lock is released.
        m_items.insert(m_items.begin() + index, text);
    }
    m_log.Add(m_name + " insert " + std::to_string(index) + " " + text + " image " + std::to_string(imageIndex));
    return index;
}

bool LoggedList::EnsureVisible(int index, bool partialOK)
{
    m_log.Add(m_name + " ensure visible " + std::to_string(index) + (partialOK ? " partial" : ""));
    return true;
}

std::vector<std::string> LoggedList::Items() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

RecordingPage::RecordingPage()
{
    // Installs a presenter that records every request and logs it with the state, answering with a
    // default reply and showing nothing; the presenter it replaces is kept in m_saved.
    m_saved = SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
        boxes.push_back(request);
        log.Add("message=" + request.text + RunLog::State());
        return MessageBoxReply{};
    });
}

RecordingPage::~RecordingPage()
{
    // Puts the earlier presenter back, so no box after this page's life is recorded into it.
    SetMessageBoxPresenter(m_saved);
}
