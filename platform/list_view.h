// The list-view stand-in: a list of items with text and an image index into its image list.
// Implementations hand every call to the UI thread and wait, as SendMessage does.
#pragma once

#include <string>

class ImageList;

class ListView {
public:
    virtual ~ListView() = default;
    // LVM_SETIMAGELIST with LVSIL_NORMAL.
    virtual void SetImageList(ImageList* images) = 0;
    // LVM_GETITEMCOUNT.
    virtual int GetItemCount() = 0;
    // LVM_INSERTITEM with text and image; returns the new item's index or -1.
    virtual int InsertItem(int index, const std::string& text, int imageIndex) = 0;
    // LVM_ENSUREVISIBLE.
    virtual bool EnsureVisible(int index, bool partialOK) = 0;
    // Device pixels per pixel of the screen that shows the list (2 on a scale-2 screen), so
    // that its images can be made sharp there; 1 for a list that is not shown.
    virtual double DevicePixelRatio() { return 1.0; }
};
