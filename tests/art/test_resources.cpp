// The art library, the look and the files shipped beside the executable: every image the pages
// look up exists at its exact size, the style sheet parses and applies, the help file is whole.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One image the pages look up: its resource path and the pixel size it must have.
struct ImageSpec {
    const char* path;
    int width;
    int height;
};

// The resource paths and sizes the pages are written against.
const ImageSpec kImages[] = {
    {":/art/png/135.png", 24, 24}, {":/art/png/136.png", 24, 24},
    {":/art/png/141.png", 24, 24}, {":/art/png/142.png", 24, 24},
    {":/art/png/144.png", 24, 24}, {":/art/png/146.png", 24, 24},
    {":/art/png/147.png", 24, 24}, {":/art/png/148.png", 24, 24},
    {":/art/png/152.png", 24, 24}, {":/art/png/153.png", 24, 24},
    {":/art/png/154.png", 20, 20},
    {":/art/png/155.png", 24, 24}, {":/art/png/156.png", 24, 24},
    {":/art/png/157.png", 24, 24}, {":/art/png/158.png", 24, 24},
    {":/art/png/161.png", 24, 24}, {":/art/png/162.png", 24, 24},
    {":/art/png/163.png", 24, 24}, {":/art/png/164.png", 24, 24},
    {":/art/png/165.png", 24, 24}, {":/art/png/166.png", 24, 24},
    {":/art/png/168.png", 24, 24}, {":/art/png/169.png", 24, 24},
    {":/art/icon/128.png", 256, 256},
    {":/art/icon/128-16.png", 16, 16}, {":/art/icon/128-24.png", 24, 24},
    {":/art/icon/128-32.png", 32, 32}, {":/art/icon/128-48.png", 48, 48},
    {":/art/icon/128-256.png", 256, 256},
    {":/art/icon/139.png", 25, 18}, {":/art/icon/140.png", 25, 18},
    {":/art/icon/143.png", 16, 16},
    {":/art/icon/150.png", 25, 18}, {":/art/icon/151.png", 25, 18},
    {":/art/bitmap/167.png", 16, 16},
    {":/art/bitmap/171.png", 330, 201},
    {":/art/bitmap/174.png", 750, 71},
};

// Images shown in turn on one control: the pointer-over image must differ from the other.
const char* const kPairs[][2] = {
    {":/art/png/135.png", ":/art/png/136.png"}, {":/art/png/141.png", ":/art/png/142.png"},
    {":/art/png/144.png", ":/art/png/146.png"}, {":/art/png/147.png", ":/art/png/148.png"},
    {":/art/png/152.png", ":/art/png/153.png"}, {":/art/png/155.png", ":/art/png/156.png"},
    {":/art/png/157.png", ":/art/png/158.png"}, {":/art/png/161.png", ":/art/png/162.png"},
    {":/art/png/163.png", ":/art/png/164.png"}, {":/art/png/165.png", ":/art/png/166.png"},
    {":/art/png/168.png", ":/art/png/169.png"}, {":/art/icon/139.png", ":/art/icon/140.png"},
    {":/art/icon/150.png", ":/art/icon/151.png"},
};

// Resource path of the style sheet, which the tests below read as text and apply.
const char kStyleSheet[] = ":/style/deckmender.qss";

// Messages Qt logged since SetUp, filled by RecordWarnings while the fixture has it installed as
// Qt's message handler.
QStringList g_warnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform says so when a window asks for what it has no screen for.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QStringLiteral("This plugin does not support"))) {
        // Warnings, critical and fatal messages are all kept, in the order Qt emits them.
        g_warnings.append(message);
    }
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, so an unreadable file looks the same as
    // an empty one to the callers.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Counts pixels whose alpha is above 0 after conversion to ARGB32, so an image without alpha
