// The report-style list stand-in on a QTableWidget.
#include "platform/qt_file_list.h"

#include "platform/qt_controls.h"
#include "platform/qt_image_list.h"
#include "platform/qt_ui_thread.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTableWidget>

QtFileList::QtFileList(QTableWidget* widget)
    : m_widget(widget)
{
    // The list starts with no columns, so InsertItem returns -1 and SetItemSelected does nothing
    // until InsertColumn has added one.
    m_widget->setColumnCount(0);
    m_widget->setRowCount(0);
    m_widget->setShowGrid(true);
    m_widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows are selected, several at once, which GetNextSelectedItem walks row by row.
    m_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_widget->setWordWrap(false);
    // Tab leaves the list for the next control, as it does a list view of a dialog.
    m_widget->setTabKeyNavigation(false);
    m_widget->setIconSize(QSize(16, 16));
    m_widget->verticalHeader()->hide();
    m_widget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_widget->horizontalHeader()->setStretchLastSection(false);
    m_widget->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void QtFileList::InsertColumn(int column, const std::string& heading, int width)
{
    RunOnUiThread([&] {
        // A negative or too-large column appends at the end: with 2 columns, column 5 or -1 goes
        // in at 2.
        const int at = column < 0 || column > m_widget->columnCount() ? m_widget->columnCount() : column;
        m_widget->insertColumn(at);
        auto* header = new QTableWidgetItem(QString::fromStdString(heading));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_widget->setHorizontalHeaderItem(at, header);
        m_widget->setColumnWidth(at, width);
        return 0;
    });
}

void QtFileList::SetImageList(ImageList* images)
{
    RunOnUiThread([&] {
        // The dynamic_cast gives null for any other image list, so rows inserted from then on get
        // no icon; rows already in place keep theirs.
        m_images = dynamic_cast<QtImageList*>(images);
        return 0;
    });
}

int QtFileList::GetItemCount()
{
    return RunOnUiThread([&] { return m_widget->rowCount(); });
}

int QtFileList::InsertItem(int index, const std::string& text, int imageIndex)
{
    return RunOnUiThread([&] {
        if (m_widget->columnCount() == 0)
            return -1;
        // The same clamping as for columns, and the row actually used is returned: index 10 with 3
        // rows inserts and returns 3.
        const int at = index < 0 || index > m_widget->rowCount() ? m_widget->rowCount() : index;
        m_widget->insertRow(at);
        auto* item = new QTableWidgetItem(QString::fromStdString(text));
        // The info tip: a path wider than its column can still be read whole.
        item->setToolTip(PlainToolTip(text));
        if (m_images) {
            const QImage image = m_images->Image(imageIndex);
            // When the image list gives a null image for this index, the row goes without an icon.
            if (!image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        // Only column 0 gets a cell here; the row's other columns stay empty.
        m_widget->setItem(at, 0, item);
        return at;
    });
}

std::vector<std::string> QtFileList::GetColumnTexts(int column)
{
    return RunOnUiThread([&] {
        std::vector<std::string> texts;
        for (int row = 0; row < m_widget->rowCount(); ++row) {
            const QTableWidgetItem* item = m_widget->item(row, column);
            // A row with no cell in that column, such as any column past 0 here, reports an empty
            // string.
            texts.push_back(item ? item->text().toStdString() : std::string());
        }
        return texts;
    });
}

bool QtFileList::EnsureVisible(int index, bool partialOK)
{
    return RunOnUiThread([&] {
        QTableWidgetItem* item = m_widget->item(index, 0);
        // No cell in column 0 means the index is out of range, and the call reports false without
        // scrolling.
        if (!item)
            return false;
        const QRect shown = m_widget->viewport()->rect();
        const QRect at = m_widget->visualItemRect(item);
        // With partialOK any overlap with the viewport counts as shown; otherwise the whole row
        // must lie inside. It scrolls only when the row is not shown.
        if (!(partialOK ? shown.intersects(at) : shown.contains(at)))
            m_widget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        return true;
    });
}

bool QtFileList::DeleteItem(int index)
{
    return RunOnUiThread([&] {
        if (index < 0 || index >= m_widget->rowCount())
            return false;
        m_widget->removeRow(index);
        return true;
    });
}

void QtFileList::DeleteAllItems()
{
    RunOnUiThread([&] {
        // All rows go, but the columns and their headings stay.
        m_widget->setRowCount(0);
        return 0;
    });
}

int QtFileList::GetNextSelectedItem(int start)
{
    return RunOnUiThread([&] {
        const QItemSelectionModel* selection = m_widget->selectionModel();
        // A negative start searches from row 0, any other from the row after it, so passing back
        // the last result finds the next; -1 when none is left.
        for (int row = start < 0 ? 0 : start + 1; row < m_widget->rowCount(); ++row)
            if (selection->isRowSelected(row, QModelIndex()))
                return row;
        return -1;
    });
}

void QtFileList::SetItemSelected(int index, bool selected)
{
    RunOnUiThread([&] {
        if (index < 0 || index >= m_widget->rowCount() || m_widget->columnCount() == 0)
            return 0;
        // The cell in column 0 exists only when there is a column, as checked above.
        const QModelIndex cell = m_widget->model()->index(index, 0);
        m_widget->selectionModel()->select(
            cell, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                      QItemSelectionModel::Rows);
        return 0;
    });
}
