// A fixture for page tests on the offscreen platform: the test main's QApplication, a private
// temporary folder (so the work folder is the test's own), answerers for every box and dialog,
// and a check in TearDown that the test left no window behind.
#pragma once

#include "tests/support/answerers.h"
#include "tests/support/temp_dir.h"

#include <QString>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

class QtDialog;
class QWidget;

class GuiTest : public ::testing::Test {
public:
    // Runs posted events, deferred deletions included.
    static void ProcessEvents();
    // Clicks the real control of a page with the mouse.
    static void Click(QtDialog& page, int id);
    // Handles the UI thread's events in rounds with pauses between them until done() holds or
    // the limit has passed; true when it holds. The pauses let a worker post its next call
    // before a posted event's handler (the deletion of a page, say) runs.
    static bool AwaitBetweenPauses(const std::function<bool()>& done, std::chrono::seconds limit);
    // Runs the work once the next event loop (a modal run, a box) has started.
    static void Later(std::function<void()> work);
    // Runs the work on the next modal window (box, dialog, About) once it is up.
    static void WhenModalShows(std::function<void(QWidget*)> work);
    // The top-level windows that exist, visible or not.
    static int TopLevelWindowCount();
    // The work folder of the application object, and a file put into it.
    static std::string MakeWorkFolderWithAFile();

protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TempDir> m_tmp;
    MessageBoxAnswerer m_boxes;
    ShellDialogAnswerer m_dialogs;
    ShellOpenRecorder m_opened;

private:
    std::optional<ScopedTmpdir> m_tmpdir;
};
