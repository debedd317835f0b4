// An image list held as QImages, ready to be shown as icons; safe to fill from a worker while
// the UI thread reads it.
#pragma once

#include "platform/image_list.h"

#include <QImage>
#include <mutex>
#include <vector>

// The image as an image list keeps it: 32-bit ARGB, mask-colour pixels made transparent.
QImage MaskedImage(const QImage& image, QRgb maskColour);

class QtImageList : public ImageList {
public:
    int Add(const QImage& image, QRgb maskColour) override;
    int GetImageCount() const override;
    // A copy of image i (a null image for a bad index).
    QImage Image(int index) const;

private:
    mutable std::mutex m_mutex;
    std::vector<QImage> m_images;
};
