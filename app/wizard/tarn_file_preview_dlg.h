// The slide-preview page: starts the recovery run as it opens, shows its slides and images as
// thumbnails with its progress and statuses, and leads on to the save page, which saves from it.
#pragma once

#include "app/page_worker.h"
#include "app/recovery/recovery_results.h"
#include "app/recovery/recovery_run.h"
#include "app/recovery/save_request.h"
#include "app/wizard/tarn_wizard_page.h"
#include "platform/qt_image_list.h"

#include <atomic>
#include <memory>
#include <string>

class CTarnSaveFilesDlg;

class CTarnFilePreviewDlg : public CTarnWizardPage, public SaveProvider {
public:
    // The page's own controls (the frame's are in tarn_wizard_page.h).
    static constexpr int IDC_SLIDES_LIST = 1000;
    static constexpr int IDC_IMAGES_LIST = 1001;
    static constexpr int IDC_HOME_BUTTON = 1016;
    static constexpr int IDC_NEXT_BUTTON = 1018;
    static constexpr int IDC_SUMMARY_TEXT = 1019;
    static constexpr int IDC_PROGRESS = 1027;
    static constexpr int IDC_STATUS_TEXT = 1032;
    static constexpr int IDC_STOP_BUTTON = 1033;

    explicit CTarnFilePreviewDlg(QtDialog* parent);
    ~CTarnFilePreviewDlg() override;

    // Save on the single-file road: what this page's run kept, where the save page says.
    void SaveRecovered(const SaveRequest& request) override;

    // True once the run's thread has returned (also when it was never started).
    bool RunFinished() const { return m_worker.Done(); }
    RecoveryEnd LastEnd() const { return m_end.load(); }
    const RecoveryResults& Results() const { return m_results; }
    CTarnSaveFilesDlg* SavePage() const { return m_pSaveFilesDlg.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnBack();
    void OnStop();
    void OnNext();
    void ShowAsIconView(int id);
    void StartRun();

    std::unique_ptr<CTarnSaveFilesDlg> m_pSaveFilesDlg;
    QtImageList m_slideThumbnails;
    QtImageList m_imageThumbnails;
    RecoveryResults m_results;
    std::string m_filePath;  // the damaged file of this page's run
    std::atomic<RecoveryEnd> m_end{RecoveryEnd::InvalidFile};
    PageWorker m_worker;     // last: it goes first, before what the run uses
};
