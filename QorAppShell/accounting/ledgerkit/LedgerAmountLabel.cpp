/*
 * Fits amounts to the width at hand through fitAmount, for a label and for a line edit. The label
 * keeps the full amount as its text and leaves the fitting to its painting and its tooltip, so its
 * font never changes. The field draws its own text, so the fitted font is set on it, at each text
 * change and each resize.
 */
#include "accounting/ledgerkit/LedgerAmountLabel.h"

#include "appcore/LedgerText.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <functional>

namespace qor {

LedgerAmountLabel::LedgerAmountLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void LedgerAmountLabel::setAmount(const QString& amount) {
    setText(amount);
    updateTip();
    update();
}

QString LedgerAmountLabel::shownText() const { return fitAmount(font(), text(), contentsRect().width()).text; }

// As wide as the amount drawn with its equal-width digits.
QSize LedgerAmountLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {tabularWidth(font(), text()) + 2 + margins.left() + margins.right(), QLabel::sizeHint().height()};
}

QSize LedgerAmountLabel::minimumSizeHint() const {
    // Lets a layout squeeze the label to about one digit and an ellipsis, where QLabel's own
    // minimum would hold it at the text's width. A text narrower than that keeps its smaller
    // minimum.
    const QSize natural = QLabel::minimumSizeHint();
    return {std::min(natural.width(), fontMetrics().horizontalAdvance(QStringLiteral("0\u2026")) + 2),
            natural.height()};
}

void LedgerAmountLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    drawAmountText(p, contentsRect(), alignment(), text());
}

void LedgerAmountLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateTip();
}

void LedgerAmountLabel::updateTip() {
    setToolTip(fitAmount(font(), text(), contentsRect().width()).whole ? QString() : text());
}

namespace {

// Calls its action whenever the watched widget changes size.
class ResizeWatch : public QObject {
public:
    ResizeWatch(QWidget* watched, std::function<void()> action) : QObject(watched), action(std::move(action)) {
        watched->installEventFilter(this);
    }

protected:
    // Only watches: false passes the event on to the widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) action();
        return false;
    }

private:
    std::function<void()> action;
};

} // namespace

void fitAmountField(QLineEdit* field) {
    // Taken once, before any shrinking. Fitting from the field's current font would shrink an
    // already shrunk one, and the text could not grow back when digits are deleted.
    const QFont base = field->font();
    const auto fit = [field, base] {
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->rect();
        const QMargins margins = field->textMargins();
        // A contents width of 100 with text margins of 6 on both sides leaves 100 - 12 - 4 = 84.
        const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() -
                         margins.left() - margins.right() - 4;
        const FittedAmount fitted = fitAmount(base, field->text(), room);
        if (field->font() != fitted.font) field->setFont(fitted.font);
        field->setToolTip(fitted.whole ? QString() : field->text());
    };
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
    new ResizeWatch(field, fit);
    fit();
}

} // namespace qor

#include "moc_LedgerAmountLabel.cpp"
