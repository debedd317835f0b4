// The slide-preview page on real widgets with the real pipeline and LibreOffice: a whole run
// with its statuses, thumbnails, totals and messages, Stop in every stage through the real
// button, the ends without a preview, and the page's own handlers.
#include "gui_fixture.h"
#include "tests/support/program_look.h"

#include "app/wizard/tarn_file_preview_dlg.h"
#include "app/wizard/tarn_recovery_mode_dlg.h"
#include "app/wizard/tarn_save_files_dlg.h"
#include "app/wizard/tarn_slidemend_dlg_proj_dlg.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/slide_renderer.h"
#include "package/standard_repairs.h"
#include "package/workspace.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/qt_controls.h"
#include "platform/qt_ui_thread.h"
#include "scanner/zip.h"
#include "tests/e2e/deck_builder.h"
#include "tests/package/zip_reader.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr int kSlides = CTarnFilePreviewDlg::IDC_SLIDES_LIST;
constexpr int kImages = CTarnFilePreviewDlg::IDC_IMAGES_LIST;
constexpr int kHome = CTarnFilePreviewDlg::IDC_HOME_BUTTON;
constexpr int kNext = CTarnFilePreviewDlg::IDC_NEXT_BUTTON;
constexpr int kSummary = CTarnFilePreviewDlg::IDC_SUMMARY_TEXT;
constexpr int kProgress = CTarnFilePreviewDlg::IDC_PROGRESS;
constexpr int kStatus = CTarnFilePreviewDlg::IDC_STATUS_TEXT;
constexpr int kStop = CTarnFilePreviewDlg::IDC_STOP_BUTTON;

constexpr char kStopQuestion[] = "Do you want to stop the running process?";
constexpr char kCompletedMessage[] = "Recovery process completed for selected pptx file.";

constexpr int kSaveImages = CTarnSaveFilesDlg::IDC_SAVE_IMAGES;
constexpr int kSaveSameFolder = CTarnSaveFilesDlg::IDC_SAME_FOLDER;
constexpr int kSaveDestination = CTarnSaveFilesDlg::IDC_DESTINATION;
constexpr int kSave = CTarnSaveFilesDlg::IDC_SAVE;
constexpr int kMainPath = CTarnSlidemendDlgProjDlg::IDC_FILE_PATH;
constexpr int kMainNext = CTarnSlidemendDlgProjDlg::IDC_NEXT;
constexpr int kModeNext = CTarnRecoveryModeDlg::IDC_NEXT;

