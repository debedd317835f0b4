// A fixture for page tests on the offscreen platform: the test main's QApplication, a private
// temporary folder (so the work folder is the test's own), answerers for every box and dialog,
// and a check in TearDown that the test left no window behind.
#pragma once

#include "tests/support/answerers.h"
#include "tests/support/temp_dir.h"

#include <QString>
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
    // On a worker: the UI thread runs `going` (pages deleted, as when the program ends) as the
    // handler of a posted event while a call of this worker on the UI thread, posted just
    // before that handler began, waits to be taken, as a control's call waits. Returns once
    // the call has been taken; the worker's later calls come while the pages are going.
    static void GoWhileACallWaits(std::function<void()> going);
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
