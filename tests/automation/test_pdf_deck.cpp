// The slides of a presentation's PDF drawn with poppler: pages drawn at once, ahead of their
// turn, are the pages drawn one by one, and a fresh process that draws several at once meets
// no race inside poppler or LittleCMS (watched by valgrind's race checker, helgrind).
#include "automation/pdf_deck.h"
#include "tests/support/commands.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A PDF of slide-sized pages (720 x 540 points) as a presentation's export has them: each with
// a colour of its own, a gradient, a picture and its number in an embedded font.
void WriteSlidesPdf(const fs::path& path, int pages)
{
    QPdfWriter writer(QString::fromStdString(path.string()));
    writer.setPageSize(QPageSize(QSizeF(720, 540), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 720, 540), QColor::fromHsv(i * 47 % 360, 60, 240));
        QLinearGradient gradient(0, 400, 720, 540);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, QColor::fromHsv(i * 47 % 360, 255, 200));
        painter.fillRect(QRect(0, 400, 720, 140), gradient);
        painter.drawImage(QRect(40 + i * 60, 200, 192, 144), picture);
        painter.setFont(QFont("DejaVu Sans", 48));
        painter.drawText(QRect(40, 40, 640, 120), Qt::AlignLeft, QString("Slide %1").arg(i + 1));
    }
    ASSERT_TRUE(painter.end());
}

// The count of pages drawn at once for the length of a test.
class PagesAtOnce {
public:
    explicit PagesAtOnce(int pages) : m_previous(SetPagesRenderedAtOnce(pages)) {}
    ~PagesAtOnce() { SetPagesRenderedAtOnce(m_previous); }

private:
    int m_previous;
};

std::vector<QImage> DrawEach(const fs::path& pdf, const std::vector<int>& order)
{
    const std::shared_ptr<PdfDeck> deck = PdfDeck::Load(pdf.string(), std::string());
    std::vector<QImage> drawn;
    if (!deck)
        return drawn;
    for (int page : order)
        drawn.push_back(deck->Render(page, 800, 600));
    return drawn;
}

TEST(PdfDeck, PagesDrawnAtOnceAreThePagesDrawnOneByOne)
{
    TempDir dir;
    const fs::path pdf = dir / "slides.pdf";
    WriteSlidesPdf(pdf, 6);
    // In order, then a jump back and one forward: what was drawn ahead is given only to the
    // page it was drawn for.
    const std::vector<int> order = {0, 1, 2, 3, 4, 5, 2, 1, 4};
    std::vector<QImage> alone;
    {
        PagesAtOnce one(1);
        alone = DrawEach(pdf, order);
    }
    std::vector<QImage> together;
    {
        PagesAtOnce four(4);
        together = DrawEach(pdf, order);
    }
    ASSERT_EQ(alone.size(), order.size());
    ASSERT_EQ(together.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(order[i]));
        ASSERT_EQ(alone[i].size(), QSize(800, 600));
        EXPECT_TRUE(together[i] == alone[i]);
    }
    for (std::size_t i = 1; i < 6; ++i)
        EXPECT_FALSE(alone[i] == alone[i - 1]) << "pages " << i - 1 << " and " << i << " look the same";
}

// The data races of a helgrind log (both accesses' stacks, without the stack of the memory's
// allocation) whose stacks pass through poppler or LittleCMS. Races with Qt in a stack are
// left out: Qt's thread pool, which converts the drawn pages, hands work over with atomics that
// helgrind cannot follow, so it reports races there that are none.
std::vector<std::string> PopplerRaces(const std::string& log)
{
    std::vector<std::string> races;
    std::string current;
    bool inRace = false;
    auto finish = [&] {
        const bool popplers = current.find("libpoppler") != std::string::npos ||
                              current.find("liblcms2") != std::string::npos;
        if (inRace && popplers && current.find("libQt6") == std::string::npos)
            races.push_back(current);
        inRace = false;
        current.clear();
    };
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // Each line is "==pid== text", the text indented in a stack.
        const std::size_t mark = line.rfind("==", 0) == 0 ? line.find("== ", 2) : std::string::npos;
        if (mark == std::string::npos)
            continue;
        const std::size_t start = line.find_first_not_of(' ', mark + 3);
        const std::string text = start == std::string::npos ? std::string() : line.substr(start);
        const bool starts = text.rfind("Possible data race", 0) == 0;
        const bool ends = text.rfind("Address 0x", 0) == 0 || text.rfind("Location 0x", 0) == 0 ||
                          text.rfind("----", 0) == 0 || text.rfind("ERROR SUMMARY", 0) == 0;
        if (starts || ends)
            finish();
        if (starts)
            inRace = true;
        if (inRace)
            current += text + "\n";
    }
    finish();
    return races;
}

TEST(PdfDeck, AFreshProcessDrawingSeveralPagesAtOnceMeetsNoRaceInPoppler)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind does not run a program built with AddressSanitizer";
#endif
    if (!ProgramOnPath("valgrind"))
        GTEST_SKIP() << "valgrind is not installed";
    TempDir dir;
    const fs::path pdf = dir / "slides.pdf";
    WriteSlidesPdf(pdf, 4);
    const fs::path log = dir / "helgrind.log";
    const fs::path out = dir / "out.txt";
    // --fair-sched makes the threads take turns, so that the first renders of the threads meet
    // in every run; valgrind makes them many times slower, hence the long limit.
    const std::string command = "timeout -k 10 1200 valgrind --tool=helgrind --fair-sched=yes '--log-file=" +
                                log.string() + "' '" DECKMENDER_RENDER_AT_ONCE "' '" + pdf.string() +
                                "' 4 >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFileBytes(out);
    EXPECT_NE(ReadFileBytes(out).find("drawn: 4"), std::string::npos) << ReadFileBytes(out);
    const std::string report = ReadFileBytes(log);
    ASSERT_NE(report.find("Helgrind"), std::string::npos) << report;
    const std::vector<std::string> races = PopplerRaces(report);
    EXPECT_TRUE(races.empty()) << races.size() << " races in poppler or LittleCMS; the first:\n"
                               << (races.empty() ? std::string() : races.front());
}

}  // namespace