class FilePreviewPage : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The package pause is replaced by one that does nothing. The old one is kept so TearDown
        // can put it back.
        m_oldPause = SetPackagePause([](unsigned) {});
        RegisterSlideRenderer();
        // The factory is kept so TearDown can register it again after tests that revoke the class.
        // Tests that need slide pictures skip when it came back empty.
        m_renderer = CoGetClassFactory(kPowerPointProgId);
        // The tests below expect three slides and three images from this deck.
        zip_builder::WriteArchive(m_tmp->path() / "deck.pptx", deck_builder::MakeDeck({3, 2, 64, false}));
        deck = (m_tmp->path() / "deck.pptx").string();
        main = std::make_unique<CTarnSlidemendDlgProjDlg>();
        main->Create();
    }

    void TearDown() override
    {
        // The hook is cleared first, so a run that ends late cannot call a lambda that captures a
        // finished test's locals.
        SetRecoveryCheckpoint({});
        SetPackagePause(m_oldPause);
        if (m_renderer)
            CoRegisterClass(kPowerPointProgId, m_renderer);
        // The main page and its pages go before the base TearDown, which fails on any window still
        // standing.
        main.reset();
        GuiTest::TearDown();
    }

    // Reaches the page as the user does (the path typed on the main page, Next, Next; later
    // runs by Back and Next again) and waits for its run to end, handling the UI thread's
    // events meanwhile.
    CTarnFilePreviewDlg& OpenAndRun(const std::string& path, bool removedAfterChoice = false)
    {
        // The file is written so the main page accepts the path. It is removed after the choice
        // and before the run starts.
        if (removedAfterChoice)
            WriteFileBytes(path, "chosen, then removed");
        // For later runs the preview page already exists. Back is pressed on it, and the path is
        // then set directly on the application object instead of being typed.
        if (CTarnRecoveryModeDlg* mode = main->RecoveryModePage(); mode && mode->PreviewPage()) {
            Click(*mode->PreviewPage(), IDC_BACK_BUTTON);
            AfxGetApp()->m_strFilePath = path;
        } else {
            auto* edit = static_cast<QLineEdit*>(main->GetDlgItem(kMainPath));
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(path));
            Click(*main, kMainNext);
        }
        if (removedAfterChoice)
            fs::remove(path);
        CTarnRecoveryModeDlg* mode = main->RecoveryModePage();
        // It throws instead of using ASSERT, since the helper returns a reference; googletest
        // reports an exception thrown from a test body as a failure.
        if (mode == nullptr)
            throw std::runtime_error("the main page's Next opened no recovery-mode page");
        Click(*mode, kModeNext);
        preview = mode->PreviewPage();
        if (preview == nullptr)
            throw std::runtime_error("the recovery-mode page's Next opened no slide-preview page");
        WaitForRun();
        return *preview;
    }
    CTarnFilePreviewDlg& OpenAndRun() { return OpenAndRun(deck); }

    void WaitForRun()
    {
        // Events are handled in rounds of at most 20 ms, so the run's calls on the UI thread are
        // taken, until the run ends or ten minutes have passed.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!preview->RunFinished() && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(preview->RunFinished()) << "the run did not end";
        // A last round runs the posted events and deferred deletions that the run's end left
        // behind.
        ProcessEvents();
    }

    // Presses the page's real Stop from the run's thread, as a user would while the run works,
    // and returns once the UI thread has handled the click and its question.
    void PressStopAt(RecoveryPoint point)
    {
        // The hook runs on the run's thread and stays installed, acting only at the chosen point.
        // The blocking call holds that thread until the click and its question, answered by
        // m_boxes, are done, so the answer must be set before the run starts.
        SetRecoveryCheckpoint([this, point](RecoveryPoint reached) {
            if (reached != point)
                return;
            QMetaObject::invokeMethod(
                qApp, [this] { Click(*preview, kStop); }, Qt::BlockingQueuedConnection);
        });
    }

    QWidget* Widget(int id) const { return preview->GetDlgItem(id); }
    // Text assumes the control is a QLabel.
    QString Text(int id) const { return qobject_cast<QLabel*>(Widget(id))->text(); }
    QListWidget* List(int id) const { return qobject_cast<QListWidget*>(Widget(id)); }
    // The work folder is looked for in the test's private temporary folder.
    bool WorkFolderExists() const { return fs::exists(m_tmp->path() / kWorkFolderName); }

    // The state a page must be in after any end of a run: Next instead of Stop, no bar, every way
    // out enabled, and the running flag clear.
    void ExpectIdle() const
    {
        EXPECT_FALSE(Widget(kStop)->isVisible());
        EXPECT_TRUE(Widget(kNext)->isVisible());
        EXPECT_FALSE(Widget(kProgress)->isVisible());
        for (int id : {IDC_BACK_BUTTON, kHome, IDCANCEL, IDC_CLOSE_IMAGE_BUTTON})
            EXPECT_TRUE(Widget(id)->isEnabled()) << id;
        EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    }

    bool HaveRenderer() const { return static_cast<bool>(m_renderer); }

    std::string deck;
    std::unique_ptr<CTarnSlidemendDlgProjDlg> main;
    CTarnFilePreviewDlg* preview = nullptr;

private:
    PackagePauseFn m_oldPause = nullptr;
    ClassFactory m_renderer;
};

