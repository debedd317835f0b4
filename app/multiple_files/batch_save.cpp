// The batch Save: each listed file goes through the recovery run and the single-file Save's
// writer in turn, on a worker, with Stop honoured between the stages.
#include "app/multiple_files/batch_save.h"

#include "app/recovery/recovery_results.h"
#include "app/recovery/recovery_run.h"
#include "app/recovery/single_file_save.h"
#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "platform/message_box.h"

#include <cstring>

namespace {

// How many failed files the closing notice names one by one; the rest are given as a count.
constexpr std::size_t kNamedFailures = 20;

// The three helpers below skip a null control, so a SaveRequest may leave any control unset.
void Show(Control* control, bool show)
{
    if (control)
        control->ShowWindow(show);
}

void Enable(Control* control, bool enable)
{
    if (control)
        control->EnableWindow(enable);
}

void SetText(Control* control, const std::string& text)
{
    if (control)
        control->SetWindowText(text);
}

// A run that ended in Failure gives the system's text for the damaged file's read error when one
// was recorded (non-zero); otherwise it falls through to the general reason.
std::string FailureReason(RecoveryEnd end)
{
    switch (end) {
    case RecoveryEnd::InvalidFile:
        return "the file no longer exists";
    case RecoveryEnd::Busy:
        return "another recovery was using the work folder";
    case RecoveryEnd::Failure:
        if (const int error = AfxGetApp()->m_nDamagedReadError; error != 0)
            return std::string("it could not be read: ") + std::strerror(error);
        [[fallthrough]];
    default:
        return "it could not be recovered";
    }
}

std::string Progress(const BatchSummary& summary, int done, int count)
{
    return "Files done: " + std::to_string(done) + " of " + std::to_string(count) +
           "  (repaired " + std::to_string(summary.repaired) + ", failed " + std::to_string(summary.failed) + ")";
}

}  // namespace

std::string BatchSummaryText(const BatchSummary& summary, const SaveRequest& request)
{
    std::string text = summary.stopped ? "Recovery of the listed files was stopped by the user."
                                       : "Recovery of the listed files completed.";
    text += "\n\nRepaired files: " + std::to_string(summary.repaired);
    text += "\nFailed files: " + std::to_string(summary.failed);
    text += "\nSkipped files: " + std::to_string(summary.skipped);
    if (summary.failed > 0) {
        text += "\n\nThese files failed:";
        std::size_t named = 0;
        for (const BatchFile& file : summary.files) {
            if (file.outcome != BatchFile::Outcome::Failed)
                continue;
            // The counter is tested before it rises, so exactly kNamedFailures files are named.
            // For example, with 23 failures the twenty-first failure adds "... and 3 more." and
            // the loop ends.
            if (named++ == kNamedFailures) {
                text += "\n... and " + std::to_string(summary.failed - static_cast<int>(kNamedFailures)) + " more.";
                break;
            }
            text += "\n" + file.damaged + ": " + file.reason + ".";
        }
    }
    std::string unused;
    // Where the files went is told only when at least one was repaired. In the shared-folder case,
    // the destination is worked out again from the request with no file path.
    if (summary.repaired > 0)
        text += request.saveInOriginalFolder
                    ? std::string("\n\nEach repaired file was saved in the folder of its original file.")
                    : "\n\nThe repaired files were saved in:\n" + SaveDestination(request, std::string(), unused);
    return text;
}

bool BatchSave::Start(const SaveRequest& request, std::vector<std::string> files)
{
    // Refused while the last batch's worker has not returned, even if Stop has already cleared the
    // flag.
    if (!m_worker.Done())
        return false;
    // When saving beside each original, there is no single destination to check here; each file's
    // folder is checked in RecoverAndSave.
    if (!request.saveInOriginalFolder) {
        std::string problem;
        if (SaveDestination(request, std::string(), problem).empty()) {
            MessageBox(request.page, problem, MB_ICONINFORMATION);
            return false;
        }
    }
    // Refused only when the lock could not be taken and is busy. RecoverAndSave hands the lock to
    // each run only when IsHeld says it is held.
    if (!m_lock.TryAcquire() && m_lock.Busy()) {
        MessageBox(request.page, kAnotherRecoveryRunningMessage, MB_ICONINFORMATION);
        return false;
    }
    // Set here, before the worker starts, and held by the batch alone until its end: each
    // file's run leaves it alone, so Stop is heard at any moment and never undone.
    AfxGetApp()->m_bRunning.store(1);
    // The request and the moved file list are captured by value, so the worker does not depend on
    // the caller's copies. The lock is released only after Run returns, which is after the idle
    // state and its notice.
    return m_worker.Start([this, request, files = std::move(files)] {
        Run(request, files);
        m_lock.Release();
    });
}

