// The recovery-mode page: Standard or Advanced, refused while a PowerPoint window is open;
// Next stores the mode and opens the slide-preview or the multiple-files page.
#pragma once

#include "app/wizard/tarn_wizard_page.h"

#include <memory>
#include <string>
#include <vector>

class CTarnFilePreviewDlg;
class CTarnMultiplePowerpointFilesDlg;

// The window classes of PowerPoint's main window, in the order they are probed.
extern const std::vector<std::string> kPowerPointWindowClasses;

class CTarnRecoveryModeDlg : public CTarnWizardPage {
public:
    // The page's own controls (the frame's are in tarn_wizard_page.h).
    static constexpr int IDC_NEXT = 1008;
    static constexpr int IDC_STANDARD = 1012;
    static constexpr int IDC_ADVANCED = 1013;
    static constexpr int IDC_STANDARD_INFO = 1014;
    static constexpr int IDC_ADVANCED_INFO = 1015;

    explicit CTarnRecoveryModeDlg(QtDialog* parent);
    ~CTarnRecoveryModeDlg() override;

    // The slide-preview page that this page created last, or none.
    CTarnFilePreviewDlg* PreviewPage() const { return m_pPreviewDlg.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnStandard();
    void OnAdvanced();
    void OnStandardInfo();
    void OnAdvancedInfo();
    void OnBack();
    void OnNext();

    // The two roads after this page: one file with its slide preview (selection 1), or the
    // list of files (selection 2).
    void OpenPreviewPage();
    void OpenMultipleFilesPage();

    std::unique_ptr<CTarnFilePreviewDlg> m_pPreviewDlg;
    std::unique_ptr<CTarnMultiplePowerpointFilesDlg> m_pMultiplePowerpointFilesDlg;
};
