// Slide previews for the headless driver: bitmaps copied as the export lists them, and the
// list's thumbnails saved as PNG files, each a new file created without following a link.
#include "tools/recover_file/preview.h"

#include "platform/exclusive_file.h"

#include <QFile>
#include <filesystem>

namespace fs = std::filesystem;

PreviewSlides::PreviewSlides(std::string workDir, std::string previewDir)
    : m_workDir(std::move(workDir)), m_previewDir(std::move(previewDir))
{
}

int PreviewSlides::InsertItem(int index, const std::string& text, int imageIndex)
{
    const int k = MemoryListView::InsertItem(index, text, imageIndex);
    const std::string name = std::to_string(k) + ".bmp";
    ExclusiveFile bitmap;
    if (!bitmap.Create((fs::path(m_previewDir) / name).string()) || !bitmap.CopyFrom(m_workDir + name) ||
        !bitmap.Finish())
        ++m_failures;
    return k;
}

int WriteSlideThumbnails(const MemoryListView& slides, const QtImageList& thumbnails, const std::string& previewDir)
{
    int failures = 0;
    for (const auto& item : slides.Items()) {
        const QImage thumbnail = thumbnails.Image(item.image);
        ExclusiveFile png;
        QFile out;
        if (thumbnail.isNull() || !png.Create((fs::path(previewDir) / (item.text + ".png")).string()) ||
            !out.open(png.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !thumbnail.save(&out, "PNG") || !out.flush() || !png.Finish())
            ++failures;
    }
    return failures;
}
