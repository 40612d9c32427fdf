/*
 * Builds a card with a header and one entry for each line that selection() picks, all in the
 * constructor; new figures need a new card. Each entry pairs the category's name and amounts with
 * a LedgerBudgetBar, whose spoken text it reuses in its own. With no budgeted line only the header
 * appears.
 */
#include "accounting/budgets/LedgerBudgetCard.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "accounting/budgets/LedgerBudgetBar.h"
#include "accounting/ledgerkit/LedgerTabLink.h"
#include "appcore/LedgerText.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {

std::vector<LedgerBudgetLine> LedgerBudgetCard::selection(const std::vector<LedgerBudgetLine>& lines) {
    std::vector<LedgerBudgetLine> budgeted;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(budgeted),
                 [](const LedgerBudgetLine& line) { return line.budget.has_value(); });
    std::stable_sort(budgeted.begin(), budgeted.end(), [](const LedgerBudgetLine& a, const LedgerBudgetLine& b) {
        // The share is capped at 1, so lines at or past their budget tie however far over they
        // are: 300 of 100 and 110 of 100 both count as 1 and fall to name order. With more than
        // six such lines, the names decide which are shown.
        if (a.usedFraction() != b.usedFraction()) return a.usedFraction() > b.usedFraction();
        return a.category.name < b.category.name;
    });
    if (budgeted.size() > 6) budgeted.resize(6);
    return budgeted;
}

LedgerBudgetCard::LedgerBudgetCard(const std::vector<LedgerBudgetLine>& lines, QWidget* parent) : QorCard(24, parent) {
    content()->setSpacing(16);
    auto* header = new QHBoxLayout;
    // The link's own margin would indent its text from the card's edge.
    header->setContentsMargins(0, 0, -12, 0);
    auto* title = new QLabel(QStringLiteral("Budget This Month"), this);
    title->setFont(appFont(16, QFont::DemiBold));
    markAccessibleHeading(title);
    header->addWidget(title);
    header->addStretch(1);
    auto* all = new LedgerTabLink(AccountingTab::budgets, std::nullopt, this);
    all->setObjectName(QStringLiteral("budgetCard.all"));
    all->setText(QStringLiteral("All Budgets"));
    styleButton(all, ButtonVariant::ghost, true);
    header->addWidget(all);
    content()->addLayout(header);

    // The selected lines live only as long as this loop; the bar takes its line by value, so it
    // can outlast them.
    for (const LedgerBudgetLine& line : selection(lines)) {
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("budgetCard.entry"));
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto* row = new QHBoxLayout;
        const QString name = QString::fromStdString(line.category.name);
        auto* label = new QLabel(name, entry);
        // Category names are data; left to detect the format itself, the label could render a name
        // holding tags as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(appFont(14, QFont::Medium));
        row->addWidget(label, 1);
        // The budget can be dereferenced here because selection() keeps only lines that have one.
        const QString figures =
            ledgerMoneyText(line.spent, false) + QStringLiteral(" of ") + ledgerMoneyText(*line.budget, false);
        const bool over = line.overBudget();
        auto* amounts =
            new ToneLabel(figures, appFont(14), over ? &Theme::destructive : &Theme::mutedForeground, entry);
        row->addWidget(amounts);
        stack->addLayout(row);
        auto* bar = new LedgerBudgetBar(line, entry);
        stack->addWidget(bar);
        // The bar sets its accessible name in its constructor, so it has to exist before this. As
        // every line here has a budget, that name is the percentage label, never empty.
        entry->setAccessibleName(name + QStringLiteral(", ") + figures + QStringLiteral(", ") + bar->accessibleName());
        content()->addWidget(entry);
    }
}

} // namespace qor

#include "moc_LedgerBudgetCard.cpp"
