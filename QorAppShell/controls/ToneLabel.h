#pragma once

// A plain-text label in one of the theme's colours, read again whenever the appearance changes.
// With middle eliding it keeps to one line and cuts its text in the middle when short of room; with
// a line limit it wraps its text into at most that many lines, the last ending in "…" when the text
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
    void setMiddleElided(bool on);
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
    bool elided = false;
    int lines = 0;
};

} // namespace qor
