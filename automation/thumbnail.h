// The thumbnail procedure shared by the slide export and the recovery run's images: a framed
// 200 x 200 thumbnail added to a list view's image list under a numbered item.
#pragma once

#include <QImage>
#include <string>

class ImageList;
class ListView;

// The 200 x 200 thumbnail of an image file with a black frame one screen pixel wide, composed
// on white, made at the given device pixel ratio (400 x 400 pixels at 2, with a frame two
// pixels wide). A file that cannot be loaded gets a drawn placeholder; the result is null only
// when memory for the thumbnail's pixels could not be had.
QImage MakeFramedThumbnail(const std::string& imagePath, double devicePixelRatio = 1.0);

// Adds the thumbnail, made at the list's device pixel ratio, to images with white as the mask
// colour, makes images the list's normal image list, and inserts item k (the list's item count)
// with the text itemName followed by k + 1 and the image index the thumbnail got (k while the
// two lists are in step; -1, no image, when it could not be made). Returns k.
int AddThumbnail(const std::string& imagePath, ListView* list, ImageList* images, const std::string& itemName);
