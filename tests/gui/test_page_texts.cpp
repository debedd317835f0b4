// The changing texts of the pages (statuses, current files, summaries, counts) in the program's
// own look: each label shows its whole text in the box the page gives it, or, for a path that
// cannot fit, elides it in the middle with the whole text as its tooltip.
#include "gui_fixture.h"
#include "tests/support/program_look.h"

#include "app/state/tarn_slidemend_dlg_proj_app.h"
#include "app/wizard/tarn_file_preview_dlg.h"
#include "app/wizard/tarn_multiple_powerpoint_files_dlg.h"
#include "app/wizard/tarn_save_files_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Page { MultipleFiles, Save, Preview };

struct TextCase {
    Page page;
    int id;
    std::string text;  // empty: the template's own text, shown as it stands
    bool whole;        // false: a path in it may be elided
};

// Paths longer than the widest label holds in two lines, with spaces to wrap at and without.
const std::string kLongPath =
    "/home/someone/Documents/Quarterly reviews of the northern sales region/2023/Second half of the year/"
    "Drafts sent back by the board for another look/Copies kept for the auditors of the regional office/"
    "Quarterly review of the northern sales region, second half, final.pptx";
const std::string kUnbrokenPath =
    "/srv/shares/sales/northern_region/quarterly_reviews/2023/second_half/drafts/returned_by_the_board/"
    "quarterly_review_northern_region_second_half_final.pptx";
const std::string kProcessing = "Please wait while " + kLongPath + " is processing....";
const std::string kProcessingUnbroken = "Please wait while " + kUnbrokenPath + " is processing....";
// The longest statuses a run shows, and the counts of a very large batch.
const std::string kLongestStatus = "Checking integrity for new file done....";
const std::string kAbortedByUser = "Recovery process aborted by the user.";

const std::vector<TextCase> kCases = {
    {Page::MultipleFiles, IDC_FILES_STATUS, "", true},
    {Page::MultipleFiles, IDC_FILES_CURRENT, kLongPath, false},
    {Page::MultipleFiles, IDC_FILES_CURRENT, kUnbrokenPath, false},
    {Page::MultipleFiles, IDC_FILES_COUNT, "1048576", true},
    {Page::Save, CTarnSaveFilesDlg::IDC_STATUS, "", true},
    {Page::Save, CTarnSaveFilesDlg::IDC_STATUS, kLongestStatus, true},
    {Page::Save, CTarnSaveFilesDlg::IDC_FIRST_TEXT, kProcessing, false},
    {Page::Save, CTarnSaveFilesDlg::IDC_FIRST_TEXT, kProcessingUnbroken, false},
    {Page::Save, CTarnSaveFilesDlg::IDC_FIRST_TEXT, "Recovery process aborted.\nNo such file or directory", true},
    {Page::Save, CTarnSaveFilesDlg::IDC_SECOND_TEXT, "Files done: 99999 of 99999  (repaired 99999, failed 99999)",
     true},
    {Page::Save, CTarnSaveFilesDlg::IDC_SECOND_TEXT, "Repaired files: 99999, failed: 99999, skipped: 99999", true},
    {Page::Preview, CTarnFilePreviewDlg::IDC_STATUS_TEXT, "", true},
    {Page::Preview, CTarnFilePreviewDlg::IDC_STATUS_TEXT, kLongestStatus, true},
    {Page::Preview, CTarnFilePreviewDlg::IDC_STATUS_TEXT, kAbortedByUser, true},
    {Page::Preview, CTarnFilePreviewDlg::IDC_SUMMARY_TEXT, kProcessing, false},
    {Page::Preview, CTarnFilePreviewDlg::IDC_SUMMARY_TEXT, kProcessingUnbroken, false},
    {Page::Preview, CTarnFilePreviewDlg::IDC_SUMMARY_TEXT,
     "The slide preview was not completed: 99999 slides shown.\n\nTotal recovered images: 99999", true},
};

class PageTexts : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_look = std::make_unique<ProgramLook>();
        ASSERT_TRUE(m_look->Loaded());
        m_files = std::make_unique<CTarnMultiplePowerpointFilesDlg>(nullptr);
        m_save = std::make_unique<CTarnSaveFilesDlg>(nullptr);
        // The preview page starts its run as it opens: on a file that is not there, it only
        // says so and ends.
        AfxGetApp()->m_strFilePath = (m_tmp->path() / "gone.pptx").string();
        m_preview = std::make_unique<CTarnFilePreviewDlg>(nullptr);
        for (QtDialog* page : Pages()) {
            ASSERT_TRUE(page->Create());
            page->ShowWindow(SW_SHOW);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_preview->RunFinished(); }, 600000));
        ProcessEvents();
    }

    void TearDown() override
    {
        m_preview.reset();
        m_save.reset();
        m_files.reset();
        m_look.reset();
        GuiTest::TearDown();
    }

    std::vector<QtDialog*> Pages() const { return {m_files.get(), m_save.get(), m_preview.get()}; }

    QtDialog& PageOf(Page page) const
    {
        switch (page) {
        case Page::MultipleFiles:
            return *m_files;
        case Page::Save:
            return *m_save;
        case Page::Preview:
            break;
        }
        return *m_preview;
    }

    std::unique_ptr<ProgramLook> m_look;
    std::unique_ptr<CTarnMultiplePowerpointFilesDlg> m_files;
    std::unique_ptr<CTarnSaveFilesDlg> m_save;
    std::unique_ptr<CTarnFilePreviewDlg> m_preview;
};

