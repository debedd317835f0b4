// An image list held as QImages, and the mask-colour rule every image list keeps.
#include "platform/qt_image_list.h"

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
    QImage masked = MaskedImage(image, maskColour);
    std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(masked));
    return static_cast<int>(m_images.size()) - 1;
}

int QtImageList::GetImageCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_images.size());
}

QImage QtImageList::Image(int index) const
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return QImage();
    return m_images[static_cast<std::size_t>(index)];
}
