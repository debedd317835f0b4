// The single-file recovery run: from clearing the work folder to the slide preview, shown on the
// controls of the page that drives it (the slide-preview page, the headless driver, the batch).
#pragma once

#include "platform/controls.h"
#include "platform/window.h"

#include <functional>

class ImageList;
class ListView;
class RecoveryResults;
class WorkDirLock;

// The controls a run drives. Any of them may be null: the run then leaves that part out (a
// batch has no slide list, the driver no buttons).
struct RecoveryPage {
    HWND window = nullptr;            // owns the run's messages, receives the scanner's progress
    Control* statusText = nullptr;    // 1032
    Control* summaryText = nullptr;   // 1019
    ProgressBar* progress = nullptr;  // 1027
    Control* stop = nullptr;          // 1033
    Control* next = nullptr;          // 1018
    Control* back = nullptr;          // 1010
    Control* home = nullptr;          // 1016
    Control* close = nullptr;         // 2
    Control* closeImage = nullptr;    // 1007
    ListView* imagesList = nullptr;   // 1001
    ImageList* imageThumbnails = nullptr;
    ListView* slidesList = nullptr;   // 1000
    ImageList* slideThumbnails = nullptr;
};

// The run's view of a set of controls kept as members under the names used here (status,
// summary, progress, stop, next, back, home, close, closeImage, images and the two thumbnail
// lists); slides may be null to leave the slide list out.
template <class Controls>
RecoveryPage PageOfControls(Controls& controls, ListView* slides)
{
    RecoveryPage page;
    page.statusText = &controls.status;
    page.summaryText = &controls.summary;
    page.progress = &controls.progress;
    page.stop = &controls.stop;
    page.next = &controls.next;
    page.back = &controls.back;
    page.home = &controls.home;
    page.close = &controls.close;
    page.closeImage = &controls.closeImage;
    page.imagesList = &controls.images;
    page.imageThumbnails = &controls.imageThumbnails;
    page.slidesList = slides;
    page.slideThumbnails = &controls.slideThumbnails;
    return page;
}

struct RecoveryOptions {
    // Steps 24 to 26 (the presentation application and the slide thumbnails). Without them the
    // run ends as completed once the rebuilt package is written.
    bool slidePreview = true;
    // The run's message boxes; a batch reports each file's end itself.
    bool messages = true;
    // The work folder's lock, when the caller already holds it for this run (a batch holds it
    // across its files); null: the run takes the lock itself and gives it up at its end.
    WorkDirLock* heldLock = nullptr;
    // False when the caller holds the running flag set across several runs (a batch): the run
    // then neither sets nor clears it, so a Stop between two runs is never overwritten.
    bool ownsRunningFlag = true;
};

// How a run ended.
enum class RecoveryEnd {
    InvalidFile,     // the damaged file no longer exists; nothing was touched
    Busy,            // another recovery holds the work folder; said so, nothing was touched
    TemplateWrite,   // the template package could not be written; the work folder stays
    Failure,         // the unpack or the rebuild failed (or was stopped during the unpack)
    ArchiveFailure,  // the rebuilt package could not be written
    Stopped,         // stopped between the rebuild and the end of the archive
    NoPowerPoint,    // completed; no presentation application for the slide preview
    ExportFailure,   // completed; the slide export failed or was stopped
    Success,         // completed with the slide preview (or without it, when none was asked for)
};

// True for the ends after which the rebuilt package is complete and kept in the results.
bool RecoveryCompleted(RecoveryEnd end);

// Runs one recovery of the application object's m_strFilePath in its m_nRecoveryMode on the
// calling thread, as the page's worker does. Before the work folder is deleted at an end that
// completed, the rebuilt package and the recovered image files move into results (which may
// be null). The application's running flag is the only coordination with the page.
RecoveryEnd RecoveryThread(const RecoveryPage& page, RecoveryResults* results, const RecoveryOptions& options = {});

// The worker's exit code: 1 after the success end, 0 after every other.
int RecoveryExitCode(RecoveryEnd end);

// Points at which tests may clear the running flag to stop a run in a given stage.
enum class RecoveryPoint {
    BeforeUnpack,           // the scanner then stops at its first test: a failed unpack
    AfterRebuild,           // the rebuild tests the flag only on entry, so this is a stop during it
    AfterFirstImage,        // after the first image thumbnail of the image stage
    BeforeArchive,          // the archive writer then stops before its first entry
    BeforeStartPowerPoint,  // the start does not look at the flag; the export does
    AfterFirstSlide,        // after the first slide thumbnail of the export
    Ended,                  // after the run's last step, before its caller goes on
};
using RecoveryCheckpoint = std::function<void(RecoveryPoint)>;
// Installs the function that every run calls at each point (empty: none); returns the old one.
RecoveryCheckpoint SetRecoveryCheckpoint(RecoveryCheckpoint checkpoint);