TEST_F(FilePreviewPage, ARunShowsItsSlidesImagesAndTotalsAndTheUiAnswersThroughout)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string before = ReadFileBytes(m_tmp->path() / "deck.pptx");
    // While the run works, a look at the page from the UI thread: it is busy, and it answers.
    bool busyLooked = false;
    // At AfterRebuild the run's thread blocks while the UI thread looks at the page, so the checks
    // see the page as it is in the middle of the run.
    SetRecoveryCheckpoint([&](RecoveryPoint reached) {
        if (reached != RecoveryPoint::AfterRebuild)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                busyLooked = true;
                EXPECT_TRUE(Widget(kStop)->isVisible());
                EXPECT_FALSE(Widget(kNext)->isVisible());
                EXPECT_TRUE(Widget(kStatus)->isVisible());
                EXPECT_TRUE(Widget(kProgress)->isVisible());
                for (int id : {IDC_BACK_BUTTON, kHome, IDCANCEL, IDC_CLOSE_IMAGE_BUTTON})
                    EXPECT_FALSE(Widget(id)->isEnabled()) << id;
                // The summary names the application object's file path.
                EXPECT_EQ(Text(kSummary).toStdString(),
                          "Please wait while " + AfxGetApp()->m_strFilePath + " is processing....");
            },
            Qt::BlockingQueuedConnection);
    });
    // The closing message comes while Stop still shows.
    std::vector<bool> stopShownAtMessage;
    // OnBox is called for each box as it comes up, and records whether Stop was showing at that
    // moment.
    m_boxes.OnBox([&](const MessageBoxRequest&) {
        stopShownAtMessage.push_back(preview->Item(kStop)->IsWindowVisible());
    });

    CTarnFilePreviewDlg& page = OpenAndRun();
    EXPECT_TRUE(busyLooked);
    EXPECT_EQ(page.LastEnd(), RecoveryEnd::Success);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kCompletedMessage});
    EXPECT_EQ(m_boxes.Boxes()[0].owner, page.GetSafeHwnd());
    // Exactly one box, the completion message, and Stop was still visible while it showed.
    EXPECT_EQ(stopShownAtMessage, std::vector<bool>{true});
    ExpectIdle();
    EXPECT_TRUE(Widget(kStatus)->isVisible());
    EXPECT_EQ(Text(kStatus), "Recovery process completed.");
    EXPECT_EQ(Text(kSummary), "Total recovered slides: 3\n\nTotal recovered images: 3");

    QListWidget* slides = List(kSlides);
    ASSERT_EQ(slides->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(slides->item(i)->text().toStdString(), "Slide" + std::to_string(i + 1));
        EXPECT_FALSE(slides->item(i)->icon().isNull()) << "slide thumbnail " << i;
    }
    QListWidget* images = List(kImages);
    ASSERT_EQ(images->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images->item(i)->text().toStdString(), "Image" + std::to_string(i + 1));
        EXPECT_FALSE(images->item(i)->icon().isNull()) << "image thumbnail " << i;
    }
    // The lists scroll sideways; the mouse wheel turned as usual moves them.
    for (QListWidget* list : {slides, images}) {
        QScrollBar* bar = list->horizontalScrollBar();
        // Only a list whose scroll bar has a range above 0 can show a move.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(0);
        // One notch turned down (an angle delta of -120) must move the sideways bar forward from
        // 0.
        QWheelEvent down(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &down);
        EXPECT_GT(bar->value(), 0);
    }
    // After a successful run, no work folder is left, the deck is untouched, and the results still
    // hold a package.
    EXPECT_FALSE(WorkFolderExists());
    EXPECT_EQ(ReadFileBytes(m_tmp->path() / "deck.pptx"), before);
    EXPECT_TRUE(fs::exists(page.Results().Package()));
}

// The mouse reaches a thumbnail through the page window, as the pointer does: a click at the
// thumbnail's point is delivered to whatever control stands on top there, so a list that
// another control covers would never hear it.
TEST_F(FilePreviewPage, AThumbnailClickedWithTheMouseIsSelectedAndShownSoInBothLists)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The program's style and sheet stay on for the whole test and are undone when look goes out
    // of scope. Loaded fails when the sheet resource could not be opened.
    const ProgramLook look;
    ASSERT_TRUE(look.Loaded());
    CTarnFilePreviewDlg& page = OpenAndRun();
    ASSERT_EQ(page.LastEnd(), RecoveryEnd::Success);
    QWidget* window = page.GetWindow();
    // The click goes to the window's handle, not to the list, so it reaches whatever control
    // stands on top at that point.
    ASSERT_NE(window->windowHandle(), nullptr);
    std::map<int, QRgb> selectedLook;
    for (int id : {kSlides, kImages}) {
        SCOPED_TRACE(id);
        QListWidget* list = List(id);
        ASSERT_GE(list->count(), 2);
        // The run left the list scrolled to its end; the first thumbnail stands whole at the left.
        list->horizontalScrollBar()->setValue(0);
        list->clearSelection();
        ProcessEvents();
        QListWidgetItem* item = list->item(0);
        const QRect rect = list->visualItemRect(item);
        // The whole item must lie inside the viewport, or the click at its centre could land on
        // something else.
        ASSERT_TRUE(list->viewport()->rect().contains(rect));
        const QPoint at = list->viewport()->mapTo(window, rect.center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->isSelected(); }, 60000))
            << "the control at the click is " << window->childAt(at)->metaObject()->className() << " "
            << window->childAt(at)->objectName().toStdString();
        EXPECT_EQ(list->selectedItems().size(), 1);
        // The selection shows: the item's own background, left of its name below the thumbnail,
        // is no longer the list's white.
        const QImage shown = list->viewport()->grab().toImage();
        const QPoint beside(rect.left() + 5, rect.bottom() - 4);
        // grab() gives device pixels, so the point is scaled by the image's ratio; at a ratio of
        // 2, (x, y) is read at (2x, 2y).
        selectedLook[id] = shown.pixel(beside * shown.devicePixelRatio());
        EXPECT_NE(selectedLook[id], qRgb(255, 255, 255));
    }
    EXPECT_EQ(selectedLook[kSlides], selectedLook[kImages]) << "the two lists show a selection alike";
}