// What the label paints: the text it says it shows, or, for a plain label, its text.
QString Shown(const QLabel& label)
{
    const QVariant shown = label.property("shownText");
    return shown.isValid() ? shown.toString() : label.text();
}

// Each shown line is its whole line or that line's start and end with an ellipsis between.
void ExpectElidedInTheMiddle(const QString& shown, const QString& whole)
{
    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    const QStringList wholeLines = whole.split(QLatin1Char('\n'));
    ASSERT_EQ(shownLines.size(), wholeLines.size());
    for (qsizetype i = 0; i < shownLines.size(); ++i) {
        const QString& line = shownLines[i];
        if (line == wholeLines[i])
            continue;
        const qsizetype dots = line.indexOf(QChar(0x2026));
        ASSERT_GT(dots, 0) << line.toStdString();
        ASSERT_LT(dots, line.size() - 1) << line.toStdString();
        EXPECT_TRUE(wholeLines[i].startsWith(line.left(dots))) << line.toStdString();
        EXPECT_TRUE(wholeLines[i].endsWith(line.mid(dots + 1))) << line.toStdString();
    }
}

TEST_F(PageTexts, EachChangingTextShowsWholeOrElidedInTheMiddleWithItsWholeTextAsTooltip)
{
    for (const TextCase& c : kCases) {
        QtDialog& page = PageOf(c.page);
        auto* label = qobject_cast<QLabel*>(page.GetDlgItem(c.id));
        ASSERT_NE(label, nullptr) << c.id;
        SCOPED_TRACE(std::string(c.page == Page::MultipleFiles ? "multiple-files" : c.page == Page::Save ? "save" : "preview") +
                     " page, control " + std::to_string(c.id) + ": " + c.text);
        // Through the control, as the workers set them.
        page.Item(c.id)->ShowWindow(true);
        if (!c.text.empty())
            page.Item(c.id)->SetWindowText(c.text);
        ProcessEvents();
        const QString whole = label->text();
        if (!c.text.empty()) {
            EXPECT_EQ(whole.toStdString(), c.text) << "the control keeps its whole text";
        }

        const QString shown = Shown(*label);
        const QRect box = label->contentsRect();
        const int wrap = shown == whole && label->wordWrap() ? int(Qt::TextWordWrap) : 0;
        const QRect needed = QFontMetrics(label->font()).boundingRect(box, int(label->alignment()) | wrap, shown);
        EXPECT_LE(needed.width(), box.width()) << "shown: " << shown.toStdString();
        EXPECT_LE(needed.height(), box.height()) << "shown: " << shown.toStdString();
        if (c.whole) {
            EXPECT_EQ(shown, whole);
        } else if (shown != whole) {
            EXPECT_EQ(label->toolTip(), whole);
            ExpectElidedInTheMiddle(shown, whole);
        }
        // A label made wide enough still leaves the buttons beside it alone.
        for (const QPushButton* button : page.GetWindow()->findChildren<QPushButton*>()) {
            EXPECT_FALSE(label->geometry().intersects(button->geometry()))
                << "over the button " << button->text().toStdString() << " " << button->objectName().toStdString();
        }
        EXPECT_TRUE(page.GetWindow()->rect().contains(label->geometry()));
    }
}

// A text that fits again after a long one shows whole, without the long one's tooltip.
TEST_F(PageTexts, AShortTextAfterAnElidedOneShowsWholeWithoutATooltip)
{
    const int id = CTarnSaveFilesDlg::IDC_FIRST_TEXT;
    auto* label = qobject_cast<QLabel*>(m_save->GetDlgItem(id));
    ASSERT_NE(label, nullptr);
    m_save->Item(id)->ShowWindow(true);
    m_save->Item(id)->SetWindowText(kProcessing);
    ProcessEvents();
    ASSERT_NE(Shown(*label).toStdString(), kProcessing);
    ASSERT_EQ(label->toolTip().toStdString(), kProcessing);
    m_save->Item(id)->SetWindowText("Total recovered images: 3");
    ProcessEvents();
    EXPECT_EQ(Shown(*label).toStdString(), "Total recovered images: 3");
    EXPECT_TRUE(label->toolTip().isEmpty());
}

}  // namespace
