// The save page: where the repaired output goes (a folder, or the source file's own folder)
// and whether the recovered images go too. Save hands these to the page that created it.
#pragma once

#include "app/recovery/save_request.h"
#include "app/wizard/tarn_wizard_page.h"

class CTarnSaveFilesDlg : public CTarnWizardPage {
public:
    // The page's own controls (the frame's are in tarn_wizard_page.h).
    static constexpr int IDC_SAVE_IMAGES = 1000;
    static constexpr int IDC_IMAGES_INFO = 1002;
    static constexpr int IDC_SAME_FOLDER_INFO = 1008;
    static constexpr int IDC_STOP = 1009;
    static constexpr int IDC_BROWSE = 1011;
    static constexpr int IDC_SAME_FOLDER = 1012;
    static constexpr int IDC_SECOND_TEXT = 1013;
    static constexpr int IDC_SCAN_PROGRESS = 1014;
    static constexpr int IDC_FIRST_TEXT = 1015;
    static constexpr int IDC_DESTINATION = 1016;
    static constexpr int IDC_FILES_PROGRESS = 1027;
    static constexpr int IDC_HOME = 1031;
    static constexpr int IDC_STATUS = 1032;
    static constexpr int IDC_SAVE = 1034;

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
