/*
 * Builds a flat button whose face is a row of child widgets: a warning symbol, the title, the
 * grouped count and a chevron. The tab and the optional opening pass straight to the link base
 * class, and this class adds only the looks and the accessible name.
 */
#include "accounting/ledgerkit/LedgerAttentionRow.h"
#include "appearance/TextHelpers.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qor {

LedgerAttentionRow::LedgerAttentionRow(const QString& icon, const QString& title, std::int64_t count, AccountingTab tab,
                                       std::optional<TransactionsOpening> opening, QWidget* parent)
    : LedgerTabLink(tab, std::move(opening), parent) {
    setObjectName(QStringLiteral("ledgerAttentionRow"));
    setFlat(true);
    setMinimumHeight(44);
    // The selector goes by object name, so it must match the name set above.
    setStyleSheet(QStringLiteral("QPushButton#ledgerAttentionRow { border: none; background: transparent; "
                                 "padding: 0; text-align: left; }"));
    // The button has no text of its own to be read out, so title and count are joined: a title
    // "Uncategorized" with 12 is heard as "Uncategorized, 12".
    setAccessibleName(title + QStringLiteral(", ") + countText(count));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 2, 0);
    row->setSpacing(12);
    row->addWidget(makeSymbolLabel(icon, &Theme::warning, 16, this));
    auto* name = makeLabel(title, "attentionTitle", this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(appBodyFont());
    row->addWidget(name);
    row->addStretch(1);
    auto* number = makeLabel(countText(count), "attentionCount", this);
    number->setFont(appFont(14, QFont::DemiBold));
    row->addWidget(number);
    row->addWidget(makeSymbolLabel(QStringLiteral("chevron.right"), &Theme::mutedForeground, 12, this));
    // The whole row takes the click.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString LedgerAttentionRow::countText(std::int64_t count) { return groupedNumber(count); }

} // namespace qor

#include "moc_LedgerAttentionRow.cpp"
