// Slide previews for the headless driver: bitmaps copied as the export lists them, and the
// list's thumbnails saved as PNG files.
#include "tools/recover_file/preview.h"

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
    std::error_code ec;
    fs::copy_file(fs::path(m_workDir) / name, fs::path(m_previewDir) / name, fs::copy_options::overwrite_existing, ec);
    if (ec)
        ++m_failures;
    return k;
}

int WriteSlideThumbnails(const MemoryListView& slides, const QtImageList& thumbnails, const std::string& previewDir)
{
    int failures = 0;
    for (const auto& item : slides.Items()) {
        const QImage thumbnail = thumbnails.Image(item.image);
        const fs::path png = fs::path(previewDir) / (item.text + ".png");
        if (thumbnail.isNull() || !thumbnail.save(QString::fromStdString(png.string()), "PNG"))
            ++failures;
    }
    return failures;
}