// counts every pixel; a 24x24 image needs at least 58 of them for the tenth-of-area check (58 * 10
// = 580 >= 576).
int OpaquePixels(const QImage& image)
{
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            count += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_warnings.clear();
        // The previous handler is kept so that TearDown can put it back rather than leave this one
        // installed for later tests.
        m_previousHandler = qInstallMessageHandler(RecordWarnings);
    }

    void TearDown() override
    {
        // Clearing the application sheet keeps one test's styling from reaching the next.
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(m_previousHandler);
        // topLevelWidgets lists hidden windows too, so every window a test creates must be
        // destroyed by its end.
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left open";
    }

    // Applies a style sheet to the application and lays out and paints one widget of every kind
    // it styles, which is when Qt parses the sheet and loads its images.
    static void ApplyAndPaint(const QString& sheet)
    {
        // The object names WizardPage and AboutBox and the imageButton and iconButton properties
        // set below match those that StyleSheetParsesAndAppliesWithoutWarnings checks icon sizes
        // on.
        qApp->setStyleSheet(sheet);
        QWidget page;
        page.setObjectName(QStringLiteral("WizardPage"));
        page.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        page.resize(750, 488);
        auto* imageButton = new QPushButton(&page);
        imageButton->setProperty("imageButton", true);
        auto* infoButton = new QPushButton(&page);
        infoButton->setProperty("iconButton", true);
        auto* push = new QPushButton(QStringLiteral("Next"), &page);
        push->setIcon(QIcon(QStringLiteral(":/art/png/152.png")));
        auto* radio = new QRadioButton(QStringLiteral("Standard Mode"), &page);
        // Checked, and checked but disabled, states are set so that rules for those states are
        // drawn as well.
        radio->setChecked(true);
        auto* check = new QCheckBox(QStringLiteral("Save Extracted Images"), &page);
        check->setChecked(true);
        check->setEnabled(false);
        new QLineEdit(QStringLiteral("/tmp/deck.pptx"), &page);
        new QGroupBox(QStringLiteral("Select Recovery mode"), &page);
        new QLabel(QStringLiteral("Recovery process completed."), &page);
        auto* progress = new QProgressBar(&page);
        progress->setValue(40);
        auto* icons = new QListWidget(&page);
        icons->setViewMode(QListView::IconMode);
        icons->addItem(QStringLiteral("Slide1"));
        icons->setCurrentRow(0);
        auto* report = new QTreeWidget(&page);
        report->setHeaderLabels({QStringLiteral("File Name")});
        report->header()->setSortIndicatorShown(true);
        new QTreeWidgetItem(report, {QStringLiteral("/tmp/deck.pptx")});
        auto* menu = new QMenu(&page);
        menu->addAction(QStringLiteral("Help"));
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("caption"),
                                    QStringLiteral("Do you want to close the application?"),
                                    QMessageBox::Yes | QMessageBox::No, &page);
        // The message box gets a checkbox, and the file dialog is made non-native, so both are Qt
        // widgets that the sheet styles and grab paints.
        box->setCheckBox(new QCheckBox(QStringLiteral("Do not show again")));
        auto* files = new QFileDialog(&page);
        files->setOption(QFileDialog::DontUseNativeDialog);
        QWidget about;
        about.setObjectName(QStringLiteral("AboutBox"));
        new QPushButton(QStringLiteral("OK"), &about);
        // Each window is shown, painted by grab, and hidden again; the menu, box and dialog are
        // children of page and are destroyed with it when the function returns.
        for (QWidget* window : std::initializer_list<QWidget*>{&page, menu, box, files, &about}) {
            window->show();
            window->grab();
            window->hide();
        }
        // Pending events are processed so that warnings raised while handling them are logged
        // before the caller reads g_warnings.
        QApplication::processEvents();
    }

    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(Resources, EveryImageExistsAtItsExactSizeAndIsNotBlank)
{
    for (const ImageSpec& spec : kImages) {
        SCOPED_TRACE(spec.path);
        const QImage image(QString::fromLatin1(spec.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), spec.width);
        EXPECT_EQ(image.height(), spec.height);
        // A tenth of the area at least: a glyph drawn outside its view box leaves far less.
        EXPECT_GE(OpaquePixels(image) * 10, spec.width * spec.height);
    }
}

