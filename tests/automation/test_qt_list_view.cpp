// The Qt list view and image list: items and icons filled from a worker thread while the UI
// thread runs its loop, as the slide export does; thumbnails sharp on a scale-2 screen, a
// selected one still readable in the program's look, and thousands of them in little memory.
#include "automation/thumbnail.h"
#include "platform/qt_image_list.h"
#include "platform/qt_list_view.h"
#include "tests/support/address_space.h"
#include "tests/support/program_look.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

TEST(QtListView, AWorkerAddsThumbnailsThroughTheUiThread)
{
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

// An icon-mode list of thumbnails, as the slide-preview page has them, shown.
void ShowAsThumbnails(QListWidget& widget)
{
    widget.setViewMode(QListView::IconMode);
    widget.setIconSize(QSize(200, 200));
    widget.setProperty("thumbnails", true);
    widget.resize(260, 280);
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget, 30000));
}

std::string SavedPicture(const TempDir& dir, const char* name, const QImage& picture)
{
    const std::string path = (dir / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    return path;
}

// On a scale-2 screen (the application of this process): what is wrong with the thumbnail
// made and painted, or nothing.
std::string PaintedAtTwiceThePixels()
{
    TempDir dir;
    // Columns one pixel wide, red and blue in turn: only full resolution keeps them apart.
    QImage stripes(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            stripes.setPixel(x, y, x % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const std::string path = SavedPicture(dir, "stripes.png", stripes);

    QListWidget widget;
    ShowAsThumbnails(widget);
    QtListView list(&widget);
    QtImageList images;
    if (list.DevicePixelRatio() != 2.0)
        return "the list's pixel ratio is " + std::to_string(list.DevicePixelRatio());
    AddThumbnail(path, &list, &images, "Slide");
    if (images.Image(0).size() != QSize(400, 400))
        return "the thumbnail is " + std::to_string(images.Image(0).width()) + " pixels wide";

    const QRect item = widget.visualItemRect(widget.item(0));
    const QImage shown = widget.viewport()->grab().toImage();
    if (shown.devicePixelRatio() != 2.0)
        return "the list was painted at a pixel ratio of " + std::to_string(shown.devicePixelRatio());
    // The middle row of the thumbnail, in device pixels: neighbours are red and blue.
    const QPoint centre = item.center() * 2;
    int alternations = 0;
    for (int x = centre.x() - 20; x < centre.x() + 20; ++x) {
        const QRgb a = shown.pixel(x, centre.y() - 60), b = shown.pixel(x + 1, centre.y() - 60);
        if ((qRed(a) > 200 && qBlue(b) > 200) || (qBlue(a) > 200 && qRed(b) > 200))
            ++alternations;
    }
    return alternations > 30 ? std::string() : "only " + std::to_string(alternations) + " stripes were told apart";
}

// A child's exit code: 0 when nothing is wrong, else 1 with what is wrong on its error output,
// which the parent's failure shows.
int Told(const std::string& wrong)
{
    std::fputs(wrong.c_str(), stderr);
    return wrong.empty() ? 0 : 1;
}

TEST(QtListView, OnAScaleTwoScreenThumbnailsAreMadeAndPaintedAtTwiceThePixels)
{
    // The scale is read when the application starts: the test runs in a child started afresh
    // with it, whose application is made at scale 2.
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(Told(PaintedAtTwiceThePixels())), ::testing::ExitedWithCode(0), "");
    ::unsetenv("QT_SCALE_FACTOR");
}

TEST(QtListView, ASelectedThumbnailKeepsItsColoursWithTheSelectionAroundIt)
{
    const ProgramLook look;
    ASSERT_TRUE(look.Loaded());
    TempDir dir;
    // A slide: white, with a dark line of "text" across it.
    QImage slide(400, 300, QImage::Format_RGB32);
    slide.fill(Qt::white);
    for (int y = 140; y < 160; ++y)
        for (int x = 40; x < 360; ++x)
            slide.setPixel(x, y, qRgb(30, 30, 30));
    const std::string path = SavedPicture(dir, "slide.png", slide);

    QListWidget widget;
    ShowAsThumbnails(widget);
    QtListView list(&widget);
    QtImageList images;
    AddThumbnail(path, &list, &images, "Slide");
    widget.setFocus();
    const QRect item = widget.visualItemRect(widget.item(0));  // laid out now
    const QImage plain = widget.viewport()->grab().toImage();
    QTest::keyClick(&widget, Qt::Key_Home);
    ASSERT_TRUE(widget.item(0)->isSelected());
    const QImage selected = widget.viewport()->grab().toImage();

    // The thumbnail is where its black frame's long lines stand; the selection shows around it.
    QRect framed;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        for (int x = item.left(); x <= item.right(); ++x) {
            int row = 0, column = 0;
            for (int i = 0; i < 150; ++i) {
                row += plain.pixel(qMin(x + i, plain.width() - 1), y) == qRgb(0, 0, 0);
                column += plain.pixel(x, qMin(y + i, plain.height() - 1)) == qRgb(0, 0, 0);
            }
            if (row == 150 || column == 150)
                framed |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_EQ(framed.size(), QSize(200, 200));
    int white = 0, dark = 0, changedAround = 0;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        for (int x = item.left(); x <= item.right(); ++x) {
            const QRgb before = plain.pixel(x, y), after = selected.pixel(x, y);
            if (!framed.contains(x, y)) {
                changedAround += before != after;
                continue;
            }
            if (before == qRgb(255, 255, 255)) {
                if (qRed(after) < 235 || qGreen(after) < 225 || qBlue(after) < 200) {
                    ADD_FAILURE() << "white of the slide turned " << std::hex << after << " at " << std::dec << x
                                  << "," << y;
                    return;
                }
                ++white;
            }
            if (qRed(before) < 60 && qGreen(before) < 60 && qRed(after) < 60 && qGreen(after) < 60)
                ++dark;
        }
    }
    // The slide's white and its text both read as before; the selection shows all the same.
    EXPECT_GT(white, 20000);
    EXPECT_GT(dark, 2000);
    EXPECT_GT(changedAround, 400);
}

#if !defined(__SANITIZE_ADDRESS__)
// 2,000 shown thumbnails within 128 MiB more address space; as pixels they would need 640 MB
// (each once in the image list and once in its icon). Made at once, or (deferred) when the list
// paints them. 0 when each shows its own picture.
int ShowThousandsWithinALimit(const std::string& red, const std::string& green, bool deferred)
{
    QListWidget widget;
    ShowAsThumbnails(widget);
    QtListView list(&widget);
    QtImageList images;
    if (LimitAddressSpace(128u << 20) == 0)
        return 2;
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        const std::string& path = i % 2 == 0 ? red : green;
        if (deferred)
            AddPictureThumbnail(std::make_shared<ThumbnailSource>(path), &list, &images, "Image");
        else
            AddThumbnail(path, &list, &images, "Image");
    }
    if (widget.count() != kCount || images.GetImageCount() != kCount)
        return 3;
    for (int i : {0, 1, kCount - 2, kCount - 1}) {
        widget.scrollToItem(widget.item(i));
        const QRect item = widget.visualItemRect(widget.item(i));
        const QRgb middle = widget.viewport()->grab().toImage().pixel(item.center().x(), item.top() + 100);
        if (i % 2 == 0 ? qRed(middle) < 200 || qGreen(middle) > 60 : qGreen(middle) < 100 || qRed(middle) > 60)
            return 4;
    }
    return 0;
}

TEST(QtListView, ThousandsOfThumbnailsAreShownInBoundedMemory)
{
    TempDir dir;
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(qRgb(230, 20, 20));
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(qRgb(20, 160, 20));
    const std::string redPath = SavedPicture(dir, "red.png", red);
    const std::string greenPath = SavedPicture(dir, "green.png", green);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedTmpdir childFolders(dir.path());
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "made when shown" : "made at once");
        EXPECT_EXIT(std::_Exit(ShowThousandsWithinALimit(redPath, greenPath, deferred)), ::testing::ExitedWithCode(0),
                    "");
    }
}
#endif

}  // namespace
