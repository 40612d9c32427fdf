#pragma once

// A plain-text label in one of the theme's colours, read again whenever the appearance changes.
// With middle eliding it keeps to one line and cuts its text in the middle when short of room.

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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void fit();

    std::function<QColor()> tone;
    QString full;
    bool elided = false;
};

} // namespace qor
