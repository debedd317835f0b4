// The thumbnail procedure shared by the slide export and the recovery run's images: a framed
// 200 x 200 thumbnail added to a list view's image list under a numbered item.
#pragma once

#include <QImage>
#include <memory>
#include <mutex>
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

// Where a picture whose thumbnail is made later is read from; the file may be moved meanwhile
// (out of the rebuilt tree into the results kept for Save), and its new place told here.
class ThumbnailSource {
public:
    explicit ThumbnailSource(std::string path) : m_path(std::move(path)) {}
    void MoveTo(std::string path)
    {
        std::lock_guard lock(m_mutex);
        m_path = std::move(path);
    }
    std::string Path() const
    {
        std::lock_guard lock(m_mutex);
        return m_path;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_path;
};

// As AddThumbnail, for a picture that may be one of tens of thousands: a picture of at most
// kMadeWhenShownPixels pixels (or one that cannot be read, which gets the placeholder) has its
// thumbnail made only when the list shows it or it is asked for, from the file where source
// then says it is; nothing shows while that file is missing. A larger picture's thumbnail is
// made now, so that the list never decodes a large picture while it paints.
constexpr long long kMadeWhenShownPixels = 1 << 20;
int AddPictureThumbnail(const std::shared_ptr<ThumbnailSource>& source, ListView* list, ImageList* images,
                        const std::string& itemName);

// A test seam: called on the reading thread once a thumbnail's read has looked up Qt's image
// allocation limit, and while a read has the limit lifted. nullptr (the default) calls
// nothing. Returns the checkpoint it replaces.
enum class ThumbnailReadStage { LimitLookedUp, LimitLifted };
using ThumbnailReadCheckpoint = void (*)(ThumbnailReadStage stage, const std::string& imagePath);
ThumbnailReadCheckpoint SetThumbnailReadCheckpoint(ThumbnailReadCheckpoint checkpoint);
