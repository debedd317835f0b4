// The single-file recovery run: its stages in order, the statuses it shows, and its ends with
// their summaries, messages and the keeping of the results before the work folder goes.
#include "app/recovery/recovery_run.h"

#include "app/recovery/recovery_results.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "automation/thumbnail.h"
#include "package/work_dir_lock.h"
#include "package/workspace.h"
#include "platform/dispatch.h"
#include "platform/file_system.h"
#include "platform/list_view.h"
#include "platform/message_box.h"
#include "platform/path_text.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr char kInvalidFile[] = "Selected file is not valid.Please select another file to recover.";
constexpr char kAborted[] = "Recovery process aborted.";
constexpr char kAbortedByUser[] = "Recovery process aborted by the user.";
constexpr char kCompleted[] = "Recovery process completed.";
constexpr char kCompletedMessage[] = "Recovery process completed for selected pptx file.";
constexpr char kNoPowerPoint[] =
    "Powerpoint application is not installed in the system, so preview of slides is not available.";
constexpr char kNoSlidePreview[] = "No slide preview was made.";

std::mutex g_checkpointMutex;
RecoveryCheckpoint g_checkpoint;

void Checkpoint(RecoveryPoint point)
{
    RecoveryCheckpoint checkpoint;
    {
        std::lock_guard<std::mutex> lock(g_checkpointMutex);
        checkpoint = g_checkpoint;
    }
    if (checkpoint)
        checkpoint(point);
}

// The text before the folder path's last separator: the folder without its trailing one.
std::string ShortForm(const std::string& folder)
{
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(0, slash);
}

// Passes the slide list's calls on and marks the first slide thumbnail as a checkpoint.
class CheckpointSlides : public ListView {
public:
    explicit CheckpointSlides(ListView* list) : m_list(list) {}
    void SetImageList(ImageList* images) override { m_list->SetImageList(images); }
    int GetItemCount() override { return m_list->GetItemCount(); }
    int InsertItem(int index, const std::string& text, int imageIndex) override
    {
        const int inserted = m_list->InsertItem(index, text, imageIndex);
        if (!m_passed) {
            m_passed = true;
            Checkpoint(RecoveryPoint::AfterFirstSlide);
        }
        return inserted;
    }
    bool EnsureVisible(int index, bool partialOK) override { return m_list->EnsureVisible(index, partialOK); }
    double DevicePixelRatio() override { return m_list->DevicePixelRatio(); }

private:
    ListView* m_list;
    bool m_passed = false;
};

// Stand in for a page's progress bar or status text that a caller has not got: the slide
// export drives both unconditionally.
class NoProgress : public ProgressBar {
public:
    void SetRange32(int, int) override {}
    void SetPos(int) override {}
    void ShowWindow(bool) override {}
};

class NoText : public TextControl {
public:
    void SetWindowText(const std::string&) override {}
};

// One run: the page's controls, the application object and the steps between.
class Run {
public:
    Run(const RecoveryPage& page, RecoveryResults* results, const RecoveryOptions& options)
        : m_page(page), m_results(results), m_options(options), m_app(AfxGetApp())
    {
    }

    RecoveryEnd Perform();

private:
    RecoveryEnd Stages();
    void ImageStage();
    RecoveryEnd PreviewStages();

    // The ends, each in its order of steps.
    RecoveryEnd TemplateWriteEnd();
    RecoveryEnd FailureEnd();
    RecoveryEnd AbortEnd(RecoveryEnd end, const char* status);
    RecoveryEnd NoPowerPointEnd();
    RecoveryEnd ExportFailureEnd();
    RecoveryEnd SuccessEnd();
    RecoveryEnd CompletedEnd(RecoveryEnd end, const std::string& summary);

