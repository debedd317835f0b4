// The thumbnail procedure: load, scale to 200 x 200, frame in black, add masked, insert item.
#include "automation/thumbnail.h"

#include "platform/image_list.h"
#include "platform/list_view.h"

#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace {

constexpr int kSize = 200;
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Shown for a file that cannot be read as an image: grey with a darker cross.
QImage Placeholder(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    for (int i = 0; i < side; ++i) {
        image.setPixel(i, i, qRgb(0x80, 0x80, 0x80));
        image.setPixel(side - 1 - i, i, qRgb(0x80, 0x80, 0x80));
    }
    return image;
}

// The picture on an opaque white background, as a bitmap without alpha shows it. A QImage
// whose pixels cannot be allocated is null and has no scan lines: it stays null.
QImage OnWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    flat.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            out[x] = qRgb(blend(qRed(in[x])), blend(qGreen(in[x])), blend(qBlue(in[x])));
        }
    }
    return flat;
}

// Qt refuses to decode a picture whose pixels need more than its allocation limit (128 MiB in
// Qt 6.4, so an 8,200 x 8,200 picture). A format that can decode straight to a smaller size
// (JPEG, PNG) is read at the thumbnail's size; any other has the limit lifted to what this
// picture needs, at most kMaxLiftedMiB, for this one read.
constexpr qint64 kMaxLiftedMiB = 1024;

// Every lift is made and put back under this mutex, and saves the limit it found first.
std::mutex& AllocationLimitMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<int> g_limitFoundByLift{0};
std::atomic<ThumbnailReadCheckpoint> g_checkpoint{nullptr};

void Checkpoint(ThumbnailReadStage stage, const std::string& imagePath)
{
    if (const ThumbnailReadCheckpoint checkpoint = g_checkpoint.load())
        checkpoint(stage, imagePath);
}

// The limit as it stands while no read here has it lifted. A read while another thread has it
// lifted would otherwise take the lifted value for the limit and, after a lift of its own, put
// that back for good. A lift under way is not waited for (it may read a picture of a gigabyte,
// and the list makes thumbnails on the UI thread too): what it found is the limit.
int AllocationLimit()
{
    std::unique_lock<std::mutex> lock(AllocationLimitMutex(), std::try_to_lock);
    return lock.owns_lock() ? QImageReader::allocationLimit() : g_limitFoundByLift.load();
}

qint64 MiBFor(QSize size, int bytesPerPixel)
{
    return (static_cast<qint64>(size.width()) * size.height() * bytesPerPixel + (1 << 20) - 1) >> 20;
}

// One read of the picture, at the given size when it is valid.
QImage Read(const QString& path, QSize scaledSize = QSize())
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    return reader.read();
}

QImage Load(const std::string& imagePath, int side)
{
    const QString path = QString::fromStdString(imagePath);
    const QSize size = QImageReader(path).size();
    const int limit = AllocationLimit();
    Checkpoint(ThumbnailReadStage::LimitLookedUp, imagePath);
    if (limit == 0 || !size.isValid() || MiBFor(size, 4) <= limit) {
        QImage image = Read(path);
        // Eight bytes a pixel is the widest a reader decodes to (16 bits a channel).
        if (!image.isNull() || limit == 0 || !size.isValid() || MiBFor(size, 8) <= limit)
            return image;
    }
    // Some formats cannot decode every variant scaled (16-bit PNG): the lifted limit is next.
    if (QImageReader(path).supportsOption(QImageIOHandler::ScaledSize)) {
        QImage image = Read(path, QSize(side, side));
        if (!image.isNull())
            return image;
    }
    const qint64 needMiB = MiBFor(size, 8);
    if (needMiB > kMaxLiftedMiB)
        return QImage();
    QImage image;
    {
        std::lock_guard<std::mutex> lock(AllocationLimitMutex());
        const int found = QImageReader::allocationLimit();
        g_limitFoundByLift = found;
        if (found != 0 && found < needMiB)
            QImageReader::setAllocationLimit(static_cast<int>(needMiB));
        Checkpoint(ThumbnailReadStage::LimitLifted, imagePath);
        image = Read(path);
        QImageReader::setAllocationLimit(found);
    }
    // Scaled before it is converted, so that no second copy of its full size is made.
    return image.isNull() ? image : image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The thumbnail's side in device pixels, and its frame's width: one pixel of the screen.
int Side(double devicePixelRatio)
{
    return std::max(1, qRound(kSize * devicePixelRatio));
}

int FrameWidth(double devicePixelRatio)
{
    return std::max(1, qRound(devicePixelRatio));
}

}  // namespace

