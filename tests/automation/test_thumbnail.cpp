// The thumbnail procedure: exact size at the screen's pixel ratio, black frame, white made
// transparent, item numbering, a placeholder for files that are not images, and no thumbnail
// (the run going on) when memory for one cannot be had, so items and images stay in step.
#include "automation/thumbnail.h"
#include "platform/qt_image_list.h"
#include "tests/automation/recording_controls.h"
#include "tests/support/address_space.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sched.h>
#include <sys/mman.h>

namespace {

namespace fs = std::filesystem;

bool EdgesOpaqueBlack(const QImage& image)
{
    for (int i = 0; i < 200; ++i) {
        for (QPoint p : {QPoint(i, 0), QPoint(i, 199), QPoint(0, i), QPoint(199, i)}) {
            if (image.pixel(p) != 0xFF000000u)
                return false;
        }
    }
    return true;
}

class Thumbnail : public ::testing::Test {
protected:
    std::string Picture(const std::string& name, const QImage& image, const char* format)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }

    TempDir dir;
    RecordingListView list;
    QtImageList images;
};

TEST_F(Thumbnail, ScalesToExactly200SquareFramesInBlackAndMasksWhite)
{
    // Left half white, right half red, and a wide aspect that must not be kept.
    QImage picture(640, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 160; ++y)
        for (int x = 320; x < 640; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    const std::string path = Picture("slide.bmp", picture, "BMP");

    const QImage thumbnail = MakeFramedThumbnail(path);
    ASSERT_EQ(thumbnail.size(), QSize(200, 200));
    EXPECT_TRUE(EdgesOpaqueBlack(thumbnail));
    EXPECT_EQ(thumbnail.pixel(150, 100), qRgb(255, 0, 0));

    EXPECT_EQ(AddThumbnail(path, &list, &images, "Slide"), 0);
    const QImage shown = images.Image(0);
    EXPECT_TRUE(EdgesOpaqueBlack(shown));
    EXPECT_EQ(qAlpha(shown.pixel(50, 100)), 0);  // white became transparent
    EXPECT_EQ(shown.pixel(150, 100), qRgb(255, 0, 0));
    EXPECT_EQ(list.calls, (std::vector<std::string>{"SetImageList", "InsertItem(0,Slide1,0)"}));
}

TEST_F(Thumbnail, ItemsAreNumberedFromTheListsCountAndUnreadableFilesGetAPlaceholder)
{
    QImage transparent(100, 100, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const std::string png = Picture("clear.png", transparent, "PNG");
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(qRgb(0, 128, 0));
    const std::string jpeg = Picture("photo.jpg", photo, "JPG");
    const std::string broken = (dir / "broken.emf").string();
    WriteFileBytes(broken, "not an image at all");
    const std::string missing = (dir / "missing.gif").string();

    const std::vector<std::string> paths = {png, broken, jpeg, missing};
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(AddThumbnail(paths[i], &list, &images, "Image"), static_cast<int>(i));

    ASSERT_EQ(list.items.size(), 4u);
    ASSERT_EQ(images.GetImageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.items[static_cast<size_t>(i)].text, "Image" + std::to_string(i + 1));
        EXPECT_EQ(list.items[static_cast<size_t>(i)].image, i);
        EXPECT_TRUE(EdgesOpaqueBlack(images.Image(i))) << i;
    }
    // A transparent picture shows white, which the mask makes transparent.
    EXPECT_EQ(qAlpha(images.Image(0).pixel(100, 100)), 0);
    // The JPEG loads (through the image-format plugin) and keeps its colour.
    const QRgb green = images.Image(2).pixel(100, 100);
    EXPECT_LT(qRed(green), 20);
    EXPECT_GT(qGreen(green), 100);
    // The placeholders are drawn, not blank: not everything inside the frame is masked away.
    EXPECT_EQ(qAlpha(images.Image(1).pixel(50, 100)), 255);
    EXPECT_EQ(images.Image(1), images.Image(3));
}

// A recovered picture may be one of tens of thousands: its thumbnail is made when it is shown,
// from where its file is then, and nothing shows while that file is being moved. A picture too
// large to decode while the list paints has its thumbnail made at once.
TEST_F(Thumbnail, APicturesThumbnailIsMadeWhenShownFromWhereItsFileIsThen)
{
    auto filled = [](QSize size, QRgb colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const QRgb red = qRgb(230, 20, 20), green = qRgb(20, 160, 20);
    const std::string small = Picture("small.png", filled(QSize(64, 48), red), "PNG");
    const std::string large = Picture("large.png", filled(QSize(1100, 1000), red), "PNG");
    auto smallSource = std::make_shared<ThumbnailSource>(small);
    auto largeSource = std::make_shared<ThumbnailSource>(large);
    EXPECT_EQ(AddPictureThumbnail(smallSource, &list, &images, "Image"), 0);
    EXPECT_EQ(AddPictureThumbnail(largeSource, &list, &images, "Image"), 1);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"SetImageList", "InsertItem(0,Image1,0)", "SetImageList",
                                                    "InsertItem(1,Image2,1)"}));
    ASSERT_EQ(images.GetImageCount(), 2);

    // Both files move, and now hold green pictures.
    fs::remove(small);
    fs::remove(large);
    EXPECT_TRUE(images.Image(0).isNull()) << "a file that is not there yet shows nothing";
    const std::string movedSmall = Picture("kept-small.png", filled(QSize(64, 48), green), "PNG");
    const std::string movedLarge = Picture("kept-large.png", filled(QSize(1100, 1000), green), "PNG");
    smallSource->MoveTo(movedSmall);
    largeSource->MoveTo(movedLarge);

    const QImage shownSmall = images.Image(0);
    ASSERT_EQ(shownSmall.size(), QSize(200, 200));
    EXPECT_TRUE(EdgesOpaqueBlack(shownSmall));
    EXPECT_EQ(shownSmall.pixel(100, 100), green) << "made from the file where it is now";
    const QImage shownLarge = images.Image(1);
    ASSERT_EQ(shownLarge.size(), QSize(200, 200));
    EXPECT_EQ(shownLarge.pixel(100, 100), red) << "made when it was added";
    // An unreadable file gets the placeholder as before, when it is shown.
    const std::string broken = (dir / "broken.png").string();
    WriteFileBytes(broken, "x");
    EXPECT_EQ(AddPictureThumbnail(std::make_shared<ThumbnailSource>(broken), &list, &images, "Image"), 2);
    EXPECT_EQ(images.Image(2), images.Image(AddThumbnail(broken, &list, &images, "Image")));
    EXPECT_EQ(qAlpha(images.Image(2).pixel(50, 100)), 255);
}