struct StopCase {
    RecoveryPoint point;
    std::string status;
    std::string summary;
    std::string message;
    bool needsRenderer;
};

TEST_F(FilePreviewPage, StopInEachStageEndsTheRunAsThatStageDoes)
{
    const std::string aborted = "Recovery process aborted.";
    const std::string byUser = "Recovery process aborted by the user.";
    const std::string noPreview = "No slide preview was made.\n\nTotal recovered images: 3";
    // Stopping before unpacking aborts the run with the plain message. Later stages before the
    // archive end as aborted by the user. With a renderer, a stop during the preview still
    // completes the run, with no preview or a partial one.
    const std::vector<StopCase> cases = {
        {RecoveryPoint::BeforeUnpack, aborted, aborted, aborted, false},
        {RecoveryPoint::AfterRebuild, byUser, aborted, byUser, false},
        {RecoveryPoint::AfterFirstImage, byUser, aborted, byUser, false},
        {RecoveryPoint::BeforeArchive, byUser, aborted, byUser, false},
        {RecoveryPoint::BeforeStartPowerPoint, "Recovery process completed.", noPreview, kCompletedMessage, true},
        {RecoveryPoint::AfterFirstSlide, "Recovery process completed.",
         "The slide preview was not completed: 1 slide shown.\n\nTotal recovered images: 3", kCompletedMessage, true},
    };
    // Every case reuses the fixture. From the second case on, OpenAndRun reaches the page through
    // Back and Next.
    for (const StopCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.point));
        // Cases that need the renderer are skipped one by one, so the others still run without
        // LibreOffice.
        if (c.needsRenderer && !HaveRenderer())
            continue;
        m_boxes.Clear();
        m_boxes.Answer(IDYES);
        PressStopAt(c.point);
        OpenAndRun();
        const auto boxes = m_boxes.Boxes();
        // Two boxes: the stop question, then the message the stage ends with.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, kStopQuestion);
        EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(boxes[0].owner, preview->GetSafeHwnd());
        EXPECT_EQ(boxes[1].text, c.message);
        EXPECT_EQ(Text(kStatus).toStdString(), c.status);
        EXPECT_EQ(Text(kSummary).toStdString(), c.summary);
        ExpectIdle();
        EXPECT_FALSE(WorkFolderExists());
        // A stop after the first image leaves one image in the list, and a stop after the first
        // slide leaves one slide.
        if (c.point == RecoveryPoint::AfterFirstImage) {
            EXPECT_EQ(List(kImages)->count(), 1);
        }
        if (c.point == RecoveryPoint::AfterFirstSlide) {
            EXPECT_EQ(List(kSlides)->count(), 1);
        }
    }
}

TEST_F(FilePreviewPage, WithoutThePresentationApplicationTheRunCompletesWithItsImages)
{
    // The class is revoked so the run finds no presentation application. TearDown registers the
    // kept factory again.
    CoRevokeClass(kPowerPointProgId);
    // Stop answered with No changes nothing.
    m_boxes.Answer(IDNO);
    PressStopAt(RecoveryPoint::AfterRebuild);
    OpenAndRun();
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{kStopQuestion,
                                        "Powerpoint application is not installed in the system, so preview of slides "
                                        "is not available.",
                                        kCompletedMessage}));
    EXPECT_EQ(preview->LastEnd(), RecoveryEnd::NoPowerPoint);
    EXPECT_EQ(Text(kStatus), "Recovery process completed.");
    EXPECT_EQ(Text(kSummary), "No slide preview was made.\n\nTotal recovered images: 3");
    EXPECT_EQ(List(kSlides)->count(), 0);
    EXPECT_EQ(List(kImages)->count(), 3);
    ExpectIdle();
    EXPECT_FALSE(WorkFolderExists());
}

