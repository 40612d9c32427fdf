#pragma once

// The same page of both documents shown in one spot by turns: whatever changes between the two
// pictures jumps out. It swaps every 0.8 seconds while blinking is on, never by itself under
// reduced motion; "Show Other" swaps by hand and stops the blinking. The pictures render off the
// GUI thread whenever the page changes, never on a swap.

#include "duplicates/ComparePanes.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qor {

class ToneLabel;

class FlipView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds swapEvery{800};

    struct Shown {
        QImage image;
        int page = 0; // the page rendered, from 0; the last one of a shorter document
    };
    // The page's picture with its longer side 1400 pixels; none for data that is no PDF.
    static std::optional<Shown> picture(const QByteArray& pdf, int page);
    // Whether the desktop asks for less motion: its interface effects are off.
    static bool reducedMotion();

    FlipView(const ComparePair& pair, int page, QWidget* parent = nullptr);
    void setPage(int page);
    // Reduced motion: no Blink switch and no swapping by itself.
    void setStill(bool still);

    bool showingNew() const { return showingNew_; }
    bool blinking() const { return blinking_; }
    bool still() const { return still_; }
    const std::optional<Shown>& shown(bool isNew) const { return isNew ? newImage : existingImage; }
    QPushButton* showOther() const { return other; }
    QCheckBox* blinkSwitch() const { return blink; }
    QString pictureLabel() const;
    const QTimer& timer() const { return swaps; }

signals:
    void rendered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void refresh();
    void setBlinking(bool on);
    QRectF pictureRect() const;

    ComparePair pair;
    int page;
    std::optional<Shown> newImage, existingImage;
    bool showingNew_ = true;
    bool blinking_ = true;
    bool still_;
    QTimer swaps;
    QLabel* pill = nullptr;
    ToneLabel* name;
    QCheckBox* blink;
    QPushButton* other;
    QWidget* bar;
};

} // namespace qor