// Left half blue, right half red.
QImage Halves(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::fill(line + side / 2, line + side, qRgb(255, 0, 0));
    }
    return picture;
}

bool ShowsHalves(const QImage& thumbnail)
{
    const QRgb left = thumbnail.pixel(50, 100), right = thumbnail.pixel(150, 100);
    return qBlue(left) > 200 && qRed(left) < 40 && qRed(right) > 200 && qBlue(right) < 40;
}

TEST_F(Thumbnail, AnEightThousandTwoHundredSquarePictureGetsARealThumbnail)
{
    // 8,200 x 8,200 at 32 bits is past Qt's allocation limit.
    QImageWriter writer(QString::fromStdString((dir / "huge.png").string()), "PNG");
    writer.setCompression(1);
    ASSERT_TRUE(writer.write(Halves(8200)));
    const int limit = QImageReader::allocationLimit();
    const QImage thumbnail = MakeFramedThumbnail((dir / "huge.png").string());
    ASSERT_EQ(thumbnail.size(), QSize(200, 200));
    EXPECT_TRUE(EdgesOpaqueBlack(thumbnail));
    EXPECT_TRUE(ShowsHalves(thumbnail));
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

TEST_F(Thumbnail, PicturesPastTheAllocationLimitAreReadScaledOrWithTheLimitLiftedForThemAlone)
{
    // A 1 MiB limit makes small fixtures large: JPEG and PNG decode straight to the
    // thumbnail's size, BMP cannot and has the limit lifted for its read only.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    for (const char* format : {"PNG", "JPG", "BMP"}) {
        SCOPED_TRACE(format);
        const std::string path = Picture(std::string("big.") + format, Halves(1000), format);
        const QImage thumbnail = MakeFramedThumbnail(path);
        EXPECT_TRUE(EdgesOpaqueBlack(thumbnail));
        EXPECT_TRUE(ShowsHalves(thumbnail));
        EXPECT_EQ(QImageReader::allocationLimit(), 1);
    }
    // 16 bits a channel: within the limit at four bytes a pixel, past it at the eight that
    // the reader decodes it to.
    const std::string deep = Picture("deep.png", Halves(400).convertToFormat(QImage::Format_RGBX64), "PNG");
    EXPECT_EQ(QImageReader(QString::fromStdString(deep)).imageFormat(), QImage::Format_RGBX64);
    EXPECT_TRUE(ShowsHalves(MakeFramedThumbnail(deep)));
    QImageReader::setAllocationLimit(limit);
}

