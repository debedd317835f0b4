// The save page: where the repaired output goes (a folder, or the source file's own folder)
// and whether the recovered images go too. Save hands these to the page that created it.
#pragma once

#include "app/recovery/save_request.h"
#include "app/wizard/tarn_wizard_page.h"

class CTarnSaveFilesDlg : public CTarnWizardPage {
public:
    explicit CTarnSaveFilesDlg(QtDialog* parent);
    ~CTarnSaveFilesDlg() override;

    // The page that saves: the slide-preview or the multiple-files page that created this one.
    void SetSaveProvider(SaveProvider* provider) { m_pSaveProvider = provider; }

protected:
    bool OnInitDialog() override;

private:
    void OnHomeButton();
    void OnSave();
    void OnSameFolder();
    void OnSameFolderInfo();
    void OnImagesInfo();
    void OnBrowse();
    void OnStop();

    SaveProvider* m_pSaveProvider = nullptr;
};