TEST_F(FilePreviewPage, AFileThatIsGoneLeavesThePageAsItWasCreated)
{
    // This folder is made before the run, so the test can show that a gone file leaves it
    // untouched.
    const std::string work = MakeWorkFolderWithAFile();
    // Chosen on the main page, then removed before the run starts.
    OpenAndRun((m_tmp->path() / "gone.pptx").string(), true);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"Selected file is not valid.Please select another file to recover."});
    EXPECT_FALSE(Widget(kStatus)->isVisible());
    EXPECT_FALSE(Widget(kStop)->isVisible());
    EXPECT_FALSE(Widget(kProgress)->isVisible());
    EXPECT_TRUE(Widget(kNext)->isVisible());
    EXPECT_TRUE(Text(kSummary).isEmpty());
    EXPECT_TRUE(fs::exists(work + "left-over.bin"));
    // Next leads on although nothing was recovered.
    Click(*preview, kNext);
    ASSERT_NE(preview->SavePage(), nullptr);
    EXPECT_TRUE(preview->SavePage()->IsWindowVisible());
}

struct ControlCase {
    int id;
    QRect units;          // x, y, width, height in dialog units
    const char* text;
    const char* toolTip;  // null: none
};

QRect Pixels(const QRect& units)
{
    // x and width are converted with the X rule, and y and height with the Y rule, each on its
    // own.
    return QRect(DialogUnitsToPixelsX(units.x()), DialogUnitsToPixelsY(units.y()), DialogUnitsToPixelsX(units.width()),
                 DialogUnitsToPixelsY(units.height()));
}

TEST_F(FilePreviewPage, ItsControlsStandWhereTheTemplatePutsThemWithTheirTextsImagesAndTooltips)
{
    // The gone-file run leaves the page as it was created, so texts such as the status line still
    // read as the template sets them.
    CTarnFilePreviewDlg& page = OpenAndRun((m_tmp->path() / "gone.pptx").string(), true);
    const std::vector<ControlCase> cases = {
        {kSlides, {11, 58, 315, 165}, "", nullptr},
        {kImages, {340, 58, 150, 165}, "", nullptr},
        {kProgress, {5, 264, 490, 11}, "", nullptr},
        {IDC_HELP_BUTTON, {4, 277, 55, 18}, "Help", "Help for Tarnwick Deckmender"},
        {kHome, {65, 277, 55, 18}, "Home", "Click home button to get on the home page of the software"},
        {kStatus, {124, 282, 191, 13}, "please wait while process is running....", nullptr},
        {kStop, {379, 277, 55, 18}, "Stop", "Click Stop button to stop the running process."},
        {kNext, {379, 276, 55, 18}, "Next", "Click next button to continue the application"},
        {IDC_BACK_BUTTON, {321, 277, 55, 18}, "Back", "Click back button to get on the previous page"},
        {IDCANCEL, {439, 277, 55, 18}, "Close", "Close the application"},
        {IDC_MINIMIZE_BUTTON, {463, 0, 18, 14}, "", "Minimize the application"},
        {IDC_CLOSE_IMAGE_BUTTON, {481, 0, 18, 14}, "", "Close the application"},
        {kSummary, {11, 232, 477, 25}, "", nullptr},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* widget = Widget(c.id);
        ASSERT_NE(widget, nullptr);
        // Geometry is compared in pixels, after converting the template's dialog units.
        EXPECT_EQ(widget->geometry(), Pixels(c.units));
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text().toStdString(), c.text);
            EXPECT_FALSE(button->icon().isNull());
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text().toStdString(), c.text);
        }
        // A null tool tip stands for none, which Qt reports as an empty string.
        EXPECT_EQ(widget->toolTip().toStdString(), c.toolTip ? c.toolTip : "");
    }
    std::map<std::string, QRect> groups;
    // Group boxes are keyed by their titles, so both titles and frames are checked.
    for (const QGroupBox* group : page.GetWindow()->findChildren<QGroupBox*>())
        groups[group->title().toStdString()] = group->geometry();
    EXPECT_EQ(groups, (std::map<std::string, QRect>{{"Recovered Slides", Pixels({5, 47, 327, 180})},
                                                     {"Recovered images", Pixels({335, 47, 160, 180})}}));
    // Icon views aligned left: the 200 x 200 thumbnails fill columns from the left.
    for (int id : {kSlides, kImages}) {
        EXPECT_EQ(List(id)->viewMode(), QListView::IconMode) << id;
        EXPECT_EQ(List(id)->flow(), QListView::TopToBottom) << id;
        EXPECT_EQ(List(id)->iconSize(), QSize(200, 200)) << id;
    }
    EXPECT_EQ(page.GetWindow()->windowTitle().toStdString(), kMessageBoxCaption);
}

