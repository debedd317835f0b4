// The list-view stand-in on a QListWidget: items with text and an icon from the image list.
#include "platform/qt_list_view.h"

#include "platform/qt_image_list.h"
#include "platform/qt_ui_thread.h"

#include <QListWidget>

// Every call below hands its work to m_widget's thread through RunOnThreadOf and waits for it, so
// the widget must stay valid for as long as this view is used.
QtListView::QtListView(QListWidget* widget)
    : m_widget(widget)
{
}

void QtListView::SetImageList(ImageList* images)
{
    RunOnThreadOf(m_widget, [&] {
        // m_images is set on the widget's thread, the same thread InsertItem reads it on. The
        // dynamic_cast gives null for any other kind of image list, and items then get no icon.
        m_images = dynamic_cast<QtImageList*>(images);
        return 0;
    });
}

int QtListView::GetItemCount()
{
    return RunOnThreadOf(m_widget, [&] { return m_widget->count(); });
}

int QtListView::InsertItem(int index, const std::string& text, int imageIndex)
{
    return RunOnThreadOf(m_widget, [&] {
        // An index that is negative or past the end appends. For example, with 3 items, index 7
        // inserts at 3, and 3 is what the caller gets back as the item's row.
        const int at = index < 0 || index > m_widget->count() ? m_widget->count() : index;
        auto* item = new QListWidgetItem(QString::fromStdString(text));
        if (m_images)
            item->setIcon(m_images->Icon(imageIndex));
        m_widget->insertItem(at, item);
        return at;
    });
}

bool QtListView::EnsureVisible(int index, bool partialOK)
{
    return RunOnThreadOf(m_widget, [&] {
        // item gives null for an index outside the list; that is answered as false, with no
        // scrolling.
        QListWidgetItem* item = m_widget->item(index);
        if (!item)
            return false;
        // Partly visible is not enough unless allowed: scroll until the whole item shows.
        const QRect shown = m_widget->viewport()->rect();
        const QRect at = m_widget->visualItemRect(item);
        // With partialOK any overlap with the viewport counts as visible; without it the item's
        // whole rectangle must lie inside.
        if (!(partialOK ? shown.intersects(at) : shown.contains(at)))
            m_widget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        return true;
    });
}

double QtListView::DevicePixelRatio()
{
    return RunOnThreadOf(m_widget, [&] { return m_widget->devicePixelRatioF(); });
}