    void Status(const std::string& text) { SetText(m_page.statusText, text); }
    void Summary(const std::string& text) { SetText(m_page.summaryText, text); }
    static void SetText(Control* control, const std::string& text)
    {
        if (control)
            control->SetWindowText(text);
    }
    static void Show(Control* control, bool show)
    {
        if (control)
            control->ShowWindow(show);
    }
    static void Enable(Control* control, bool enable)
    {
        if (control)
            control->EnableWindow(enable);
    }
    void ShowProgress(bool show)
    {
        if (m_page.progress)
            m_page.progress->ShowWindow(show);
    }
    void ProgressPos(int position)
    {
        if (m_page.progress)
            m_page.progress->SetPos(position);
    }
    void EnableLeaving(bool enable)
    {
        Enable(m_page.back, enable);
        Enable(m_page.home, enable);
        Enable(m_page.close, enable);
        Enable(m_page.closeImage, enable);
    }
    void Restore()
    {
        ShowProgress(false);
        Show(m_page.next, true);
        Show(m_page.stop, false);
        EnableLeaving(true);
    }
    void Message(const std::string& text)
    {
        if (m_options.messages)
            MessageBox(m_page.window, text, MB_ICONINFORMATION);
    }
    void DeleteWorkDir() { m_app->DeleteWorkDir(); }
    void Clear()
    {
        if (m_options.ownsRunningFlag)
            m_app->m_bRunning.store(0);
    }
    void KeepPackage()
    {
        if (m_results)
            m_results->KeepPackage(m_rebuilt);
    }
    int ImageCount()
    {
        return m_page.imagesList ? m_page.imagesList->GetItemCount() : m_imagesShown;
    }
    std::string ImageTotal() { return "Total recovered images: " + std::to_string(ImageCount()); }
    int SlideCount() { return m_page.slidesList ? m_page.slidesList->GetItemCount() : 0; }

    RecoveryPage m_page;
    RecoveryResults* m_results;
    RecoveryOptions m_options;
    CTarnSlidemendDlgProjApp* m_app;

    std::string m_filePath;
    std::string m_templatePackage;
    std::string m_workDir;
    std::string m_rebuilt;
    int m_imagesShown = 0;
    // Where each listed picture's thumbnail is read from when the list shows it.
    std::vector<std::shared_ptr<ThumbnailSource>> m_imageSources;
};

RecoveryEnd Run::Perform()
{
    m_filePath = m_app->m_strFilePath;
    if (!PathExists(m_filePath)) {
        Message(kInvalidFile);
        return RecoveryEnd::InvalidFile;
    }
    // Two runs of one user share the work folder: the second one leaves it alone. A lock file
    // that cannot be had at all (an unusable temporary folder) stops nothing here: writing the
    // template fails then and the run says so.
    WorkDirLock ownLock;
    if (m_options.heldLock == nullptr && !ownLock.TryAcquire() && ownLock.Busy()) {
        Message(kAnotherRecoveryRunningMessage);
        return RecoveryEnd::Busy;
    }

    Show(m_page.statusText, true);
    Show(m_page.stop, true);
    Show(m_page.next, false);
    EnableLeaving(false);
    Summary("Please wait while " + m_filePath + " is processing....");
    if (m_options.ownsRunningFlag)
        m_app->m_bRunning.store(1);
    DeleteWorkDir();
    if (m_results)
        m_results->Clear();
    Status("Recovery process started....");
    return Stages();
}

