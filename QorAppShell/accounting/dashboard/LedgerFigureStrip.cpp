/*
 * Shows four figures side by side, each a title over a value, between two thin lines. The
 * constructor builds the blocks once; setFigures then replaces the texts, colours and accessible
 * names, addressing the blocks by position. Each value fits its own text to the width it is given,
 * while painting and again when its size changes.
 */
#include "accounting/dashboard/LedgerFigureStrip.h"

#include "appearance/AppStyle.h"
#include "appcore/LedgerText.h"
#include "controls/ToneLabel.h"

#include <base/HomeCurrency.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

// A value on one line with digits of equal width, set smaller, down to 60 % of its size, when its
// block is narrow.
class LedgerFigureStrip::Value : public QWidget {
public:
    explicit Value(QWidget* parent) : QWidget(parent), full(appFont(20, QFont::DemiBold)) {
        setFont(full);
        // The width is ignored so that a long amount shrinks within its block instead of widening
        // it. The height is that of the full-size font, so the strip does not change height when
        // the text gets smaller.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(full).height());
    }
    void set(const QString& value, std::function<QColor()> colour) {
        text = value;
        tone = std::move(colour);
        // The tooltip carries the amount only when it cannot be shown whole even at 60 %. Both the
        // text and the width decide this, so resizeEvent repeats the test.
        setToolTip(fitAmount(full, text, width(), 0.6).whole ? QString() : text);
        update();
    }
    QString shown() const { return text; }
    QColor color() const { return tone(); }
    QSize sizeHint() const override { return {tabularWidth(full, text), QFontMetrics(full).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const FittedAmount fitted = fitAmount(full, text, width(), 0.6);
        p.setFont(fitted.font);
        p.setPen(tone());
        drawTabularText(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, fitted.text);
    }
    void resizeEvent(QResizeEvent*) override {
        setToolTip(fitAmount(full, text, width(), 0.6).whole ? QString() : text);
    }

private:
    QFont full;
    QString text;
    // Callable from the start, so painting or asking for the colour before the first set() does
    // not call an empty function.
    std::function<QColor()> tone = [] { return Theme::foreground(); };
};

LedgerFigureStrip::LedgerFigureStrip(const LedgerFigures& figures, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ledgerFigureStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(24);
    for (const char* title : {"Revenue", "Expenses", "Net income", "Margin"}) {
        auto* box = new QWidget(this);
        // Focus by Tab lets keyboard users reach a block and have its accessible name read out.
        box->setFocusPolicy(Qt::TabFocus);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* label = new ToneLabel(
            QString::fromUtf8(title), appFont(12, QFont::Medium), [] { return Theme::mutedForeground(); }, box);
        column->addWidget(label);
        auto* value = new Value(box);
        column->addWidget(value);
        column->addStretch(1);
        row->addWidget(box, 1, Qt::AlignTop);
        // The order of the titles fixes the indices: 0 revenue, 1 expenses, 2 net income, 3
        // margin. setFigures and the tooltip below count on it.
        blocks.push_back({box, value});
    }
    blocks[3].box->setToolTip(QStringLiteral("Net income as a share of revenue"));
    setFigures(figures);
}

Theme::Color LedgerFigureStrip::netIncomeTone(std::int64_t cents) {
    // Whole units, halves away from zero, as the money text beside it rounds.
    const std::int64_t unit = HomeCurrency::minorUnitsPerUnit(HomeCurrency::cachedCode());
    // Division cuts towards zero and the remainder keeps the sign of cents. With 100 to the unit,
    // 50 gives 0 and rest 50, rounded to 1 and success; 49 stays 0 and neutral; -50 becomes -1 and
    // destructive; -49 is neutral again. With 1 to the unit the rest is 0 and nothing is rounded.
    const std::int64_t rest = cents % unit;
    const std::int64_t whole = cents / unit + (2 * (rest < 0 ? -rest : rest) >= unit ? (cents < 0 ? -1 : 1) : 0);
    if (whole >= 1) return Theme::Color::success;
    if (whole < 0) return Theme::Color::destructive;
    return Theme::Color::foreground;
}

void LedgerFigureStrip::setFigures(const LedgerFigures& figures) {
    const auto plain = [] { return Theme::foreground(); };
    const Theme::Color net = netIncomeTone(figures.netIncome());
    blocks[0].value->set(ledgerMoneyText(figures.revenue, true), plain);
    blocks[1].value->set(ledgerMoneyText(figures.expenses, true), plain);
    // The tone is captured by value because the function outlives this call; the colour itself is
    // looked up at each use and so follows the theme.
    blocks[2].value->set(ledgerMoneyText(figures.netIncome(), true), [net] { return Theme::color(net); });
    blocks[3].value->set(ledgerMarginText(figures.revenue, figures.expenses), plain);
    const QStringList titles = {QStringLiteral("Revenue"), QStringLiteral("Expenses"), QStringLiteral("Net income"),
                                QStringLiteral("Margin")};
    // Must follow the set() calls, as spokenText reads the text back from the value.
    for (int i = 0; i < 4; ++i) blocks[i].box->setAccessibleName(titles[i] + QStringLiteral(", ") + spokenText(i));
}

QString LedgerFigureStrip::valueText(int block) const { return blocks.at(block).value->shown(); }

QString LedgerFigureStrip::spokenText(int block) const {
    const QString text = valueText(block);
    // A bare dash would tell a listener nothing, so it is put into words.
    return text == QStringLiteral("-") ? QStringLiteral("not available") : text;
}

QColor LedgerFigureStrip::valueColor(int block) const { return blocks.at(block).value->color(); }

void LedgerFigureStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The layout's margins of 16 above and below keep the blocks clear of these lines.
    p.fillRect(QRect(0, 0, width(), 1), Theme::border());
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
}

} // namespace qor

#include "moc_LedgerFigureStrip.cpp"
