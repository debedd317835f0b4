// The Qt file dialog and folder browser behind the shell-dialog switches: Qt's own dialogs,
// "description|patterns" filters, the owner page, and answers given to a worker that waits for
// them.
#include "gui_fixture.h"

#include "platform/qt_dialog.h"
#include "platform/qt_shell_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Checks that the shell-dialog switches are served by Qt's own non-native QFileDialog, which gets
// a "description|patterns" filter turned into Qt name filters, the owner page as its parent, and a
// way to hand the chosen path back to a worker waiting in ShowOpenFileDialog or BrowseForFolder.
// The fixture saves the current presenters, installs the Qt ones and shows an owner page. Each
// test sets a WhenModalShows handler that inspects the dialog and answers it, then makes the call
// on a worker while the UI thread keeps processing events. Cancelling gives an empty result.
TEST(QtNameFilters, PipeSeparatedFiltersBecomeQtNameFilters)
{
    EXPECT_EQ(QtNameFilters(".PPTX Files (*.pptx)|*pptx||").toStdString(), ".PPTX Files (*.pptx) (*pptx)");
    // Patterns separated by ";" end up space-separated inside one pair of parentheses, each
    // description is joined to its patterns, and the pairs are joined with ";;". The trailing "||"
    // adds no empty filter.
    EXPECT_EQ(QtNameFilters("Decks|*.pptx;*.PPTX|All|*.*||").toStdString(), "Decks (*.pptx *.PPTX);;All (*.*)");
    EXPECT_EQ(QtNameFilters("").toStdString(), "");
}

// A page whose only control is a Close button, used as the owner of every dialog here.
const DialogTemplate kOwnerTemplate{902, 200, 100, false, {{2, ControlKind::PushButton, "Close", 5, 5, 55, 18}}};

class QtShellDialogs : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Installing empty presenters returns the ones in force, which TearDown puts back so other
        // tests keep their own.
        m_previousFiles = SetFileDialogPresenter({});
        m_previousFolders = SetFolderBrowsePresenter({});
        InstallQtShellDialogPresenters();
        m_owner = std::make_unique<QtDialog>(kOwnerTemplate, nullptr);
        m_owner->Create();
        // Created and shown so that GetSafeHwnd gives a live handle, and the dialog's parent can
        // be compared with GetWindow.
        m_owner->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        SetFileDialogPresenter(m_previousFiles);
        SetFolderBrowsePresenter(m_previousFolders);
        m_owner.reset();
        GuiTest::TearDown();
    }
    // Runs the call on a worker and keeps the UI thread's events going until it returns.
    template <typename Call>
    void OnWorker(Call call)
    {
        // The dialog runs modally on the UI thread. If that thread blocked in join right away, the
        // handler would never run and the worker would never return. done is atomic because the
        // worker writes it while this loop reads it.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
    }

    FileDialogPresenter m_previousFiles;
    FolderBrowsePresenter m_previousFolders;
    std::unique_ptr<QtDialog> m_owner;
};

TEST_F(QtShellDialogs, FileDialogIsQtsOwnWithTheFilterAndOwnerAndGivesTheChosenFile)
{
    TempDir folder;
    std::ofstream((folder / "a.pptx").string()) << "x";
    QString filter;
    QString shownFilter;
    QString patterns;
    QWidget* parent = nullptr;
    bool native = true;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        filter = dialog->nameFilters().join(QStringLiteral(";;"));
        // The model holds the patterns actually applied, which may differ from the filter text
        // shown in the combo box.
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        patterns = model->nameFilters().join(QLatin1Char(' '));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        shownFilter = types->currentText();
        parent = dialog->parentWidget();
        // Any dialog not flagged DontUseNativeDialog counts as native, and the test expects it not
        // to be.
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        // The directory is set first so that the bare file name given to selectFile resolves
        // inside the temporary folder.
        dialog->setDirectory(QString::fromStdString(folder.path().string()));
        dialog->selectFile(QStringLiteral("a.pptx"));
        static_cast<QDialog*>(dialog)->accept();
    });
    std::vector<std::string> chosen;
    OnWorker([&] {
        FileDialogRequest request;
        request.owner = m_owner->GetSafeHwnd();
        request.filter = ".PPTX Files (*.pptx)|*pptx||";
        chosen = ShowOpenFileDialog(request);
    });
    EXPECT_EQ(chosen, std::vector<std::string>{(folder / "a.pptx").string()});
    EXPECT_EQ(filter.toStdString(), ".PPTX Files (*.pptx) (*pptx)");
    // The user sees the description alone, not "(*.pptx) (*pptx)"; the pattern in force is
    // the one without a dot.
    EXPECT_EQ(shownFilter.toStdString(), ".PPTX Files (*.pptx)");
    EXPECT_EQ(patterns.toStdString(), "*pptx");
    EXPECT_EQ(parent, m_owner->GetWindow());
    EXPECT_FALSE(native);

    // A default request, with no owner and no filter, that is rejected gives no files at all.
    WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    OnWorker([&] { chosen = ShowOpenFileDialog(FileDialogRequest{}); });
    EXPECT_TRUE(chosen.empty());
}

TEST_F(QtShellDialogs, FolderBrowserGivesTheChosenFolderOrNothing)
{
    TempDir folder;
    std::filesystem::create_directory(folder / "out");
    QString title;
    WhenModalShows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->setDirectory(QString::fromStdString(folder.path().string()));
        // Selecting by full path picks the subfolder itself rather than the folder that holds it.
        dialog->selectFile(QString::fromStdString((folder / "out").string()));
        static_cast<QDialog*>(dialog)->accept();
    });
    std::string chosen;
    OnWorker([&] {
        FolderBrowseRequest request;
        request.owner = m_owner->GetSafeHwnd();
        request.title = "Select location to select file(s).";
        chosen = BrowseForFolder(request);
    });
    EXPECT_EQ(chosen, (folder / "out").string());
    EXPECT_EQ(title, "Select location to select file(s).");

    // Rejecting the browser gives an empty string, not the folder the dialog was last in.
    WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    OnWorker([&] { chosen = BrowseForFolder(FolderBrowseRequest{}); });
    EXPECT_EQ(chosen, "");
}

}  // namespace
