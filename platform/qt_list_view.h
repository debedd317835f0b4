// The list-view stand-in on a QListWidget in icon mode: callable from any thread, every call
// runs on the widget's thread and the caller waits, as SendMessage does.
#pragma once

#include "platform/list_view.h"

class QListWidget;
class QtImageList;

class QtListView : public ListView {
public:
    explicit QtListView(QListWidget* widget);

    // Only a QtImageList can give the widget its icons; any other image list shows none.
    void SetImageList(ImageList* images) override;
    int GetItemCount() override;
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    bool EnsureVisible(int index, bool partialOK) override;
    double DevicePixelRatio() override;

private:
    QListWidget* m_widget;
    QtImageList* m_images = nullptr;
};