TEST_F(Resources, PointerOverImagesDifferFromTheirRestingImages)
{
    // Each pair lists the resting image first and the pointer-over image second; the trace names
    // the second.
    for (const auto& pair : kPairs) {
        SCOPED_TRACE(pair[1]);
        const QImage normal(QString::fromLatin1(pair[0]));
        const QImage hot(QString::fromLatin1(pair[1]));
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(hot.isNull());
        // Same size but different pixels; both are converted to ARGB32 first, so images that
        // differ only in storage format are not taken as different.
        EXPECT_EQ(normal.size(), hot.size());
        EXPECT_NE(normal.convertToFormat(QImage::Format_ARGB32),
                  hot.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST_F(Resources, BannerCornerUnderTheImageButtonsIsPlainBand)
{
    // The minimise and close buttons are drawn transparent over 694..750 x 0..22: only the
    // band's vertical gradient may show there, so every row is one colour across the corner.
    const QImage banner(QStringLiteral(":/art/bitmap/174.png"));
    ASSERT_FALSE(banner.isNull());
    // Each row's colour at x = 694 is the reference, compared with x = 695 to 749, the last column
    // of the 750-wide banner.
    for (int y = 0; y < 22; ++y) {
        const QRgb first = banner.pixel(694, y);
        for (int x = 695; x < 750; ++x) {
            ASSERT_EQ(banner.pixel(x, y), first) << "at " << x << ", " << y;
        }
    }
}

TEST_F(Resources, ParseCheckCatchesABrokenSheetAndPassesAnEmptyOne)
{
    // The unclosed brace must produce Qt's parse warning, which proves the handler captures sheet
    // errors; the empty sheet after it must produce nothing, which proves the painting itself
    // raises no warnings.
    ApplyAndPaint(QStringLiteral("QPushButton { color: red; "));
    EXPECT_TRUE(g_warnings.join(QLatin1Char('\n')).contains(QStringLiteral("Could not parse")));
    g_warnings.clear();
    ApplyAndPaint(QString());
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Resources, StyleSheetParsesAndAppliesWithoutWarnings)
{
    const QString sheet = ReadText(QString::fromLatin1(kStyleSheet));
    ASSERT_FALSE(sheet.isEmpty());
    ApplyAndPaint(sheet);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();

    // The sheet reaches the widgets: text colour, and the image sizes each kind of button needs.
    QWidget page;
    page.setObjectName(QStringLiteral("WizardPage"));
    QLabel label(&page);
    QPushButton push(&page);
    QPushButton imageButton(&page);
    imageButton.setProperty("imageButton", true);
    QPushButton infoButton(&page);
    infoButton.setProperty("iconButton", true);
    QWidget about;
    about.setObjectName(QStringLiteral("AboutBox"));
    QPushButton ok(&about);
    for (QWidget* widget : std::initializer_list<QWidget*>{&label, &push, &imageButton, &infoButton, &ok}) {
        widget->ensurePolished();
    }
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(QStringLiteral("#e8eaed")));
    // Each expected icon size, 24x24, 25x18, 16x16 and 20x20, is also the size of entries in
    // kImages.
    EXPECT_EQ(push.iconSize(), QSize(24, 24));
    EXPECT_EQ(imageButton.iconSize(), QSize(25, 18));
    EXPECT_EQ(infoButton.iconSize(), QSize(16, 16));
    EXPECT_EQ(ok.iconSize(), QSize(20, 20));
}

TEST_F(Resources, EveryImageTheStyleSheetNamesExists)
{
    const QString sheet = ReadText(QString::fromLatin1(kStyleSheet));
    // Captures the text inside url( ), with the spaces trimmed: url( :/art/png/152.png ) gives
    // :/art/png/152.png.
    const QRegularExpression url(QStringLiteral(R"(url\(\s*([^)\s]+)\s*\))"));
    int named = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet)) {
        ++named;
        EXPECT_FALSE(QImage(match.captured(1)).isNull()) << match.captured(1).toStdString();
    }
    // At least one url must be found, so an unreadable sheet, read as empty text, cannot pass with
    // nothing checked.
    EXPECT_GT(named, 0);
}

// ---- Files shipped beside the executable ----------------------------------------------------

