// A fresh process that draws the pages of a PDF as the slide preview does, several at once, for
// a race checker to watch: render_at_once PDF PAGES draws the first PAGES pages, at once, at
// 800 x 600, and says how many it got.
#include "automation/pdf_deck.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: render_at_once PDF PAGES\n");
        return 2;
    }
    // As in the program: Qt's application object first, on the main thread.
    QCoreApplication application(argc, argv);
    const int pages = std::atoi(argv[2]);
    SetPagesRenderedAtOnce(pages);
    const std::shared_ptr<PdfDeck> deck = PdfDeck::Load(argv[1], std::string());
    if (!deck || deck->SlideCount() < pages) {
        std::fprintf(stderr, "render_at_once: %s has fewer than %d pages\n", argv[1], pages);
        return 1;
    }
    // The first call draws them all; the others take what it drew ahead.
    int drawn = 0;
    for (int page = 0; page < pages; ++page)
        drawn += deck->Render(page, 800, 600).size() == QSize(800, 600) ? 1 : 0;
    std::printf("drawn: %d\n", drawn);
    return drawn == pages ? 0 : 1;
}