RecoveryEnd Run::Stages()
{
    if (m_app->WriteTemplatePackage(m_templatePackage) == 0)
        return TemplateWriteEnd();

    m_workDir = m_app->GetWorkDir();
    std::string damagedFolder = m_workDir + DamagedPackageFolderName(m_app->GetFileNameFromPath(m_filePath));
    CreateFolder(damagedFolder);
    damagedFolder = WithTrailingSlash(damagedFolder);
    std::string templateFolder = m_workDir + kTemplateFolderName;
    CreateFolder(templateFolder);
    templateFolder = WithTrailingSlash(templateFolder);

    ShowProgress(true);
    ProgressPos(0);
    Status("Analyzing corrupt file....");
    Checkpoint(RecoveryPoint::BeforeUnpack);
    if (m_app->UnpackPackages(m_filePath, m_templatePackage, damagedFolder, templateFolder, m_page.window) == 0)
        return FailureEnd();

    Status("Analyzing of corrupt file done....");
    Status("Extracting file content....");
    if (m_app->RebuildPackage(ShortForm(damagedFolder), ShortForm(templateFolder)) == 0)
        return FailureEnd();
    Checkpoint(RecoveryPoint::AfterRebuild);
    if (PathExists(ShortForm(damagedFolder)))
        m_app->DeleteFolder(damagedFolder);
    Status("Extracting file content done....");

    m_app->m_arrImagePaths.clear();
    if (m_app->CollectImageFiles(templateFolder) != 0) {
        if (!m_app->m_arrImagePaths.empty())
            ImageStage();
        Status("Recovering images from file done....");
    }

    m_rebuilt = m_workDir + kRebuiltPackageName;
    Status("Checking integrity for new file....");
    Checkpoint(RecoveryPoint::BeforeArchive);
    if (m_app->WritePackageArchive(m_rebuilt, ShortForm(templateFolder), m_page.progress) == 0)
        return AbortEnd(RecoveryEnd::ArchiveFailure, kAborted);
    Status("Checking integrity for new file done....");

    // The image files live in the rebuilt tree, which goes now: keep them for Save first, and
    // read the thumbnails not yet made from where they are kept.
    if (m_results && m_app->m_bRunning.load() != 0) {
        std::vector<std::string> kept;
        m_results->KeepImages(m_app->m_arrImagePaths, &kept);
        for (std::size_t i = 0; i < m_imageSources.size() && i < kept.size(); ++i)
            if (!kept[i].empty())
                m_imageSources[i]->MoveTo(kept[i]);
    }
    if (PathExists(ShortForm(templateFolder)))
        m_app->DeleteFolder(templateFolder);

    if (m_app->m_bRunning.load() == 0)
        return AbortEnd(RecoveryEnd::Stopped, kAbortedByUser);
    // Without the slide preview the run completes as soon as the rebuilt package stands.
    if (!m_options.slidePreview)
        return CompletedEnd(RecoveryEnd::Success, ImageTotal());
    return PreviewStages();
}

void Run::ImageStage()
{
    const std::vector<std::string> paths = m_app->m_arrImagePaths;
    const int count = static_cast<int>(paths.size());
    Status("Recovering images from file ....");
    ProgressPos(0);
    if (m_page.progress)
        m_page.progress->SetRange32(0, count);
    for (int i = 0; i < count && m_app->m_bRunning.load() != 0; ++i) {
        int n = i;
        if (m_page.imagesList && m_page.imageThumbnails) {
            m_imageSources.push_back(std::make_shared<ThumbnailSource>(paths[i]));
            n = AddPictureThumbnail(m_imageSources.back(), m_page.imagesList, m_page.imageThumbnails, "Image");
        }
        m_imagesShown = n + 1;
        Status("Image" + std::to_string(n + 1) + " recovered....");
        ProgressPos(n + 1);
        if (n > 0 && m_page.imagesList)
            m_page.imagesList->EnsureVisible(n - 1, false);
        if (i == 0)
            Checkpoint(RecoveryPoint::AfterFirstImage);
    }
    ProgressPos(count);
}

RecoveryEnd Run::PreviewStages()
{
    Status("Creating new repaired file....");
    Checkpoint(RecoveryPoint::BeforeStartPowerPoint);
    if (m_app->StartPowerPoint() == 0)
        return NoPowerPointEnd();
    int exported = 0;
    if (m_page.slidesList && m_page.slideThumbnails) {
        CheckpointSlides slides(m_page.slidesList);
        NoProgress noProgress;
        NoText noText;
        ProgressBar* progress = m_page.progress ? m_page.progress : &noProgress;
        TextControl* status = m_page.statusText ? static_cast<TextControl*>(m_page.statusText) : &noText;
        exported = m_app->ExportSlidePreviews(m_rebuilt, m_templatePackage, &slides, m_page.slideThumbnails,
                                              m_workDir, progress, status);
    }
    // The export has ended the application and dropped every reference it held.
    CoUninitialize();
    return exported == 0 ? ExportFailureEnd() : SuccessEnd();
}

