// Save on the multiple-files road: every listed file recovered in turn with the chosen mode
// (the single-file run without the slide preview) and saved as the single-file Save saves.
#pragma once

#include "app/page_worker.h"
#include "app/recovery/save_request.h"
#include "package/work_dir_lock.h"

#include <string>
#include <vector>

struct BatchFile {
    enum class Outcome { Repaired, Failed, Skipped };
    std::string damaged;
    Outcome outcome = Outcome::Skipped;
    std::string package;       // the repaired package written, when repaired
    std::string imagesFolder;  // its images' folder, when made
    std::string reason;        // why it failed
};

struct BatchSummary {
    std::vector<BatchFile> files;  // in list order
    int repaired = 0;
    int failed = 0;
    int skipped = 0;
    bool stopped = false;
};

// The closing notice: the counts, the failed files with their reasons, and where the
// repaired files went.
std::string BatchSummaryText(const BatchSummary& summary, const SaveRequest& request);

class BatchSave {
public:
    // On the UI thread: checks the destination and takes the work folder's lock (a notice, and
    // false, when the destination is not usable or another recovery runs) and starts the worker that recovers and saves the files, showing the work on the save
    // page's controls and ending with the summary notice. False too while the last batch
    // has not made its last call on the page.
    bool Start(const SaveRequest& request, std::vector<std::string> files);
    bool Done() const { return m_worker.Done(); }
    void Join() { m_worker.Wait(); }
    // The last batch's outcome; read it once Done() is true.
    const BatchSummary& Summary() const { return m_summary; }

private:
    void Run(const SaveRequest& request, const std::vector<std::string>& files);
    void EnterBusyState(const SaveRequest& request, int count);
    void EnterIdleState(const SaveRequest& request);
    BatchFile RecoverAndSave(const SaveRequest& request, const std::string& damaged);

    BatchSummary m_summary;
    bool m_browseWasEnabled = true;
    // Held from Start to the end of the batch, so no other recovery comes between two files.
    WorkDirLock m_lock;
    PageWorker m_worker;
};
