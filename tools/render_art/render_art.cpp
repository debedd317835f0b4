// render_art: renders the program's SVG art sources into PNG images of exact pixel sizes, as a
// manifest lists them, for the art resource library.
//
// usage: render_art MANIFEST SOURCE_DIR OUT_DIR
//
// Each manifest line is "<output path> <svg file> <width> <height> [<element id>]"; '#' starts a
// comment. With an element id only that element is drawn, and it must span the whole view box
// (a transparent frame rectangle as its first child), so that a normal and a hot variant kept in
// one file land on exactly the same pixels.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

struct Entry {
    QString output;
    QString source;
    int width = 0;
    int height = 0;
    QString element;
    int line = 0;
};

bool Fail(const QString& message)
{
    std::fprintf(stderr, "render_art: %s\n", qPrintable(message));
    return false;
}

bool ReadManifest(const QString& path, QList<Entry>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return Fail(QStringLiteral("cannot read %1").arg(path));
    }
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        ++number;
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Entry entry;
        bool widthOk = false;
        bool heightOk = false;
        if (fields.size() >= 4) {
            entry.width = fields[2].toInt(&widthOk);
            entry.height = fields[3].toInt(&heightOk);
        }
        if (fields.size() < 4 || fields.size() > 5 || !widthOk || !heightOk || entry.width <= 0
            || entry.height <= 0) {
            return Fail(QStringLiteral("%1:%2: expected <output> <svg> <width> <height> [<element>]")
                            .arg(path)
                            .arg(number));
        }
        entry.output = fields[0];
        entry.source = fields[1];
        entry.element = fields.size() == 5 ? fields[4] : QString();
        entry.line = number;
        entries.append(entry);
    }
    return true;
}

bool SameRect(const QRectF& a, const QRectF& b)
{
    constexpr double kTolerance = 1e-3;
    return std::abs(a.left() - b.left()) < kTolerance && std::abs(a.top() - b.top()) < kTolerance
        && std::abs(a.width() - b.width()) < kTolerance
        && std::abs(a.height() - b.height()) < kTolerance;
}

bool Render(const Entry& entry, const QDir& sourceDir, const QDir& outDir)
{
    const QString where = QStringLiteral("%1 (manifest line %2)").arg(entry.output).arg(entry.line);
    QSvgRenderer renderer(sourceDir.filePath(entry.source));
    if (!renderer.isValid()) {
        return Fail(QStringLiteral("%1: %2 is not a readable SVG").arg(where, entry.source));
    }
    QImage image(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    const QRectF target(0, 0, entry.width, entry.height);
    if (entry.element.isEmpty()) {
        renderer.render(&painter, target);
    } else {
        if (!renderer.elementExists(entry.element)) {
            return Fail(QStringLiteral("%1: no element '%2' in %3").arg(where, entry.element, entry.source));
        }
        if (!SameRect(renderer.boundsOnElement(entry.element), renderer.viewBoxF())) {
            return Fail(QStringLiteral("%1: element '%2' does not span the view box of %3")
                            .arg(where, entry.element, entry.source));
        }
        renderer.render(&painter, entry.element, target);
    }
    painter.end();
    const QString outPath = outDir.filePath(entry.output);
    if (!QDir().mkpath(QFileInfo(outPath).path())) {
        return Fail(QStringLiteral("%1: cannot create its folder").arg(where));
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(outPath, "PNG")) {
        return Fail(QStringLiteral("%1: cannot write %2").arg(where, outPath));
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fputs("usage: render_art MANIFEST SOURCE_DIR OUT_DIR\n", stderr);
        return 2;
    }
    // Text in the art needs the font database, which needs a GUI application but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<Entry> entries;
    if (!ReadManifest(QString::fromLocal8Bit(argv[1]), entries)) {
        return 1;
    }
    const QDir sourceDir(QString::fromLocal8Bit(argv[2]));
    const QDir outDir(QString::fromLocal8Bit(argv[3]));
    for (const Entry& entry : entries) {
        if (!Render(entry, sourceDir, outDir)) {
            return 1;
        }
    }
    return 0;
}
