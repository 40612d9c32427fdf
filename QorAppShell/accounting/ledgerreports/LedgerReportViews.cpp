/*
 * Shows how what is owned divides into an owed part and the owner's part, as a title, a two-colour
 * bar and a legend. The strip tests its three figures once, in its constructor, and builds the bar
 * and legend only if agrees() accepts them. Amounts stay in integer cents; the bar turns them into
 * doubles just to find where its two parts meet. Colours are asked of the theme while painting and
 * are not stored.
 */
#include "accounting/ledgerreports/LedgerReportViews.h"

#include "appearance/AppStyle.h"
#include "base/Money.h"
#include "helpers/LedgerCSVExport.h"
#include "appcore/LedgerText.h"
#include "controls/QorCard.h"
#include "theme/Theme.h"

#include <base/HomeCurrency.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace qor {
namespace {

constexpr int barHeight = 56;

// A legend entry: a dot of the part's colour, its title and its amount.
class LegendEntry : public QWidget {
public:
    // The colour comes as a function so that each paint asks for it again; a stored QColor would
    // stay as it was when the theme changed.
    LegendEntry(QString title, std::int64_t cents, std::function<QColor()> colour, QWidget* parent)
        : QWidget(parent), text(title + QLatin1Char(' ') + ledgerMoneyText(cents, false)), tint(std::move(colour)) {
        setFont(appFont(12));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The 8 pixel dot and the 6 pixel gap make up the 14 by which paintEvent insets the text,
        // so these numbers must change together.
        return {8 + 6 + tabularWidth(font(), text) + 1, std::max(8, fontMetrics().height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint());
        p.drawEllipse(QRectF(0, (height() - 8) / 2.0, 8, 8));
        p.setPen(Theme::foreground());
        p.setFont(font());
        drawTabularText(p, rect().adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }

private:
    QString text;
    std::function<QColor()> tint;
};

} // namespace

// For example 1000 owned with 400 owed and 600 yours agrees, while 1000 with 1200 and -200 does
// not, although it adds up, because a negative part has no width in a bar.
bool LedgerOwnOweStrip::agrees(std::int64_t owned, std::int64_t owed, std::int64_t yours) {
    if (owned < 1 || owed < 0 || yours < 0) return false;
    // Parts too large to add up cannot be shown as adding up.
    return Money::orElse(false, [&] { return Money::add(owed, yours) == owned; });
}

LedgerOwnOweStrip::LedgerOwnOweStrip(std::int64_t o, std::int64_t d, std::int64_t y, QWidget* parent)
    : QWidget(parent), owned(o), owed(d), yours(y), showing(agrees(o, d, y)) {
    setObjectName(QStringLiteral("ledgerOwnOwe"));
    // No child is made in this case, so the zero size and the hidden state are all that a layout
    // sees of the strip.
    if (!showing) {
        setFixedSize(0, 0);
        setVisible(false);
        return;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, this);
    outer->addWidget(card);
    card->content()->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("What you own: ") + ledgerMoneyText(owned, false), card);
    title->setObjectName(QStringLiteral("ownOweTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(14, QFont::DemiBold));
    card->content()->addWidget(title);
    card->content()->addWidget(new LedgerOwnOweBar(owed, yours, card));
    auto* legend = new QHBoxLayout;
    legend->setSpacing(24);
    legend->addWidget(new LegendEntry(
        QStringLiteral("What you owe"), owed, [] { return Theme::warning(); }, card));
    legend->addWidget(new LegendEntry(
        QStringLiteral("What's yours"), yours, [] { return Theme::accent(); }, card));
    legend->addStretch(1);
    card->content()->addLayout(legend);
    setAccessibleName(spokenText());
    card->setAccessibleName(spokenText());
}

QString LedgerOwnOweStrip::spokenText() const {
    return QStringLiteral("What you own, ") + ledgerMoneyText(owned, false) + QStringLiteral(": you owe ") +
           ledgerMoneyText(owed, false) + QStringLiteral(", and ") + ledgerMoneyText(yours, false) +
           QStringLiteral(" is yours");
}

LedgerOwnOweBar::LedgerOwnOweBar(std::int64_t d, std::int64_t y, QWidget* parent) : QWidget(parent), owed(d), yours(y) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int LedgerOwnOweBar::owedWidth(int width) const {
    const double o = HomeCurrency::doubleAmount(owed), y = HomeCurrency::doubleAmount(yours);
    // Guards the division when both parts are zero. Otherwise a 240 wide bar with 400.00 owed and
    // 600.00 yours puts the split at 240 * 0.4 = 96.
    if (o + y <= 0) return 0;
    return static_cast<int>(std::lround(width * (o / (o + y))));
}

QSize LedgerOwnOweBar::sizeHint() const { return {240, barHeight}; }

void LedgerOwnOweBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One bar with rounded ends, the owed part first.
    QPainterPath bar;
    bar.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(bar);
    const int split = owedWidth(width());
    // Both fills use the same rounded split, so they meet without a gap or an overlap: 96 and 144
    // pixels in a bar of 240.
    p.fillRect(QRect(0, 0, split, height()), Theme::warning());
    p.fillRect(QRect(split, 0, width() - split, height()), Theme::accent());
}

} // namespace qor

#include "moc_LedgerReportViews.cpp"
