// The report-style list stand-in on a QTableWidget: gridlines, whole rows selected, several
// at a time, each cell's text as its tooltip. Callable from any thread, as SendMessage is.
#pragma once

#include "platform/file_list.h"

class QTableWidget;
class QtImageList;

class QtFileList : public FileList {
public:
    // Sets the widget up as a report view with no rows and no columns yet.
    explicit QtFileList(QTableWidget* widget);

    void InsertColumn(int column, const std::string& heading, int width) override;
    // Only a QtImageList can give the rows their icons; any other image list shows none.
    void SetImageList(ImageList* images) override;
    int GetItemCount() override;
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    std::vector<std::string> GetColumnTexts(int column) override;
    bool EnsureVisible(int index, bool partialOK) override;
    bool DeleteItem(int index) override;
    void DeleteAllItems() override;
    int GetNextSelectedItem(int start) override;
    void SetItemSelected(int index, bool selected) override;

private:
    QTableWidget* m_widget;
    QtImageList* m_images = nullptr;
};
