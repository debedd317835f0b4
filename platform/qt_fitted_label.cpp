// A page's static text that elides itself in the middle, keeping a path's start and its file
// name, when the box the template gives it is too small for the text it is given.
#include "platform/qt_fitted_label.h"

#include "platform/qt_controls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// The box QLabel draws its text in: the contents less the margin and indent.
QRect TextBox(const QLabel& label)
{
    QRect box = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0)
        indent = QFontMetrics(label.font()).horizontalAdvance(QLatin1Char('x')) / 2 - label.margin();
    if (indent > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        if (align & Qt::AlignLeft)
            box.setLeft(box.left() + indent);
        if (align & Qt::AlignRight)
            box.setRight(box.right() - indent);
    }
    return box;
}

int DrawFlags(const QLabel& label, bool wrap)
{
    int flags = int(QStyle::visualAlignment(label.layoutDirection(), label.alignment()));
    if (wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

}  // namespace

QtFittedLabel::QtFittedLabel(QWidget* parent)
    : QLabel(parent)
{
}

QString QtFittedLabel::ShownText() const
{
    const QString whole = text();
    const QRect box = TextBox(*this);
    const QFontMetrics metrics(font());
    const QRect needed = metrics.boundingRect(box, DrawFlags(*this, wordWrap()), whole);
    if (needed.width() <= box.width() && needed.height() <= box.height())
        return whole;
    // Wrapping cannot help a path that has no spaces and would push the file name off the
    // bottom: one line each, the middle given up, the start and the file name kept.
    QStringList lines = whole.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, box.width());
    return lines.join(QLatin1Char('\n'));
}

void QtFittedLabel::Refit()
{
    if (ShownText() != text()) {
        setToolTip(PlainToolTip(text().toStdString()));
        m_ownToolTip = true;
    } else if (m_ownToolTip) {
        setToolTip(QString());
        m_ownToolTip = false;
    }
}

bool QtFittedLabel::event(QEvent* event)
{
    // A text set straight on the label, past Refit, still gets its tooltip when one is asked for.
    if (event->type() == QEvent::ToolTip)
        Refit();
    const bool handled = QLabel::event(event);
    // The style sheet's font arrives with the polish, often after the text.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Refit();
    return handled;
}

void QtFittedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    if (shown == text())
        return QLabel::paintEvent(event);
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, TextBox(*this), DrawFlags(*this, false), option.palette, isEnabled(), shown,
                          foregroundRole());
}

void QtFittedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Refit();
}
