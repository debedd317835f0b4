// An image list held as compressed QImages, ready to be shown as icons; safe to fill from a
// worker while the UI thread reads it.
#pragma once

#include "platform/image_list.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The image as an image list keeps it: 32-bit ARGB, mask-colour pixels made transparent.
QImage MaskedImage(const QImage& image, QRgb maskColour);

// Each image is kept as PNG bytes, a few kilobytes for a thumbnail against 160 KB (640 KB on a
// scale-2 screen) of pixels, and decoded only when it is asked for or painted: a deck with tens
// of thousands of pictures must not hold all their pixels at once. A deferred image keeps only
// the means to make it, and is made when it is asked for or painted.
class QtImageList : public ImageList {
public:
    int Add(const QImage& image, QRgb maskColour) override;
    int AddDeferred(QSize pixels, double devicePixelRatio, std::function<QImage()> make, QRgb maskColour) override;
    int GetImageCount() const override;
    // A copy of image i (a null image for a bad index), at the pixel ratio it was added with.
    QImage Image(int index) const;
    // Image i as an icon that decodes it when painted (a null icon for a bad index).
    QIcon Icon(int index) const;

    struct Deferred {
        std::function<QImage()> make;
        QRgb maskColour = 0;
    };
    struct Stored {
        QByteArray png;                            // empty for a deferred image
        std::shared_ptr<const Deferred> deferred;  // set for a deferred image
        QSize pixels;
        qreal devicePixelRatio = 1.0;
        qint64 serial = 0;  // names its decoded copies in the pixmap cache
    };

private:
    mutable std::mutex m_mutex;
    std::vector<Stored> m_images;
};
