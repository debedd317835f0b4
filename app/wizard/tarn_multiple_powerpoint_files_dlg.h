// The multiple-files page: the user builds a list of decks (Add files, Search files, Remove
// files, Remove All) and goes on to the save page, whose Save recovers every listed deck.
#pragma once

#include "app/multiple_files/batch_save.h"
#include "app/multiple_files/file_list_builder.h"
#include "app/recovery/save_request.h"
#include "app/wizard/tarn_wizard_page.h"
#include "platform/qt_file_list.h"
#include "platform/qt_image_list.h"

#include <memory>
#include <string>
#include <vector>

class CTarnSaveFilesDlg;

inline constexpr int IDC_FILES_LIST = 1021;
inline constexpr int IDC_ADD_FILES = 1025;
inline constexpr int IDC_SEARCH_FILES = 1022;
inline constexpr int IDC_REMOVE_FILES = 1023;
inline constexpr int IDC_REMOVE_ALL = 1009;
inline constexpr int IDC_FILES_NEXT = 1008;
inline constexpr int IDC_FILES_STOP = 1033;
inline constexpr int IDC_FILES_HOME = 1016;
inline constexpr int IDC_FILES_STATUS = 1032;
inline constexpr int IDC_FILES_PROGRESS = 1027;
inline constexpr int IDC_FILES_COUNT_LABEL = 1028;
inline constexpr int IDC_FILES_CURRENT = 1015;
inline constexpr int IDC_FILES_COUNT = 1029;

class CTarnMultiplePowerpointFilesDlg : public CTarnWizardPage, public SaveProvider {
public:
    explicit CTarnMultiplePowerpointFilesDlg(QtDialog* parent);
    ~CTarnMultiplePowerpointFilesDlg() override;

    int IsNotInList(const std::string& path);
    int FindPptxFiles(std::string folder, std::string extension);
    // The listed paths, in list order.
    std::vector<std::string> ListedFiles();

    // The save page's Save: recovers and saves every listed file on a worker.
    void SaveRecovered(const SaveRequest& request) override;

    CTarnSaveFilesDlg* SavePage() const { return m_pSaveFilesDlg.get(); }
    // The list work and the batch, for tests that wait for their workers.
    FileListBuilder* Files() const { return m_files.get(); }
    BatchSave& Batch() { return m_batch; }

protected:
    bool OnInitDialog() override;

private:
    // The guard of the list buttons: the running flag, or a worker still ending.
    bool GuardListWork();
    void OnAddFiles();
    void OnSearchFiles();
    void OnRemoveFiles();
    void OnRemoveAll();
    void OnNext();
    void OnStop();

    QtImageList m_fileImages;
    std::unique_ptr<QtFileList> m_listFiles;
    std::unique_ptr<FileListBuilder> m_files;
    std::unique_ptr<CTarnSaveFilesDlg> m_pSaveFilesDlg;
    BatchSave m_batch;  // last: its worker is joined before the save page it drives goes
};