TEST_F(FilePreviewPage, ScanMessagesMoveTheBarAndStopAndBackKeepToTheRunningFlag)
{
    CTarnFilePreviewDlg& page = OpenAndRun((m_tmp->path() / "gone.pptx").string(), true);
    m_boxes.Clear();
    auto* bar = qobject_cast<QProgressBar*>(Widget(kProgress));
    // Each scan message the page handles returns 1.
    EXPECT_EQ(SendMessage(page.GetSafeHwnd(), WM_SCAN_SETRANGE, 0, 1000), 1);
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(SendMessage(page.GetSafeHwnd(), WM_SCAN_SETPOS, 400, 0), 1);
    EXPECT_EQ(bar->value(), 400);
    // A position of 0 is ignored, while a new range puts the bar back at 0: 400 becomes 0 once the
    // range is 0 to 500.
    EXPECT_EQ(SendMessage(page.GetSafeHwnd(), WM_SCAN_SETPOS, 0, 0), 1);
    EXPECT_EQ(bar->value(), 400) << "a position of 0 changes nothing";
    EXPECT_EQ(SendMessage(page.GetSafeHwnd(), WM_SCAN_SETRANGE, 0, 500), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->maximum(), 500);

    // Stop asks nothing while no run works.
    Click(page, kStop);
    EXPECT_TRUE(m_boxes.Texts().empty());

    // Back while the flag is set only asks to wait; then it deletes the work folder.
    const std::string work = MakeWorkFolderWithAFile();
    // The flag is set by hand, with no run behind it, so Back meets the busy state.
    AfxGetApp()->m_bRunning = 1;
    Click(page, IDC_BACK_BUTTON);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Please wait while process is running."});
    EXPECT_TRUE(page.IsWindow());
    // With the flag clear, Back deletes the work folder and the page, and the recovery-mode page
    // shows again.
    AfxGetApp()->m_bRunning = 0;
    Click(page, IDC_BACK_BUTTON);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(page.IsWindow());
    EXPECT_TRUE(main->RecoveryModePage()->IsWindowVisible());
}

