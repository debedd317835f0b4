// Test stand-ins for the user in front of the program: they record every message box, file
// dialog, folder browser and shell "open" the code under test asks for and answer each one.
// Each installs itself for its lifetime and puts the previous presenter back at the end.
#pragma once

#include "platform/message_box.h"
#include "platform/shell_dialogs.h"
#include "platform/shell_open.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class MessageBoxAnswerer {
public:
    MessageBoxAnswerer();
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Answers the next box that comes; without a queued answer a question gets IDNO and a
    // notice IDOK.
    void Answer(int button, bool checked = false);
    // Runs on the thread that shows each box, before it is answered (for example to look at
    // the pages while the box is up).
    void OnBox(std::function<void(const MessageBoxRequest&)> hook);

    std::vector<MessageBoxRequest> Boxes() const;
    std::vector<std::string> Texts() const;
    void Clear();

private:
    MessageBoxReply Present(const MessageBoxRequest& request);

    mutable std::mutex m_mutex;
    std::deque<MessageBoxReply> m_answers;
    std::vector<MessageBoxRequest> m_boxes;
    std::function<void(const MessageBoxRequest&)> m_hook;
    MessageBoxPresenter m_previous;
};

class ShellDialogAnswerer {
public:
    ShellDialogAnswerer();
    ~ShellDialogAnswerer();
    ShellDialogAnswerer(const ShellDialogAnswerer&) = delete;
    ShellDialogAnswerer& operator=(const ShellDialogAnswerer&) = delete;

    // The files the next file dialog returns (none: cancelled, the default).
    void AnswerFiles(std::vector<std::string> files);
    // The folder the next folder browser returns (empty: cancelled, the default).
    void AnswerFolder(std::string folder);

    std::vector<FileDialogRequest> FileDialogs() const;
    std::vector<FolderBrowseRequest> FolderBrowsers() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::vector<std::string>> m_files;
    std::deque<std::string> m_folders;
    std::vector<FileDialogRequest> m_fileDialogs;
    std::vector<FolderBrowseRequest> m_folderBrowsers;
    FileDialogPresenter m_previousFiles;
    FolderBrowsePresenter m_previousFolders;
};

class ShellOpenRecorder {
public:
    ShellOpenRecorder();
    ~ShellOpenRecorder();
    ShellOpenRecorder(const ShellOpenRecorder&) = delete;
    ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

    std::vector<std::string> Opened() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
    ShellOpener m_previous;
};