void BatchSave::EnterBusyState(const SaveRequest& request, int count)
{
    // A missing Browse control counts as enabled. The state is remembered so that the idle state
    // restores it rather than turning Browse on.
    m_browseWasEnabled = request.browse == nullptr || request.browse->IsWindowEnabled();
    Show(request.save, false);
    Show(request.stop, true);
    for (Control* c : {request.back, request.home, request.close, request.closeImage, request.browse})
        Enable(c, false);
    Show(request.statusText, true);
    Show(request.firstText, true);
    if (request.scanProgress) {
        request.scanProgress->SetPos(0);
        request.scanProgress->ShowWindow(true);
    }
    if (request.filesProgress) {
        // The files bar runs from 0 to the number of files and moves one step per file in Run.
        request.filesProgress->SetRange32(0, count);
        request.filesProgress->SetPos(0);
        request.filesProgress->ShowWindow(true);
    }
    SetText(request.secondText, Progress(m_summary, 0, count));
}

// The flag falls last, once nothing more is done on the page: the page may go from then on.
void BatchSave::EnterIdleState(const SaveRequest& request)
{
    Show(request.stop, false);
    Show(request.save, true);
    Show(request.statusText, false);
    Show(request.firstText, false);
    if (request.scanProgress)
        request.scanProgress->ShowWindow(false);
    if (request.filesProgress)
        request.filesProgress->ShowWindow(false);
    for (Control* c : {request.back, request.home, request.close, request.closeImage})
        Enable(c, true);
    Enable(request.browse, m_browseWasEnabled);
    SetText(request.secondText, "Repaired files: " + std::to_string(m_summary.repaired) + ", failed: " +
                                    std::to_string(m_summary.failed) + ", skipped: " +
                                    std::to_string(m_summary.skipped));
    MessageBox(request.page, BatchSummaryText(m_summary, request), MB_ICONINFORMATION);
    AfxGetApp()->m_bRunning.store(0);
}

BatchFile BatchSave::RecoverAndSave(const SaveRequest& request, const std::string& damaged)
{
    BatchFile file;
    file.damaged = damaged;
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    // The run reads the damaged file's path from the application, so it is set before each run.
    app->m_strFilePath = damaged;

    RecoveryPage page;
    page.window = request.page;  // the scanner's progress moves the first bar
    page.statusText = request.statusText;
    page.summaryText = request.firstText;
    RecoveryOptions options;
    // The run shows no slide preview and no messages of its own; the batch reports every outcome
    // in its summary.
    options.slidePreview = false;
    options.messages = false;
    options.heldLock = m_lock.IsHeld() ? &m_lock : nullptr;
    options.ownsRunningFlag = false;
    RecoveryResults results;
    const RecoveryEnd end = RecoveryThread(page, &results, options);
    // Read at once after the run: a cleared flag means Stop was pressed, because the run leaves
    // the flag alone.
    const bool stopAsked = app->m_bRunning.load() == 0;

    if (!RecoveryCompleted(end)) {
        // An unfinished run counts as Skipped when Stop caused it and as Failed otherwise. A
        // reason is recorded in both cases.
        file.outcome = stopAsked ? BatchFile::Outcome::Skipped : BatchFile::Outcome::Failed;
        file.reason = FailureReason(end);
        return file;
    }
    // A file whose recovery has completed is saved even when Stop came at its very end: the
    // work is done, and saving it takes a moment.
    std::string text;
    // The damaged path is passed so that, when saving beside the original, the destination is that
    // file's own folder.
    const std::string destination = SaveDestination(request, damaged, text);
    // The outcome starts as Failed, and only a complete save changes it to Repaired.
    file.outcome = BatchFile::Outcome::Failed;
    if (destination.empty()) {
        file.reason = "its folder can no longer be written";
        return file;
    }
    const SaveOutcome saved = WriteRecoveredFiles(destination, request.saveImages, damaged, results, text);
    file.package = saved.package;
    file.imagesFolder = saved.imagesFolder;
    if (saved.saved)
        file.outcome = BatchFile::Outcome::Repaired;
    else if (saved.package.empty())
        file.reason = "the repaired file could not be saved in " + destination;
    else
        file.reason = "its images could not all be saved in " + destination;
    return file;
}

void BatchSave::Run(const SaveRequest& request, const std::vector<std::string>& files)
{
    // The summary is reset for each batch, so Summary() shows only the last one.
    m_summary = BatchSummary();
    const int count = static_cast<int>(files.size());
    EnterBusyState(request, count);
    for (int i = 0; i < count; ++i) {
        BatchFile file;
        file.damaged = files[static_cast<std::size_t>(i)];
        // Once Stop clears the flag, each remaining file keeps BatchFile's default Skipped
        // outcome. It is still counted, listed and stepped on the bars.
        if (AfxGetApp()->m_bRunning.load() != 0) {
            if (request.scanProgress)
                request.scanProgress->SetPos(0);
            file = RecoverAndSave(request, file.damaged);
        }
        switch (file.outcome) {
        case BatchFile::Outcome::Repaired: ++m_summary.repaired; break;
        case BatchFile::Outcome::Failed: ++m_summary.failed; break;
        case BatchFile::Outcome::Skipped: ++m_summary.skipped; break;
        }
        m_summary.files.push_back(std::move(file));
        if (request.filesProgress)
            request.filesProgress->SetPos(i + 1);
        SetText(request.secondText, Progress(m_summary, i + 1, count));
    }
    // A batch counts as stopped whenever the flag is clear at the end. This includes a Stop that
    // came during the last file, which was still saved.
    m_summary.stopped = AfxGetApp()->m_bRunning.load() == 0;
    EnterIdleState(request);
}
