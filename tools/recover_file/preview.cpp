// Slide previews for the headless driver: the slide export with in-memory controls, its
// bitmaps and thumbnails copied out as files.
#include "tools/recover_file/preview.h"

#include "app/tarn_slidemend_dlg_proj_app.h"
#include "platform/dispatch.h"
#include "platform/exclusive_file.h"
#include "platform/list_view.h"
#include "platform/qt_image_list.h"

#include <QFile>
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

    // The preview folder may be shared: every file is new there, created without following a
    // link planted at its name.
    int failures = 0;
    for (std::size_t i = 0; i < slides.Items().size(); ++i) {
        const auto& item = slides.Items()[i];
        const std::string name = std::to_string(i) + ".bmp";
        ExclusiveFile bitmap;
        if (!bitmap.Create((fs::path(previewDir) / name).string()) || !bitmap.CopyFrom(workDir + name) ||
            !bitmap.Finish())
            ++failures;
        const QImage thumbnail = thumbnails.Image(item.image);
        ExclusiveFile png;
        QFile out;
        if (thumbnail.isNull() || !png.Create((fs::path(previewDir) / (item.text + ".png")).string()) ||
            !out.open(png.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !thumbnail.save(&out, "PNG") || !out.flush() || !png.Finish())
            ++failures;
    }
    if (exported == 0)
        return 2;
    return failures == 0 ? 0 : 3;
}
