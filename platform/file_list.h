// The report-style list stand-in: rows of text in columns, a small image per row and a
// selection of several rows. Implementations hand every call to the UI thread and wait.
#pragma once

#include <string>
#include <vector>

class ImageList;

class FileList {
public:
    virtual ~FileList() = default;
    // LVM_INSERTCOLUMN, left-aligned, width in pixels.
    virtual void InsertColumn(int column, const std::string& heading, int width) = 0;
    // LVM_SETIMAGELIST with LVSIL_SMALL.
    virtual void SetImageList(ImageList* images) = 0;
    virtual int GetItemCount() = 0;
    // Inserts a row with the text in column 0; returns its index or -1.
    virtual int InsertItem(int index, const std::string& text, int imageIndex) = 0;
    // The text of every row in the column, top first (empty texts for a bad column).
    virtual std::vector<std::string> GetColumnTexts(int column) = 0;
    virtual bool EnsureVisible(int index, bool partialOK) = 0;
    virtual bool DeleteItem(int index) = 0;
    virtual void DeleteAllItems() = 0;
    // LVM_GETNEXTITEM with LVNI_SELECTED: the first selected row after `start` (-1: from the
    // top), or -1 when there is none.
    virtual int GetNextSelectedItem(int start) = 0;
    virtual void SetItemSelected(int index, bool selected) = 0;
};
