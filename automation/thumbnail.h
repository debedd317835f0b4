// The thumbnail procedure shared by the slide export and the recovery run's images: a framed
// 200 x 200 thumbnail added to a list view's image list under a numbered item.
#pragma once

#include <QImage>
#include <string>

class ImageList;
class ListView;

// The 200 x 200 thumbnail of an image file with every edge pixel opaque black, composed on
// white. A file that cannot be loaded gets a drawn placeholder, so every file gets an image.
QImage MakeFramedThumbnail(const std::string& imagePath);

// Adds the thumbnail to images with white as the mask colour, makes images the list's normal
// image list, and inserts item k (the list's item count) with the text itemName followed by
// k + 1 and image index k. Returns k.
int AddThumbnail(const std::string& imagePath, ListView* list, ImageList* images, const std::string& itemName);