TEST_F(FilePreviewPage, NextLeadsToTheSavePageWhoseSaveWritesTheRepairedDeckAndNeverOverwrites)
{
    CoRevokeClass(kPowerPointProgId);  // no slide preview: the quicker end that keeps the package
    const std::string before = ReadFileBytes(deck);
    CTarnFilePreviewDlg& page = OpenAndRun();
    ASSERT_EQ(page.LastEnd(), RecoveryEnd::NoPowerPoint);
    m_boxes.Clear();

    Click(page, kNext);
    CTarnSaveFilesDlg* save = page.SavePage();
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->IsWindowVisible());
    EXPECT_FALSE(page.IsWindowVisible());
    const fs::path out = m_tmp->path() / "out";
    fs::create_directory(out);
    QTest::keyClicks(static_cast<QLineEdit*>(save->GetDlgItem(kSaveDestination)), QString::fromStdString(out.string()));
    Click(*save, kSaveImages);
    // Save here needs no wait: the boxes are read right after the click.
    Click(*save, kSave);
    const fs::path saved = out / "deck_repaired.pptx";
    const fs::path images = out / "deck_repaired images";
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "The repaired file was saved as:\n" + saved.string() +
                                      "\n\n3 of 3 recovered images were saved in:\n" + images.string());
    EXPECT_EQ(m_boxes.Boxes()[0].owner, save->GetSafeHwnd());
    int slides = 0;
    // rfind(prefix, 0) == 0 tests for a name that starts with the prefix, which counts the slide
    // parts in the saved archive.
    for (const auto& entry : ReadZip(saved.string()))
        slides += entry.name.rfind("ppt/slides/slide", 0) == 0 ? 1 : 0;
    EXPECT_EQ(slides, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(images), fs::directory_iterator()), 3);

    // Saving again keeps the first file and takes a free name.
    const std::string first = ReadFileBytes(saved);
    m_boxes.Clear();
    Click(*save, kSave);
    // A second save with the same name adds " (2)" to both the package and its images folder.
    EXPECT_TRUE(fs::exists(out / "deck_repaired (2).pptx"));
    EXPECT_TRUE(fs::exists(out / "deck_repaired (2) images"));
    EXPECT_EQ(ReadFileBytes(saved), first);

    // The same-folder box puts it beside the damaged file, which stays as it was.
    m_boxes.Clear();
    // Same-folder gets checked, and the second click on images clears it again, so only the
    // package is reported.
    Click(*save, kSaveSameFolder);
    Click(*save, kSaveImages);
    Click(*save, kSave);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"The repaired file was saved as:\n" + (m_tmp->path() / "deck_repaired.pptx").string()});
    EXPECT_EQ(ReadFileBytes(deck), before);

    // Back on the save page, then Next again: a new save page from its own first state.
    Click(*save, IDC_BACK_BUTTON);
    EXPECT_TRUE(page.IsWindowVisible());
    Click(page, kNext);
    ASSERT_NE(page.SavePage(), nullptr);
    // The new save page starts with an empty destination and the same-folder box cleared.
    EXPECT_TRUE(page.SavePage()->Item(kSaveDestination)->GetWindowText().empty());
    EXPECT_EQ(page.SavePage()->Item(kSaveSameFolder)->GetCheck(), 0);
}

TEST_F(FilePreviewPage, SaveSaysWhenTheDestinationCannotTakeItOrTheRunProducedNothing)
{
    CoRevokeClass(kPowerPointProgId);
    CTarnFilePreviewDlg& page = OpenAndRun();
    Click(page, kNext);
    CTarnSaveFilesDlg* save = page.SavePage();
    ASSERT_NE(save, nullptr);
    struct Case {
        std::string typed;
        std::string notice;
    };
    const std::string missing = (m_tmp->path() / "missing").string();
    for (const Case& c : {Case{"", "Please select a destination folder to save the repaired file."},
                          Case{missing, "The destination folder does not exist:\n" + missing}}) {
        m_boxes.Clear();
        auto* edit = static_cast<QLineEdit*>(save->GetDlgItem(kSaveDestination));
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(c.typed));
        Click(*save, kSave);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.notice});
    }
    // A destination that does not exist is reported and never created.
    EXPECT_FALSE(fs::exists(missing));

    // A stopped run keeps nothing, and Save says so.
    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    // The hook is set before Back, so the run that OpenAndRun starts is stopped at its first
    // rebuild.
    PressStopAt(RecoveryPoint::AfterRebuild);
    Click(*save, IDC_BACK_BUTTON);
    CTarnFilePreviewDlg& stopped = OpenAndRun();
    // A stopped run must lead to a save page that has nothing to save.
    ASSERT_EQ(stopped.LastEnd(), RecoveryEnd::Stopped);
    Click(stopped, kNext);
    m_boxes.Clear();
    auto* edit = static_cast<QLineEdit*>(stopped.SavePage()->GetDlgItem(kSaveDestination));
    QTest::keyClicks(edit, QString::fromStdString(m_tmp->path().string()));
    Click(*stopped.SavePage(), kSave);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"There is nothing to save: the recovery did not produce a repaired file."});
    EXPECT_FALSE(fs::exists(m_tmp->path() / "deck_repaired.pptx"));
}

