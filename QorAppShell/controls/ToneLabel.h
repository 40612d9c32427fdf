#pragma once

// A plain-text label in one of the theme's colours, read again whenever the appearance changes.
// Elided, it keeps to one line and cuts its text where its mode says when short of room, its whole
// text as its tooltip; with a widest width it asks for its whole text up to that width and is cut
// there even when given more, so a long text never widens its row. With a line limit it wraps its text into at most that many lines, the last ending in "…" when the text
// goes on, and its height follows its width, so no line is ever cut across. It draws its plain text
// itself: a label's own drawing takes the window sheet's text colour over its palette.

#include <QColor>
#include <QLabel>
#include <functional>

namespace qor {

class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, const QFont& font, std::function<QColor()> tone, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    void setMiddleElided(bool on) { setElided(on ? Qt::ElideMiddle : Qt::ElideNone); }
    // No widest width takes whatever room the layout gives; ElideNone shows the text whole.
    void setElided(Qt::TextElideMode mode, int widest = 0);
    void setLineLimit(int lines);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Reads the tone again, for a tone that follows more than the appearance.
    void restyle();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    std::function<QColor()> tone;
    QString full;
    Qt::TextElideMode elide = Qt::ElideNone;
    int widest = 0;
    int lines = 0;
};

} // namespace qor
