// draw_thumbnail: draws the template presentation's 256 x 192 JPEG thumbnail (an empty white
// 4:3 slide with a light frame). Run by hand; its output is kept in resources/template.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: draw_thumbnail OUT.jpeg\n", stderr);
        return 2;
    }
    QImage image(256, 192, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0xBF, 0xBF, 0xBF));
    painter.drawRect(0, 0, 255, 191);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "JPEG", 90) ? 0 : 1;
}
