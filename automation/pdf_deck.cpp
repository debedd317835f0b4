// Rendering the slides of a presentation from LibreOffice's PDF of it, with poppler; the
// slides after the one asked for are rendered ahead on other cores.
#include "automation/pdf_deck.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <unzip.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Counts the start tags <sldId ...> or <prefix:sldId ...> in the text.
int CountSlideIdElements(const std::string& xml)
{
    auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-';
    };
    static constexpr std::string_view kLocal = "sldId";
    int count = 0;
    for (std::size_t lt = xml.find('<'); lt != std::string::npos; lt = xml.find('<', lt + 1)) {
        std::size_t name = lt + 1;
        std::size_t end = name;
        while (end < xml.size() && isNameChar(xml[end]))
            ++end;
        if (end < xml.size() && xml[end] == ':' && end > name) {
            name = end + 1;
            end = name;
            while (end < xml.size() && isNameChar(xml[end]))
                ++end;
        }
        if (std::string_view(xml).substr(name, end - name) != kLocal || end >= xml.size())
            continue;
        const char next = xml[end];
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>')
            ++count;
    }
    return count;
}

}  // namespace

int ListedSlideCount(const std::string& package)
{
    unzFile zip = unzOpen64(package.c_str());
    if (!zip)
        return -1;
    std::string xml;
    bool complete = false;
    if (unzLocateFile(zip, "ppt/presentation.xml", 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0 && xml.size() < (64u << 20))
            xml.append(buffer, static_cast<std::size_t>(got));
        complete = got == 0;
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    if (!complete)
        return -1;
    return CountSlideIdElements(xml);
}

namespace {

poppler::document* OpenPdf(const std::vector<char>& bytes)
{
    return poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size()));
}

QImage RenderPage(poppler::document& document, int index, int width, int height)
{
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page || width <= 0 || height <= 0)
        return QImage();
    const poppler::rectf box = page->page_rect();
    double pageWidth = box.width();
    double pageHeight = box.height();
    if (page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape)
        std::swap(pageWidth, pageHeight);
    if (pageWidth <= 0 || pageHeight <= 0)
        return QImage();
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), 72.0 * width / pageWidth,
                                                      72.0 * height / pageHeight);
    if (!image.is_valid())
        return QImage();
    QImage rendered(reinterpret_cast<const uchar*>(image.const_data()), image.width(), image.height(),
                    image.bytes_per_row(), QImage::Format_ARGB32_Premultiplied);
    rendered = rendered.convertToFormat(QImage::Format_RGB32);  // also detaches from poppler's buffer
    // The resolution is rounded by the renderer; the size asked for is exact.
    if (rendered.width() != width || rendered.height() != height)
        rendered = rendered.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return rendered;
}

// poppler makes part of its state for the whole process on the first page a process draws,
// without a lock: the colour profiles that every later page shares are made by the first
// renders behind a plain "is there one yet?", so two first renders at once may both make
// them, and one set is freed twice or while in use. So the first page of a process is drawn
// alone, small, before any render may run beside another; a render that finds no page drawn
// yet waits here until one has been. True once a page has been drawn: only then may renders
// run at once. False leaves this render alone too (the page has no size or cannot be read,
// and poppler stops before it draws anything).
bool FirstPageDrawnAlone(poppler::document& document, int index)
{
    static std::mutex mutex;
    static bool drawn = false;
    std::lock_guard lock(mutex);
    if (!drawn)
        drawn = !RenderPage(document, index, 8, 8).isNull();
    return drawn;
}

std::atomic<int> g_pagesAtOnce{0};

int PagesAtOnce()
{
    if (const int set = g_pagesAtOnce.load(); set > 0)
        return set;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores / 2, 1u, 8u));
}

}  // namespace

int SetPagesRenderedAtOnce(int pages)
{
    return g_pagesAtOnce.exchange(std::max(0, pages));
}

PdfDeck::~PdfDeck() = default;

std::shared_ptr<PdfDeck> PdfDeck::Load(const std::string& pdfPath, const std::string& package)
{
    std::ifstream in(pdfPath, std::ios::binary);
    if (!in)
        return nullptr;
    std::shared_ptr<PdfDeck> deck(new PdfDeck());
    deck->m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (deck->m_bytes.empty() || deck->m_bytes.size() > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    deck->m_document.reset(OpenPdf(deck->m_bytes));
    if (!deck->m_document || deck->m_document->is_locked() || deck->m_document->pages() <= 0)
        return nullptr;
    const int pages = deck->m_document->pages();
    deck->m_slideCount = pages == 1 && ListedSlideCount(package) == 0 ? 0 : pages;
    return deck;
}

// The export asks for the slides one after the other, so the pages after the one asked for
// are rendered at the same time on other cores (each thread with a document of its own: a
// poppler document is not to be shared between threads) and kept for their turn.
QImage PdfDeck::Render(int page, int width, int height)
{
    if (page < 0 || page >= m_slideCount)
        return QImage();
    auto cached = m_ahead.find({page, width, height});
    if (cached != m_ahead.end()) {
        QImage image = std::move(cached->second);
        m_ahead.erase(cached);
        return image;
    }
    m_ahead.clear();
    const long long pixels = static_cast<long long>(width) * height;
    const bool alone = !FirstPageDrawnAlone(*m_document, page) || pixels > 4'000'000;
    const int batch = alone ? 1 : PagesAtOnce();
    const int last = std::min(m_slideCount, page + batch) - 1;
    std::vector<QImage> images(static_cast<std::size_t>(last - page + 1));
    std::vector<std::thread> threads;
    for (int other = page + 1; other <= last; ++other) {
        threads.emplace_back([this, &images, page, other, width, height] {
            std::unique_ptr<poppler::document> own(OpenPdf(m_bytes));
            if (own)
                images[static_cast<std::size_t>(other - page)] = RenderPage(*own, other, width, height);
        });
    }
    images[0] = RenderPage(*m_document, page, width, height);
    for (std::thread& thread : threads)
        thread.join();
    for (int other = page + 1; other <= last; ++other) {
        QImage& image = images[static_cast<std::size_t>(other - page)];
        if (!image.isNull())
            m_ahead[{other, width, height}] = std::move(image);
    }
    return images[0];
}
