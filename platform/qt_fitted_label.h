// A page's static text that never shows a cut-off part of itself: whole when it fits its box,
// otherwise each line elided in the middle, with the whole text as its tooltip.
#pragma once

#include <QLabel>

class QtFittedLabel : public QLabel {
    Q_OBJECT
    // What the label paints, for those who check it against its box.
    Q_PROPERTY(QString shownText READ ShownText)

public:
    explicit QtFittedLabel(QWidget* parent);

    // The text as it fits the label's contents: the whole text (word-wrapped if the label
    // wraps), or, when that would run past the box, every line elided in the middle to its width.
    QString ShownText() const;
    // Brings the tooltip in line with the text: the whole text while it is elided, none (or the
    // one given by others) while it shows whole. The label calls it itself when its size or font
    // changes; whoever changes its text calls it after.
    void Refit();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_ownToolTip = false;  // the tooltip is the elided text's whole, set here
};