QString ProgramDir()
{
    // DECKMENDER_BUILD_DIR and DECKMENDER_SOURCE_DIR must be string literal macros, because they
    // are joined to the suffix by literal concatenation.
    return QStringLiteral(DECKMENDER_BUILD_DIR "/app");
}

QString HelpSourceDir()
{
    return QStringLiteral(DECKMENDER_SOURCE_DIR "/resources/help");
}

// The files the help project compiles, from the [FILES] section of its project file.
QStringList HelpProjectFiles()
{
    // A line starting with [ begins a section; only non-empty, trimmed lines of the [FILES]
    // section are kept, and a later section header stops collection again.
    QStringList files;
    bool inFiles = false;
    for (const QString& raw : ReadText(HelpSourceDir() + QStringLiteral("/deckmender.hhp")).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inFiles = line == QStringLiteral("[FILES]");
        } else if (inFiles && !line.isEmpty()) {
            files.append(line);
        }
    }
    return files;
}

TEST(ShippedFiles, HelpFileIsACompiledHelpFileHoldingEveryPage)
{
    QFile chm(ProgramDir() + QStringLiteral("/Tarnwick Deckmender.chm"));
    ASSERT_TRUE(chm.open(QIODevice::ReadOnly)) << chm.fileName().toStdString();
    const QByteArray bytes = chm.readAll();
    // ITSF is the signature that begins a compiled HTML Help file.
    EXPECT_TRUE(bytes.startsWith("ITSF"));
    const QStringList files = HelpProjectFiles();
    // Requiring at least five names guards against a project file that could not be read, which
    // would give an empty list and check nothing.
    ASSERT_GE(files.size(), 5);
    for (const QString& file : files) {
        // The file's directory entry names every stored file with a leading slash.
        EXPECT_TRUE(bytes.contains(QByteArray("/") + file.toUtf8())) << file.toStdString();
    }
    // Besides the pages, the system file and the contents and index files must be stored too.
    for (const char* part : {"/#SYSTEM", "/contents.hhc", "/index.hhk"}) {
        EXPECT_TRUE(bytes.contains(part)) << part;
    }
}

TEST(ShippedFiles, HelpLinksLeadToPagesOfTheProject)
{
    const QStringList files = HelpProjectFiles();
    const QSet<QString> known(files.begin(), files.end());
    // The target must end in .html or .css directly before the closing quote and contain no #, :
    // or quote, so links with a fragment or a scheme never match here; the network check covers
    // schemes.
    const QRegularExpression link(QStringLiteral(R"re((?:href|value)="([^"#:]+\.(?:html|css))")re"),
                                  QRegularExpression::CaseInsensitiveOption);
    QStringList sources = files.filter(QStringLiteral(".html"));
    // The contents and index files are scanned too, since their value attributes name pages.
    sources << QStringLiteral("contents.hhc") << QStringLiteral("index.hhk");
    for (const QString& source : sources) {
        const QString text = ReadText(HelpSourceDir() + QLatin1Char('/') + source);
        ASSERT_FALSE(text.isEmpty()) << source.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("http:")) || text.contains(QStringLiteral("https:")))
            << source.toStdString() << " reaches out to the network";
        for (const QRegularExpressionMatch& match : link.globalMatch(text)) {
            EXPECT_TRUE(known.contains(match.captured(1)))
                << source.toStdString() << " links to " << match.captured(1).toStdString();
        }
    }
}

TEST(ShippedFiles, ProductPageIsALocalPageWithTheProductAndVersion)
{
    const QString page = ReadText(ProgramDir() + QStringLiteral("/Tarnwick Deckmender.html"));
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Tarnwick Deckmender 2.0</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Version 2.0")));
    EXPECT_TRUE(page.contains(QStringLiteral("Support")));
    // Opened as a local file with no network: nothing it loads may come from elsewhere.
    const QRegularExpression remote(QStringLiteral(R"((?:src|href)\s*=\s*"[a-z]+:)"),
                                    QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(page.contains(remote));
    // @import could load a style sheet from elsewhere without any src or href.
    EXPECT_FALSE(page.contains(QStringLiteral("@import")));
}

}  // namespace
