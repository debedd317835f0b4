// The image-list stand-in: the thumbnails a list view shows, each added with a mask colour
// whose pixels become transparent.
#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>
#include <functional>

class ImageList {
public:
    virtual ~ImageList() = default;
    // Adds a copy of the image in which every pixel of maskColour (alpha ignored) is fully
    // transparent; returns the new image's index, or -1 when it cannot be added.
    virtual int Add(const QImage& image, QRgb maskColour) = 0;
    // Adds an image that is made only when it is asked for or painted, by calling make then
    // (on the thread that asks) and again whenever no copy of it is at hand; pixels is its size
    // in device pixels. A null image from make shows nothing and is asked for again later.
    // Returns the new image's index, or -1 when it cannot be added.
    virtual int AddDeferred(QSize pixels, double devicePixelRatio, std::function<QImage()> make, QRgb maskColour) = 0;
    virtual int GetImageCount() const = 0;
};
