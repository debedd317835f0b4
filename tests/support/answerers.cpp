// Recording and answering message boxes, shell dialogs and shell "open" in tests.
#include "answerers.h"

// The lambda captures this, so the presenter it installs is valid only while this object lives;
// the destructor puts the previous one back.
MessageBoxAnswerer::MessageBoxAnswerer()
    : m_previous(SetMessageBoxPresenter([this](const MessageBoxRequest& request) { return Present(request); }))
{
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    SetMessageBoxPresenter(m_previous);
}

// Answers queue up in the order given, and each box takes the oldest one.
void MessageBoxAnswerer::Answer(int button, bool checked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(MessageBoxReply{button, checked});
}

void MessageBoxAnswerer::OnBox(std::function<void(const MessageBoxRequest&)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

MessageBoxReply MessageBoxAnswerer::Present(const MessageBoxRequest& request)
{
    std::function<void(const MessageBoxRequest&)> hook;
    MessageBoxReply reply;
    // The default reply when no answer is queued: IDNO for a box whose style holds all the
    // MB_YESNO bits, IDOK otherwise.
    reply.button = (request.style & MB_YESNO) == MB_YESNO ? IDNO : IDOK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(request);
        hook = m_hook;
        if (!m_answers.empty()) {
            reply = m_answers.front();
            m_answers.pop_front();
        }
    }
    // The hook runs after the lock is released, so it may call Boxes, Answer or other locked
    // methods without deadlock.
    if (hook)
        hook(request);
    return reply;
}

// Boxes and Texts return copies taken under the lock, so they can be called while another thread
// shows boxes.
std::vector<MessageBoxRequest> MessageBoxAnswerer::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<std::string> MessageBoxAnswerer::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : m_boxes)
        texts.push_back(box.text);
    return texts;
}

// Clear drops recorded boxes and unused answers but leaves the hook in place.
void MessageBoxAnswerer::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.clear();
    m_answers.clear();
}

// Each presenter records the request, then takes the front of its queue; with none queued it
// returns an empty list or an empty folder.
ShellDialogAnswerer::ShellDialogAnswerer()
    : m_previousFiles(SetFileDialogPresenter([this](const FileDialogRequest& request) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_fileDialogs.push_back(request);
          std::vector<std::string> files;
          if (!m_files.empty()) {
              files = std::move(m_files.front());
              m_files.pop_front();
          }
          return files;
      })),
      m_previousFolders(SetFolderBrowsePresenter([this](const FolderBrowseRequest& request) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_folderBrowsers.push_back(request);
          std::string folder;
          if (!m_folders.empty()) {
              folder = std::move(m_folders.front());
              m_folders.pop_front();
          }
          return folder;
      }))
{
}

ShellDialogAnswerer::~ShellDialogAnswerer()
{
    SetFileDialogPresenter(m_previousFiles);
    SetFolderBrowsePresenter(m_previousFolders);
}

// One list per future file dialog, in order; an empty list makes that dialog return no files.
void ShellDialogAnswerer::AnswerFiles(std::vector<std::string> files)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back(std::move(files));
}

void ShellDialogAnswerer::AnswerFolder(std::string folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(std::move(folder));
}

std::vector<FileDialogRequest> ShellDialogAnswerer::FileDialogs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileDialogs;
}

std::vector<FolderBrowseRequest> ShellDialogAnswerer::FolderBrowsers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folderBrowsers;
}

// Every path passed to the shell opener is only recorded; nothing is opened.
ShellOpenRecorder::ShellOpenRecorder()
    : m_previous(SetShellOpener([this](const std::string& path) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_opened.push_back(path);
      }))
{
}

ShellOpenRecorder::~ShellOpenRecorder()
{
    SetShellOpener(m_previous);
}

std::vector<std::string> ShellOpenRecorder::Opened() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}