// Where two reads stand: the first is held while it has the limit lifted, and the second is
// seen to have looked the limit up.
struct TwoReads {
    std::mutex mutex;
    std::condition_variable changed;
    std::string first, second;
    bool firstLifted = false;
    bool secondLookedUp = false;
    bool released = false;
} g_reads;

void HoldFirstReadLifted(ThumbnailReadStage stage, const std::string& path)
{
    std::unique_lock lock(g_reads.mutex);
    if (stage == ThumbnailReadStage::LimitLifted && path == g_reads.first) {
        g_reads.firstLifted = true;
        g_reads.changed.notify_all();
        g_reads.changed.wait(lock, [] { return g_reads.released; });
    } else if (stage == ThumbnailReadStage::LimitLookedUp && path == g_reads.second) {
        g_reads.secondLookedUp = true;
        g_reads.changed.notify_all();
    }
}

TEST_F(Thumbnail, APictureReadWhileAnotherHasTheLimitLiftedPutsBackTheLimitThatWasThere)
{
    // A 1 MiB limit makes small pictures large. BMP cannot be read scaled: both are read with
    // the limit lifted, the first to 4 MiB, the second, past 4 MiB at four bytes a pixel, to 10.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    g_reads.first = Picture("first.bmp", Halves(700), "BMP");
    g_reads.second = Picture("second.bmp", Halves(1100), "BMP");
    const ThumbnailReadCheckpoint saved = SetThumbnailReadCheckpoint(&HoldFirstReadLifted);
    QImage firstThumbnail, secondThumbnail;
    std::thread firstRead([&] { firstThumbnail = MakeFramedThumbnail(g_reads.first); });
    std::unique_lock lock(g_reads.mutex);
    g_reads.changed.wait(lock, [] { return g_reads.firstLifted; });
    EXPECT_EQ(QImageReader::allocationLimit(), 4);
    // Looking the limit up does not wait for the first read: the list makes thumbnails on the
    // UI thread too, and a lifted read may take long.
    std::thread secondRead([&] { secondThumbnail = MakeFramedThumbnail(g_reads.second); });
    g_reads.changed.wait(lock, [] { return g_reads.secondLookedUp; });
    g_reads.released = true;
    g_reads.changed.notify_all();
    lock.unlock();
    firstRead.join();
    secondRead.join();
    SetThumbnailReadCheckpoint(saved);
    EXPECT_EQ(QImageReader::allocationLimit(), 1);
    QImageReader::setAllocationLimit(limit);
    EXPECT_TRUE(ShowsHalves(firstThumbnail));
    EXPECT_TRUE(ShowsHalves(secondThumbnail));
}

// Columns one pixel wide, red and blue in turn: only a thumbnail of full resolution keeps them.
QImage Stripes(int side)
{
    QImage picture(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = x % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
    }
    return picture;
}