RecoveryEnd Run::TemplateWriteEnd()
{
    Status(kAborted);
    Restore();
    Summary(kAborted);
    Clear();
    Message(kAborted);
    return RecoveryEnd::TemplateWrite;
}

// A damaged file that could not be read is followed by the system's reason.
RecoveryEnd Run::FailureEnd()
{
    std::string text = kAborted;
    if (m_app->m_nDamagedReadError != 0)
        text += std::string("\n") + std::strerror(m_app->m_nDamagedReadError);
    Status(kAborted);
    Restore();
    Summary(text);
    DeleteWorkDir();
    Clear();
    Message(text);
    return RecoveryEnd::Failure;
}

// The archive-failure and stop ends: what was kept for Save is incomplete and goes too.
RecoveryEnd Run::AbortEnd(RecoveryEnd end, const char* status)
{
    Status(status);
    Restore();
    if (m_results)
        m_results->Clear();
    DeleteWorkDir();
    Summary(kAborted);
    Clear();
    Message(status);
    return end;
}

RecoveryEnd Run::NoPowerPointEnd()
{
    Message(kNoPowerPoint);
    CoUninitialize();
    return CompletedEnd(RecoveryEnd::NoPowerPoint, std::string(kNoSlidePreview) + "\n\n" + ImageTotal());
}

// The export may have shown some slides before it failed or was stopped; they stay in the list,
// and the summary must not deny them.
RecoveryEnd Run::ExportFailureEnd()
{
    const int slides = SlideCount();
    std::string preview = kNoSlidePreview;
    if (slides > 0)
        preview = "The slide preview was not completed: " + std::to_string(slides) + (slides == 1 ? " slide" : " slides") +
                  " shown.";
    return CompletedEnd(RecoveryEnd::ExportFailure, preview + "\n\n" + ImageTotal());
}

// The ends that complete without the whole slide preview; the package is whole and kept for Save.
RecoveryEnd Run::CompletedEnd(RecoveryEnd end, const std::string& summary)
{
    Status(kCompleted);
    Restore();
    Summary(summary);
    KeepPackage();
    DeleteWorkDir();
    Clear();
    Message(kCompletedMessage);
    return end;
}

RecoveryEnd Run::SuccessEnd()
{
    Summary("Total recovered slides: " + std::to_string(SlideCount()) + "\n\n" + ImageTotal());
    KeepPackage();
    DeleteWorkDir();
    Status("Creating new repaired file done....");
    Status(kCompleted);
    ShowProgress(false);
    Message(kCompletedMessage);
    Show(m_page.next, true);
    Show(m_page.stop, false);
    EnableLeaving(true);
    Clear();
    return RecoveryEnd::Success;
}

}  // namespace

bool RecoveryCompleted(RecoveryEnd end)
{
    return end == RecoveryEnd::NoPowerPoint || end == RecoveryEnd::ExportFailure || end == RecoveryEnd::Success;
}

RecoveryEnd RecoveryThread(const RecoveryPage& page, RecoveryResults* results, const RecoveryOptions& options)
{
    const RecoveryEnd end = Run(page, results, options).Perform();
    Checkpoint(RecoveryPoint::Ended);
    return end;
}

int RecoveryExitCode(RecoveryEnd end)
{
    return end == RecoveryEnd::Success ? 1 : 0;
}

RecoveryCheckpoint SetRecoveryCheckpoint(RecoveryCheckpoint checkpoint)
{
    std::lock_guard<std::mutex> lock(g_checkpointMutex);
    return std::exchange(g_checkpoint, std::move(checkpoint));
}
