// Page tests: a private TMPDIR per test and the check that no window was left behind.
#include "gui_fixture.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/qt_dialog.h"
#include "platform/qt_ui_thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <future>

void GuiTest::SetUp()
{
    m_tmp = std::make_unique<TempDir>();
    m_tmpdir.emplace(m_tmp->path());
    AfxGetApp()->m_bRunning.store(0);
}

void GuiTest::TearDown()
{
    ProcessEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        ADD_FAILURE() << "window left behind: " << widget->objectName().toStdString() << " "
                      << widget->metaObject()->className();
    AfxGetApp()->m_bRunning.store(0);
    m_tmpdir.reset();
    m_tmp.reset();
}

void GuiTest::ProcessEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void GuiTest::Click(QtDialog& page, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(page.GetDlgItem(id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void GuiTest::GoWhileACallWaits(std::function<void()> going)
{
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> call = taken->get_future();
    // Both are posted from within one handler on the UI thread, so that neither is taken
    // before both wait: the pages go first, with the call posted behind them.
    RunOnUiThread([&] {
        QCoreApplication* app = QCoreApplication::instance();
        QMetaObject::invokeMethod(app, std::move(going), Qt::QueuedConnection);
        QMetaObject::invokeMethod(app, [taken] { taken->set_value(); }, Qt::QueuedConnection);
    });
    EXPECT_EQ(call.wait_for(std::chrono::minutes(2)), std::future_status::ready)
        << "the pages' wait for their worker never took the call posted just before it began";
}

void GuiTest::Later(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

void GuiTest::WhenModalShows(std::function<void(QWidget*)> work)
{
    Later([work = std::move(work)]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget())
            work(modal);
        else
            WhenModalShows(std::move(work));
    });
}

int GuiTest::TopLevelWindowCount()
{
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

std::string GuiTest::MakeWorkFolderWithAFile()
{
    const std::string work = AfxGetApp()->GetWorkDir();
    std::filesystem::create_directories(work);
    std::ofstream(work + "left-over.bin") << "x";
    return work;
}

// fontconfig keeps a cache it never frees once Qt has drawn text, and D-Bus (reached on a real
// X server) its connection data; neither is ours to fix.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus-1\n";
}
