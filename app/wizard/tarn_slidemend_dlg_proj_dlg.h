// The main page: one damaged file (typed or browsed) or the multiple-files road; Next checks
// the path, stores the choice in the application object and opens the recovery-mode page.
#pragma once

#include "app/wizard/tarn_recovery_mode_dlg.h"
#include "app/wizard/tarn_wizard_page.h"

#include <memory>

class CTarnSlidemendDlgProjDlg : public CTarnWizardPage {
public:
    // The page's own controls (the frame's are in tarn_wizard_page.h).
    static constexpr int IDC_SINGLE_FILE = 1000;
    static constexpr int IDC_MULTIPLE_FILES = 1001;
    static constexpr int IDC_FILE_PATH = 1002;
    static constexpr int IDC_NEXT = 1008;
    static constexpr int IDC_BROWSE = 1009;

    CTarnSlidemendDlgProjDlg();
    ~CTarnSlidemendDlgProjDlg() override;

    CTarnRecoveryModeDlg* RecoveryModePage() const { return m_pRecoveryModeDlg.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnSingleFile();
    void OnMultipleFiles();
    void OnBrowse();
    void OnNext();

    std::unique_ptr<CTarnRecoveryModeDlg> m_pRecoveryModeDlg;
};
