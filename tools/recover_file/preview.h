// Slide previews for the headless driver: the run's slide list, which copies each slide's
// bitmap out of the work folder as it is listed, and the thumbnails written as files.
#pragma once

#include "tools/recover_file/printed_page.h"

#include <string>

// Item k of the export's slide list stands for the bitmap "<k>.bmp" of the work folder, which
// the work folder's deletion at the run's end takes with it: it is copied into previewDir as
// the item is inserted. previewDir may be shared: every file is new there, an existing name is
// never overwritten nor followed, and counts as a failure.
class PreviewSlides : public MemoryListView {
public:
    PreviewSlides(std::string workDir, std::string previewDir);
    int InsertItem(int index, const std::string& text, int imageIndex) override;
    int Failures() const { return m_failures; }

private:
    std::string m_workDir;
    std::string m_previewDir;
    int m_failures = 0;
};

// Writes one PNG thumbnail per listed slide, "Slide<n>.png", into previewDir. Returns the
// number of thumbnails that could not be written.
int WriteSlideThumbnails(const MemoryListView& slides, const QtImageList& thumbnails, const std::string& previewDir);
