/*
 * Shows the set-up steps from three flags fixed at construction and two settings read again at
 * each rebuild. One function decides which steps apply, and both the progress text and the card
 * count from its result, so they agree. A change to either setting replaces the card's whole body;
 * nothing in it is updated in place. The bar is a widget here, but its drawing is a static
 * function that works on a painter from elsewhere too.
 */
#include "accounting/ledgerkit/LedgerChecklist.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appearance/RetireWidget.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qor {
namespace {

const QString ranReportKey = QStringLiteral("accountingRanReport");

// A button with no text, covered by a mark and a title. The state is shown by the mark, the colour
// and the strike-through, none of which can be heard, so it is also put into the accessible
// description.
QWidget* stepLink(const LedgerChecklist::Step& step, QWidget* parent) {
    auto* link = new LedgerTabLink(step.tab, std::nullopt, parent);
    link->setObjectName(QStringLiteral("checklistStep"));
    link->setFlat(true);
    link->setStyleSheet(QStringLiteral("QPushButton#checklistStep { border: none; background: transparent; "
                                       "padding: 0; text-align: left; min-height: 34px; }"));
    link->setAccessibleName(step.title);
    link->setAccessibleDescription(step.done ? QStringLiteral("Done") : QStringLiteral("Not done"));
    auto* row = new QHBoxLayout(link);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto* mark = new QLabel(link);
    mark->setPixmap(symbolPixmap(step.done ? QStringLiteral("checkmark.circle") : QStringLiteral("circle"),
                                 step.done ? Theme::success() : Theme::mutedForeground(), 18,
                                 parent->devicePixelRatioF()));
    row->addWidget(mark);
    auto* title = makeLabel(step.title, step.done ? "muted" : "stepTitle", link);
    title->setTextFormat(Qt::PlainText);
    QFont font = appBodyFont();
    font.setStrikeOut(step.done);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch(1);
    // Presses and hover go to the link itself rather than to the labels on it.
    for (QWidget* child : link->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return link;
}

} // namespace

// The tint is kept as a function and called at each paint, so a colour that changes shows at the
// next repaint without a new bar.
LedgerBar::LedgerBar(double fraction, std::function<QColor()> t, std::optional<QString> label, QWidget* parent)
    : QWidget(parent), filled(fraction), tint(std::move(t)) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label.value_or(QString()));
}

void LedgerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), filled, tint());
}

// Save and restore leave a table's painter with the pen, brush and hints it came with. The
// fraction is expected between 0 and 1 and is not clamped here: 0.25 over a width of 200 fills 50,
// and 0 draws the track alone.
void LedgerBar::paint(QPainter& p, const QRectF& rect, double fraction, const QColor& tint) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::muted());
    p.drawRoundedRect(rect, 4, 4);
    if (fraction > 0) {
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width() * fraction, rect.height()), 4, 4);
    }
    p.restore();
}

LedgerChecklist::LedgerChecklist(bool hasAccounts, bool hasTransactions, bool hasCategorized, QWidget* parent)
    : QorCard(24, parent), accounts(hasAccounts), transactions(hasTransactions), categorized(hasCategorized) {
    setObjectName(QStringLiteral("ledgerChecklist"));
    // Only these two settings feed the steps, so other changes leave the card as it is.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == ranReportKey || key == SettingKeys::accountingSimple) rebuild();
    });
    rebuild();
}

// A step stays only if the sidebar shows its tab in this mode, so one the person cannot reach
// never keeps the card open. Were the chart of accounts not shown, three steps would remain and
// the progress would count out of three.
QList<LedgerChecklist::Step> LedgerChecklist::steps(bool hasAccounts, bool hasTransactions, bool hasCategorized,
                                                    bool ranReport, bool simple) {
    const QList<Step> all = {
        {QStringLiteral("Set up your chart of accounts"), hasAccounts, AccountingTab::chartOfAccounts},
        {QStringLiteral("Import bank or credit card data"), hasTransactions, AccountingTab::transactions},
        {QStringLiteral("Categorize your first transaction"), hasCategorized, AccountingTab::transactions},
        {QStringLiteral("Run your first report"), ranReport, AccountingTab::reports}};
    const QList<AccountingTab> shown = AccountingTabs::sidebarTabs(simple);
    QList<Step> kept;
    for (const Step& step : all)
        if (shown.contains(step.tab)) kept << step;
    return kept;
}

QString LedgerChecklist::progressText() const {
    const QList<Step> kept = steps(accounts, transactions, categorized,
                                   AppSettings::shared().boolValue(ranReportKey, false), accountingSimple());
    const auto done = std::count_if(kept.begin(), kept.end(), [](const Step& s) { return s.done; });
    return tr("%1 of %2 done").arg(done).arg(kept.size());
}

void LedgerChecklist::rebuild() {
    // The member points at the new body before the old one is retired. On the first call, from the
    // constructor, the old one is null.
    retireWidget(std::exchange(body, new QWidget(this)));
    content()->addWidget(body);
    const QList<Step> kept = steps(accounts, transactions, categorized,
                                   AppSettings::shared().boolValue(ranReportKey, false), accountingSimple());
    const auto done = std::count_if(kept.begin(), kept.end(), [](const Step& s) { return s.done; });
    // An empty list ends here as well, since 0 >= 0, so the division for the bar below never has a
    // zero divisor.
    if (done >= kept.size()) {
        hide();
        return;
    }
    // A hidden card returns when a setting change leaves a step undone, such as a mode that adds
    // one. Without a parent it is not shown, as show() would open it as a window of its own.
    if (isHidden() && parentWidget()) show();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = makeLabel(QStringLiteral("Getting Started"), "cardTitle", body);
    title->setFont(appFont(16, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* progress = makeLabel(progressText(), "muted", body);
    progress->setFont(appCaptionFont());
    header->addWidget(progress);
    column->addLayout(header);
    // Both counts are whole numbers, so they are cast first: 1 of 4 gives 0.25, where whole-number
    // division would give 0.
    column->addWidget(new LedgerBar(static_cast<double>(done) / static_cast<double>(kept.size()), &Theme::success,
                                    std::nullopt, body));
    column->addSpacing(12);
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    for (const Step& step : kept) list->addWidget(stepLink(step, body));
    column->addLayout(list);
}

} // namespace qor

#include "moc_LedgerChecklist.cpp"
