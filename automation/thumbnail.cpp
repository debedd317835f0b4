// The thumbnail procedure: load, scale to 200 x 200, frame in black, add masked, insert item.
#include "automation/thumbnail.h"

#include "platform/image_list.h"
#include "platform/list_view.h"

#include <QImageReader>

namespace {

constexpr int kSize = 200;
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Shown for a file that cannot be read as an image: grey with a darker cross.
QImage Placeholder()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    for (int i = 0; i < kSize; ++i) {
        image.setPixel(i, i, qRgb(0x80, 0x80, 0x80));
        image.setPixel(kSize - 1 - i, i, qRgb(0x80, 0x80, 0x80));
    }
    return image;
}

// The picture on an opaque white background, as a bitmap without alpha shows it.
QImage OnWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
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

}  // namespace

QImage MakeFramedThumbnail(const std::string& imagePath)
{
    QImageReader reader(QString::fromStdString(imagePath));
    reader.setAutoTransform(false);
    QImage loaded = reader.read();
    QImage thumbnail = loaded.isNull()
        ? Placeholder()
        : loaded.convertToFormat(QImage::Format_ARGB32)
              .scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumbnail.format() != QImage::Format_ARGB32)
        thumbnail = thumbnail.convertToFormat(QImage::Format_ARGB32);
    for (int i = 0; i < kSize; ++i) {
        thumbnail.setPixel(i, 0, kBlack);
        thumbnail.setPixel(i, kSize - 1, kBlack);
    }
    for (int i = 0; i < kSize; ++i) {
        thumbnail.setPixel(0, i, kBlack);
        thumbnail.setPixel(kSize - 1, i, kBlack);
    }
    return OnWhite(thumbnail);
}

int AddThumbnail(const std::string& imagePath, ListView* list, ImageList* images, const std::string& itemName)
{
    images->Add(MakeFramedThumbnail(imagePath), kWhite);
    list->SetImageList(images);
    const int k = list->GetItemCount();
    list->InsertItem(k, itemName + std::to_string(k + 1), k);
    return k;
}