ThumbnailReadCheckpoint SetThumbnailReadCheckpoint(ThumbnailReadCheckpoint checkpoint)
{
    return g_checkpoint.exchange(checkpoint);
}

QImage MakeFramedThumbnail(const std::string& imagePath, double devicePixelRatio)
{
    const int side = Side(devicePixelRatio);
    const QImage loaded = Load(imagePath, side);
    // A picture that cannot be read gets the placeholder; one whose pixels cannot be had
    // (memory is short) gets nothing.
    QImage thumbnail = loaded.isNull()
        ? Placeholder(side)
        : loaded.convertToFormat(QImage::Format_ARGB32)
              .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumbnail.format() != QImage::Format_ARGB32)
        thumbnail = thumbnail.convertToFormat(QImage::Format_ARGB32);
    if (thumbnail.isNull())
        return QImage();
    const int frame = FrameWidth(devicePixelRatio);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(thumbnail.scanLine(y));
        if (line == nullptr)
            return QImage();
        const bool edgeRow = y < frame || y >= side - frame;
        for (int x = 0; x < side; ++x) {
            if (edgeRow || x < frame || x >= side - frame)
                line[x] = kBlack;
        }
    }
    thumbnail.setDevicePixelRatio(devicePixelRatio);
    return OnWhite(thumbnail);
}

namespace {

// The item itself, once its thumbnail has an index in images (or -1).
int InsertWithImage(int image, ListView* list, ImageList* images, const std::string& itemName)
{
    list->SetImageList(images);
    const int k = list->GetItemCount();
    list->InsertItem(k, itemName + std::to_string(k + 1), image);
    return k;
}

// True for a picture small enough to be decoded while the list paints, or one that cannot be
// read at all (its placeholder is drawn, nothing is decoded).
bool MadeWhenShown(const std::string& path)
{
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    return !size.isValid() || static_cast<long long>(size.width()) * size.height() <= kMadeWhenShownPixels;
}

}  // namespace

int AddPictureThumbnail(const std::shared_ptr<ThumbnailSource>& source, ListView* list, ImageList* images,
                        const std::string& itemName)
{
    const double ratio = list->DevicePixelRatio();
    const std::string path = source->Path();
    if (!MadeWhenShown(path))
        return InsertWithImage(images->Add(MakeFramedThumbnail(path, ratio), kWhite), list, images, itemName);
    const int side = Side(ratio);
    auto make = [source, ratio]() -> QImage {
        const std::string now = source->Path();
        std::error_code ec;
        // A file that is being moved is not a picture that cannot be read: it shows nothing
        // until it stands in its new place.
        if (!std::filesystem::is_regular_file(now, ec))
            return QImage();
        return MakeFramedThumbnail(now, ratio);
    };
    return InsertWithImage(images->AddDeferred(QSize(side, side), ratio, std::move(make), kWhite), list, images,
                           itemName);
}

// The item's image index is the one the image list gave its thumbnail: the two stay in step,
// and an item whose thumbnail could not be made shows none.
int AddThumbnail(const std::string& imagePath, ListView* list, ImageList* images, const std::string& itemName)
{
    return InsertWithImage(images->Add(MakeFramedThumbnail(imagePath, list->DevicePixelRatio()), kWhite), list,
                           images, itemName);
}
