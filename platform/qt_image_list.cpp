// An image list held as compressed QImages, the icons that show them, and the mask-colour rule
// every image list keeps.
#include "platform/qt_image_list.h"

#include <QIODevice>
#include <QIconEngine>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <atomic>
#include <new>

namespace {

// A deferred image is made now, and masked as Add masks the images it keeps.
QImage Decode(const QtImageList::Stored& stored)
{
    QImage image = stored.deferred ? stored.deferred->make() : QImage::fromData(stored.png, "PNG");
    if (stored.deferred && !image.isNull())
        image = MaskedImage(image, stored.deferred->maskColour);
    if (!image.isNull())
        image.setDevicePixelRatio(stored.devicePixelRatio);
    return image;
}

// Paints a stored image, decoding it on demand; the decoded pixmaps go to Qt's pixmap cache,
// whose size is bounded, so that a list shows any number of thumbnails in a fixed memory. The
// selected look is the list's own (its item background and frame): the image itself is painted
// as it is in every mode, so a selected slide still reads as it is.
class StoredImageIconEngine : public QIconEngine {
public:
    explicit StoredImageIconEngine(QtImageList::Stored stored) : m_stored(std::move(stored)) {}

    QIconEngine* clone() const override { return new StoredImageIconEngine(m_stored); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        QSize logical = (QSizeF(m_stored.pixels) / m_stored.devicePixelRatio).toSize();
        if (logical.width() > size.width() || logical.height() > size.height())
            logical.scale(size, Qt::KeepAspectRatio);
        return logical;
    }

    // size is in device pixels: the image at its own size, or scaled down to fit.
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QString key = QStringLiteral("deckmender-image-%1-%2x%3")
                                .arg(m_stored.serial)
                                .arg(size.width())
                                .arg(size.height());
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        QImage image = Decode(m_stored);
        if (image.isNull())
            return QPixmap();
        if (image.width() > size.width() || image.height() > size.height())
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.setDevicePixelRatio(1.0);
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        if (shown.isNull())
            return;
        shown.setDevicePixelRatio(ratio);
        const QSizeF logical = QSizeF(shown.size()) / ratio;
        const QPointF at(rect.x() + (rect.width() - logical.width()) / 2,
                         rect.y() + (rect.height() - logical.height()) / 2);
        painter->drawPixmap(at, shown);
    }

private:
    QtImageList::Stored m_stored;
};

std::atomic<qint64> g_nextSerial{1};

// Where an image's PNG bytes are written. A QByteArray that cannot grow throws std::bad_alloc,
// which would unwind through the PNG library and leave the writer's state behind; answered
// here as a failed write instead, it takes the PNG writer's own error path, and Add gives the
// image no index.
class PngBytes : public QIODevice {
public:
    explicit PngBytes(QByteArray* bytes) : m_bytes(bytes) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        try {
            m_bytes->append(data, length);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return length;
    }

private:
    QByteArray* m_bytes;
};

}  // namespace

QImage MaskedImage(const QImage& image, QRgb maskColour)
{
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = maskColour & 0x00FFFFFFu;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == key)
                line[x] = 0;
        }
    }
    return masked;
}

int QtImageList::Add(const QImage& image, QRgb maskColour)
{
    if (image.isNull())
        return -1;
    Stored stored;
    {
        const QImage masked = MaskedImage(image, maskColour);
        if (masked.isNull())
            return -1;
        PngBytes bytes(&stored.png);
        QImageWriter writer(&bytes, "PNG");
        // Deflate's fastest level (Qt maps quality 80 to it): thumbnails are mostly flat colour,
        // which it packs well.
        writer.setQuality(80);
        if (!writer.write(masked))
            return -1;
        stored.pixels = masked.size();
        stored.devicePixelRatio = masked.devicePixelRatio();
    }
    stored.serial = g_nextSerial.fetch_add(1);
    std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(stored));
    return static_cast<int>(m_images.size()) - 1;
}

int QtImageList::AddDeferred(QSize pixels, double devicePixelRatio, std::function<QImage()> make, QRgb maskColour)
{
    if (!make || pixels.isEmpty() || !(devicePixelRatio > 0))
        return -1;
    Stored stored;
    stored.deferred = std::make_shared<const Deferred>(Deferred{std::move(make), maskColour});
    stored.pixels = pixels;
    stored.devicePixelRatio = devicePixelRatio;
    stored.serial = g_nextSerial.fetch_add(1);
    std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(stored));
    return static_cast<int>(m_images.size()) - 1;
}

int QtImageList::GetImageCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_images.size());
}

QImage QtImageList::Image(int index) const
{
    std::unique_lock lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return QImage();
    const Stored stored = m_images[static_cast<std::size_t>(index)];
    lock.unlock();
    return Decode(stored);
}

QIcon QtImageList::Icon(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return QIcon();
    return QIcon(new StoredImageIconEngine(m_images[static_cast<std::size_t>(index)]));
}
