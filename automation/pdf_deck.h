// A presentation as LibreOffice exported it to PDF: one page per slide, rendered on demand
// with poppler at the size an export asks for.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// The number of slides that the package's presentation part lists, or -1 when the part cannot
// be read.
int ListedSlideCount(const std::string& package);

// How many pages a render draws at once: the page asked for and those after it, each on a
// thread of its own. 0, the default, takes half the cores, at most 8. Tests set it, so that
// pages are drawn at once whatever the machine; returns the count it replaces.
int SetPagesRenderedAtOnce(int pages);

namespace poppler {
class document;
}

class PdfDeck {
public:
    // Loads the PDF made from package; null when it is not a readable PDF with pages.
    static std::shared_ptr<PdfDeck> Load(const std::string& pdfPath, const std::string& package);
    ~PdfDeck();

    // The deck's slides: the pages, except that LibreOffice gives a presentation without
    // slides one blank page, which is no slide of the deck.
    int SlideCount() const { return m_slideCount; }
    // Slide `page` (from 0) at exactly width x height; a null image on failure.
    QImage Render(int page, int width, int height);

private:
    PdfDeck() = default;

    std::vector<char> m_bytes;  // the PDF, read by every render thread
    std::unique_ptr<poppler::document> m_document;
    int m_slideCount = 0;
    // Pages rendered ahead of their export, by (page, width, height).
    std::map<std::tuple<int, int, int>, QImage> m_ahead;
};