TEST_F(FilePreviewPage, PagesThatGoWhileTheRunWorksStopItAndWaitForIt)
{
    // The program ending while a run works (the pages go with the main page): the run is
    // stopped, ends in its own way, and takes the work folder and its thread with it. The
    // pages go from within a posted event's handler while a call of the run waits to be taken.
    std::atomic<bool> deleted{false};
    SetRecoveryCheckpoint([&](RecoveryPoint reached) {
        if (reached != RecoveryPoint::AfterRebuild)
            return;
        GoWhileACallWaits([&] {
            main.reset();
            deleted = true;
        });
    });
    CoRevokeClass(kPowerPointProgId);
    // The page is reached by hand rather than through OpenAndRun, which would wait on a preview
    // page that this test deletes.
    auto* edit = static_cast<QLineEdit*>(main->GetDlgItem(kMainPath));
    QTest::keyClicks(edit, QString::fromStdString(deck));
    Click(*main, kMainNext);
    Click(*main->RecoveryModePage(), kModeNext);
    // The main page goes from inside a posted handler while the run's call waits; qWaitFor keeps
    // events flowing until that has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted.load(); }, 600000));
    EXPECT_EQ(AfxGetApp()->m_bRunning.load(), 0);
    EXPECT_FALSE(WorkFolderExists());
    const auto texts = m_boxes.Texts();
    ASSERT_FALSE(texts.empty());
    // Stopped by the pages going, the run ends with the user-stop message.
    EXPECT_EQ(texts.back(), "Recovery process aborted by the user.");
}

TEST_F(FilePreviewPage, ACloseByAnyRoadWhileTheRunStillEndsOnlyAsksToWait)
{
    // After Stop and Yes the flag is clear while the run still ends its stage, and again while
    // it shows its last message; the window manager's close reaches the page's Close handler
    // in both moments, the close image button too once the run has enabled it again. A user
    // who answers Yes to whatever comes must not lose the work folder under the run.
    CoRevokeClass(kPowerPointProgId);
    constexpr char kByUser[] = "Recovery process aborted by the user.";
    struct Attempt {
        std::string moment;
        std::vector<std::string> boxes;  // what the close attempts showed
        bool workFolderStayed = false;
    };
    std::vector<Attempt> attempts;
    // Each attempt runs on the UI thread and tries all three ways: the Close button, the close
    // image, and the window manager's close. It records only the boxes this attempt added, and
    // whether the work folder is still there.
    auto tryToClose = [&](const std::string& moment) {
        RunOnUiThread([&] {
            const std::size_t before = m_boxes.Texts().size();
            m_boxes.Answer(IDYES);
            Click(*preview, IDCANCEL);
            Click(*preview, IDC_CLOSE_IMAGE_BUTTON);
            EXPECT_FALSE(preview->GetWindow()->close()) << moment;
            const std::vector<std::string> texts = m_boxes.Texts();
            attempts.push_back({moment, {texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end()},
                                WorkFolderExists()});
        });
    };
    m_boxes.Answer(IDYES);  // to the stop question
    // Stop is clicked at the rebuild, and the first close is tried while the stopped run goes on
    // to BeforeArchive.
    SetRecoveryCheckpoint([&](RecoveryPoint reached) {
        if (reached == RecoveryPoint::AfterRebuild)
            RunOnUiThread([&] { Click(*preview, kStop); });
        else if (reached == RecoveryPoint::BeforeArchive)
            tryToClose("stopped, ending its stage");
    });
    // The second attempt runs while the run's last message is showing.
    m_boxes.OnBox([&](const MessageBoxRequest& box) {
        if (box.text == kByUser)
            tryToClose("showing its last message");
    });
    OpenAndRun();

    const std::string wait = "Please wait while process is running.";
    ASSERT_FALSE(attempts.empty());
    // While the run works, the Close button and its image are disabled, so only the window close
    // shows its wait box.
    EXPECT_EQ(attempts[0].boxes, std::vector<std::string>{wait}) << "Close and its image are disabled";
    EXPECT_TRUE(attempts[0].workFolderStayed);
    EXPECT_TRUE(m_opened.Opened().empty()) << "the program went on to close";
    ASSERT_EQ(attempts.size(), 2u) << "the run did not end by the user's stop";
    // Once the run has enabled the Close button and its image again, all three ways show the wait
    // box.
    EXPECT_EQ(attempts[1].boxes, (std::vector<std::string>{wait, wait, wait})) << "Close enabled again";
    // The whole order of boxes: the question, the first attempt, the end message, and then the
    // second attempt.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{kStopQuestion, wait, kByUser, wait, wait, wait}));
    EXPECT_EQ(preview->LastEnd(), RecoveryEnd::Stopped);
    EXPECT_TRUE(preview->IsWindowVisible());

    // Once the run has returned, a close asks at once.
    m_boxes.Clear();
    // With the run over, a close shows the close question at once and is still refused.
    EXPECT_FALSE(preview->GetWindow()->close());
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kCloseQuestionText});
}

}  // namespace
