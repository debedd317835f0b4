// Slide previews for the headless driver: the slide export with in-memory controls, its
// bitmaps and thumbnails copied out as files.
#include "tools/recover_file/preview.h"

#include "app/tarn_slidemend_dlg_proj_app.h"
#include "platform/dispatch.h"
#include "platform/list_view.h"
#include "platform/qt_image_list.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MemoryListView : public ListView {
public:
    struct Item {
        std::string text;
        int image;
    };

    void SetImageList(ImageList*) override {}
    int GetItemCount() override { return static_cast<int>(m_items.size()); }
    int InsertItem(int index, const std::string& text, int imageIndex) override
    {
        if (index < 0 || index > GetItemCount())
            index = GetItemCount();
        m_items.insert(m_items.begin() + index, Item{text, imageIndex});
        return index;
    }
    bool EnsureVisible(int, bool) override { return true; }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

class NoProgress : public ProgressBar {
public:
    void SetRange32(int, int) override {}
    void SetPos(int) override {}
    void ShowWindow(bool) override {}
};

class PrintedStatus : public TextControl {
public:
    void SetWindowText(const std::string& text) override { std::printf("%s\n", text.c_str()); }
};

}  // namespace

int ExportPreviewsTo(const std::string& rebuiltPath, const std::string& templatePath, const std::string& workDir,
                     const std::string& previewDir)
{
    CTarnSlidemendDlgProjApp* app = AfxGetApp();
    if (app->StartPowerPoint() == 0) {
        CoUninitialize();
        std::fprintf(stderr, "No presentation renderer: is LibreOffice (soffice) installed?\n");
        return 1;
    }
    MemoryListView slides;
    QtImageList thumbnails;
    NoProgress progress;
    PrintedStatus status;
    const int exported = app->ExportSlidePreviews(rebuiltPath, templatePath, &slides, &thumbnails, workDir,
                                                  &progress, &status);
    CoUninitialize();

    std::error_code ec;
    fs::create_directories(previewDir, ec);
    int failures = 0;
    for (std::size_t i = 0; i < slides.Items().size(); ++i) {
        const auto& item = slides.Items()[i];
        const fs::path bitmap = fs::path(workDir) / (std::to_string(i) + ".bmp");
        fs::copy_file(bitmap, fs::path(previewDir) / bitmap.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec)
            ++failures;
        const QImage thumbnail = thumbnails.Image(item.image);
        const fs::path png = fs::path(previewDir) / (item.text + ".png");
        if (thumbnail.isNull() || !thumbnail.save(QString::fromStdString(png.string()), "PNG"))
            ++failures;
    }
    if (exported == 0)
        return 2;
    return failures == 0 ? 0 : 3;
}
