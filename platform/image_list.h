// The image-list stand-in: the thumbnails a list view shows, each added with a mask colour
// whose pixels become transparent.
#pragma once

#include <QImage>
#include <QRgb>

class ImageList {
public:
    virtual ~ImageList() = default;
    // Adds a copy of the image in which every pixel of maskColour (alpha ignored) is fully
    // transparent; returns the new image's index, or -1 when it cannot be added.
    virtual int Add(const QImage& image, QRgb maskColour) = 0;
    virtual int GetImageCount() const = 0;
};
