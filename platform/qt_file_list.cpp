// The report-style list stand-in on a QTableWidget.
#include "platform/qt_file_list.h"

#include "platform/qt_image_list.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QPixmap>
#include <QTableWidget>
#include <QThread>

QtFileList::QtFileList(QTableWidget* widget)
    : m_widget(widget)
{
    m_widget->setColumnCount(0);
    m_widget->setRowCount(0);
    m_widget->setShowGrid(true);
    m_widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_widget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_widget->setWordWrap(false);
    m_widget->setIconSize(QSize(16, 16));
    m_widget->verticalHeader()->hide();
    m_widget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_widget->horizontalHeader()->setStretchLastSection(false);
    m_widget->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

template <typename F>
auto QtFileList::OnWidgetThread(F&& work) -> decltype(work())
{
    if (QThread::currentThread() == m_widget->thread())
        return work();
    // A blocking queued call to one's own thread would deadlock, hence the test above.
    decltype(work()) result{};
    QMetaObject::invokeMethod(
        m_widget, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

void QtFileList::InsertColumn(int column, const std::string& heading, int width)
{
    OnWidgetThread([&] {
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
    OnWidgetThread([&] {
        m_images = dynamic_cast<QtImageList*>(images);
        return 0;
    });
}

int QtFileList::GetItemCount()
{
    return OnWidgetThread([&] { return m_widget->rowCount(); });
}

int QtFileList::InsertItem(int index, const std::string& text, int imageIndex)
{
    return OnWidgetThread([&] {
        if (m_widget->columnCount() == 0)
            return -1;
        const int at = index < 0 || index > m_widget->rowCount() ? m_widget->rowCount() : index;
        m_widget->insertRow(at);
        const QString shown = QString::fromStdString(text);
        auto* item = new QTableWidgetItem(shown);
        // The info tip: a path wider than its column can still be read whole.
        item->setToolTip(shown);
        if (m_images) {
            const QImage image = m_images->Image(imageIndex);
            if (!image.isNull())
                item->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        m_widget->setItem(at, 0, item);
        return at;
    });
}

std::string QtFileList::GetItemText(int index, int column)
{
    return OnWidgetThread([&] {
        const QTableWidgetItem* item = m_widget->item(index, column);
        return item ? item->text().toStdString() : std::string();
    });
}

bool QtFileList::EnsureVisible(int index, bool partialOK)
{
    return OnWidgetThread([&] {
        QTableWidgetItem* item = m_widget->item(index, 0);
        if (!item)
            return false;
        const QRect shown = m_widget->viewport()->rect();
        const QRect at = m_widget->visualItemRect(item);
        if (!(partialOK ? shown.intersects(at) : shown.contains(at)))
            m_widget->scrollToItem(item, QAbstractItemView::EnsureVisible);
        return true;
    });
}

bool QtFileList::DeleteItem(int index)
{
    return OnWidgetThread([&] {
        if (index < 0 || index >= m_widget->rowCount())
            return false;
        m_widget->removeRow(index);
        return true;
    });
}

void QtFileList::DeleteAllItems()
{
    OnWidgetThread([&] {
        m_widget->setRowCount(0);
        return 0;
    });
}

int QtFileList::GetNextSelectedItem(int start)
{
    return OnWidgetThread([&] {
        const QItemSelectionModel* selection = m_widget->selectionModel();
        for (int row = start < 0 ? 0 : start + 1; row < m_widget->rowCount(); ++row)
            if (selection->isRowSelected(row, QModelIndex()))
                return row;
        return -1;
    });
}

void QtFileList::SetItemSelected(int index, bool selected)
{
    OnWidgetThread([&] {
        if (index < 0 || index >= m_widget->rowCount() || m_widget->columnCount() == 0)
            return 0;
        const QModelIndex cell = m_widget->model()->index(index, 0);
        m_widget->selectionModel()->select(
            cell, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                      QItemSelectionModel::Rows);
        return 0;
    });
}
