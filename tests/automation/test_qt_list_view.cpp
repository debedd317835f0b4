// The Qt list view and image list: items and icons filled from a worker thread while the UI
// thread runs its loop, as the slide export does.
#include "automation/thumbnail.h"
#include "platform/qt_image_list.h"
#include "platform/qt_list_view.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <thread>

namespace {

TEST(QtListView, AWorkerAddsThumbnailsThroughTheUiThread)
{
    // Owned by the test: an application left to static destruction outlives Qt's own globals.
    int argc = 1;
    char name[] = "test_qt_list_view";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TempDir dir;
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(qRgb(30, 60, 90));
    const std::string path = (dir / "slide.bmp").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));

    QListWidget widget;
    widget.setViewMode(QListView::IconMode);
    widget.setIconSize(QSize(200, 200));
    widget.resize(260, 260);
    widget.show();
    QtListView list(&widget);
    QtImageList images;

    std::atomic<bool> done{false};
    std::vector<int> indexes;
    std::thread worker([&] {
        for (int i = 0; i < 6; ++i) {
            indexes.push_back(AddThumbnail(path, &list, &images, "Slide"));
            if (indexes.back() > 0)
                list.EnsureVisible(indexes.back() - 1, false);
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 120000));
    worker.join();

    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(widget.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(widget.item(i)->text().toStdString(), "Slide" + std::to_string(i + 1));
        EXPECT_FALSE(widget.item(i)->icon().isNull());
    }
    // Item 4 was asked to be entirely visible last: the view has scrolled down to it.
    const QRect shown = widget.viewport()->rect();
    EXPECT_TRUE(shown.contains(widget.visualItemRect(widget.item(4))));
    EXPECT_GT(widget.verticalScrollBar()->value(), 0);
    EXPECT_EQ(images.GetImageCount(), 6);
}

}  // namespace