TEST_F(Thumbnail, IsMadeAtTheListsPixelRatioWithAFrameOneScreenPixelWide)
{
    const std::string path = Picture("stripes.png", Stripes(400), "PNG");
    struct Case {
        double ratio;
        int side;   // device pixels
        int frame;  // device pixels
    };
    for (const Case c : {Case{1.0, 200, 1}, Case{1.5, 300, 2}, Case{2.0, 400, 2}}) {
        SCOPED_TRACE(c.ratio);
        RecordingListView shown;
        shown.devicePixelRatio = c.ratio;
        QtImageList kept;
        ASSERT_EQ(AddThumbnail(path, &shown, &kept, "Slide"), 0);
        ASSERT_EQ(shown.items.size(), 1u);
        const QImage image = kept.Image(shown.items[0].image);
        ASSERT_EQ(image.size(), QSize(c.side, c.side));
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
        const int mid = c.side / 2;
        for (int d = 0; d < c.frame; ++d) {
            for (QPoint p : {QPoint(mid, d), QPoint(mid, c.side - 1 - d), QPoint(d, mid), QPoint(c.side - 1 - d, mid)})
                EXPECT_EQ(image.pixel(p), 0xFF000000u) << p.x() << "," << p.y();
        }
        EXPECT_NE(image.pixel(mid, c.frame), 0xFF000000u);
        EXPECT_NE(image.pixel(c.frame, mid), 0xFF000000u);
    }
    // At twice the pixels the one-pixel stripes stand as they are, not blended to purple.
    RecordingListView sharp;
    sharp.devicePixelRatio = 2.0;
    QtImageList kept;
    AddThumbnail(path, &sharp, &kept, "Slide");
    const QImage image = kept.Image(0);
    for (int x = 100; x < 110; ++x)
        EXPECT_EQ(image.pixel(x, 200), Stripes(400).pixel(x, 200)) << x;
}

#if !defined(__SANITIZE_ADDRESS__)
// Adds thumbnails of halves with less and less room left, down to too little for one, so
// that each of the procedure's allocations in turn is the first to fail; then, with room
// again, one of last. 0 when nothing crashed, some were left without a thumbnail, and every
// item that has one shows its own picture.
int AddWithShrinkingRoom(const std::string& halves, const std::string& last, ListView* list, QtImageList* images)
{
    // One processor: Qt's image threads are then one, started here while there is room, and
    // never a new one under the limit, where a thread that cannot start is waited for forever.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    const rlim_t limit = LimitAddressSpace(64u << 20);
    if (limit == 0)
        return 2;
    AddThumbnail(halves, list, images, "Image");  // the image plugins are loaded now
    for (rlim_t room = 1536u << 10; room >= 64u << 10; room -= 8u << 10) {
        const rlim_t inUse = AddressSpaceInUse();
        const std::size_t ballast = inUse + room < limit ? limit - inUse - room : 0;
        void* taken = ballast == 0 ? MAP_FAILED
                                   : ::mmap(nullptr, ballast, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        AddThumbnail(halves, list, images, "Image");
        if (taken != MAP_FAILED)
            ::munmap(taken, ballast);
    }
    AddThumbnail(last, list, images, "Image");
    return 0;
}

TEST_F(Thumbnail, OneWhoseMemoryCannotBeHadIsLeftOutAndTheRunGoesOnInStep)
{
    // Larger than the thumbnail: scaled down on this thread alone, not by image threads,
    // which cannot be started under the limit.
    const std::string halves = Picture("halves.png", Halves(256), "PNG");
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(qRgb(0, 160, 0));
    const std::string last = Picture("green.png", green, "PNG");
    auto child = [&] {
        if (AddWithShrinkingRoom(halves, last, &list, &images) != 0)
            return 2;
        int without = 0;
        int with = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const RecordingListView::Item& item = list.items[i];
            if (item.text != "Image" + std::to_string(i + 1))
                return 3;
            if (item.image < 0) {
                ++without;
                continue;
            }
            ++with;
            const QImage image = images.Image(item.image);
            const bool isLast = i + 1 == list.items.size();
            // A read that fails for want of memory looks like an unreadable file: the placeholder.
            const bool placeholder = image.pixel(50, 100) == qRgb(0xE0, 0xE0, 0xE0);
            if (!EdgesOpaqueBlack(image) ||
                !(isLast ? image.pixel(100, 100) == qRgb(0, 160, 0) : ShowsHalves(image) || placeholder))
                return 4;
        }
        if (with != images.GetImageCount() || list.items.back().image < 0)
            return 5;
        return without > 0 && with > 2 ? 0 : 6;
    };
    // A child started afresh: a fork of a process whose other threads hold locks can hang.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedTmpdir childFolders(dir.path());
    EXPECT_EXIT(std::_Exit(child()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
