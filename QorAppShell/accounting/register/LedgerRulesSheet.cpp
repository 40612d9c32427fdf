/*
 * Lists the library's payee rules in a dialog and removes them one at a time. reload reads rules
 * and categories on the library lane, ledgerRuleRows joins them, and fill turns the result in
 * shown into a new set of rows. A removal writes to the store first; once that has succeeded the
 * list is read again and the caller's changed runs. Both kinds of task answer through a signal,
 * whether they succeed or fail.
 */
#include "accounting/register/LedgerRulesSheet.h"

#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "accounting/ledgerkit/LedgerAlert.h"
#include "accounting/register/LedgerCategoryPicker.h"
#include "states/LoadedView.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/money/CategoryStore.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace qor {
namespace {

// A one-line text cut in the middle to its width, whole in its tooltip.
class MiddleCut : public QLabel {
public:
    // The label has no text until its first resize. The Ignored policy keeps a long merchant from
    // widening the row, and the minimum of 60 leaves some of it visible in a narrow one.
    MiddleCut(const QString& text, QWidget* parent) : QLabel(parent), full(text) {
        setToolTip(text);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
    }

protected:
    // Cuts from full and not from the label's present text, so a label that grows wider gets its
    // letters back.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full, Qt::ElideMiddle, width()));
    }

private:
    QString full;
};

} // namespace

std::vector<LedgerRuleRow> ledgerRuleRows(const MerchantRules& rules,
                                          const std::vector<TransactionCategory>& categories) {
    std::vector<LedgerRuleRow> rows;
    // UTF-8 in byte order is text in code point order.
    for (const auto& [merchant, id] : rules) {
        // A rule whose category id is not among the categories keeps its row, with no category, so
        // it can still be seen and removed. With rules for ids 3 and 8 and a category for 3 alone,
        // the second row has nullopt.
        const auto found = std::find_if(categories.begin(), categories.end(),
                                        [id = id](const TransactionCategory& c) { return c.id == id; });
        rows.push_back(
            {merchant, found == categories.end() ? std::nullopt : std::optional<TransactionCategory>(*found)});
    }
    return rows;
}

LedgerRulesSheet::LedgerRulesSheet(std::function<void()> c, QWidget* parent)
    : QDialog(parent), changed(std::move(c)),
      area(new LoadedView(
          QStringLiteral("Couldn\u2019t read the category rules"), 3, [this] { reload(); }, {}, this)),
      done(makeButton(QStringLiteral("Done"), ButtonVariant::primary, false, this)) {
    setObjectName(QStringLiteral("rulesSheet"));
    setWindowTitle(QStringLiteral("Payee Rules"));
    setFixedWidth(512);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Ties the dialog's size to the layout's hint, so its height follows the list when fill puts
    // in more or fewer rows.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(QStringLiteral("Payee Rules"), this);
    title->setFont(appFont(18, QFont::DemiBold));
    title->setAccessibleName(title->text());
    column->addWidget(title);
    area->setLoading();
    // The dialog's width less the two side margins of 24: 512 - 48 = 464.
    area->setFixedWidth(512 - 48);
    column->addWidget(area);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    done->setObjectName(QStringLiteral("rulesDone"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    column->addLayout(bottom);
    // Comes last because the answer fills area, which must be built and placed by then.
    reload();
}

// Returns at once, as open() does not wait for the dialog to close. The pointer is good until the
// sheet closes, since the sheet then deletes itself.
LedgerRulesSheet* LedgerRulesSheet::present(QWidget* parent, std::function<void()> changed) {
    auto* sheet = new LedgerRulesSheet(std::move(changed), parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

void LedgerRulesSheet::reload() {
    AppTasks::shared().library(
        &loads,
        [](ImportStore& store) {
            // Rules and categories are read in the same piece of work, and joined there, so the
            // GUI thread gets finished rows.
            const auto categories = store.categories().transactionCategories();
            return ledgerRuleRows(store.categories().merchantRules(), categories);
        },
        [this](const Outcome<std::vector<LedgerRuleRow>>& outcome) {
            if (outcome.ok()) {
                shown = outcome.value();
                fill();
            } else {
                // No value means the read failed or has not answered yet; a library without rules
                // gives an empty list instead.
                shown.reset();
                area->setFailed(userMessage(outcome.error()));
            }
            emit loadFinished();
        });
}

// Needs shown to hold a value. It builds the whole content anew and hands it to area, so widgets
// from an earlier fill must not be kept by callers.
void LedgerRulesSheet::fill() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (shown->empty()) {
        auto* none = new QLabel(
            QStringLiteral("No rules yet. After you pick a category, Quorrel offers a rule for that payee."), content);
        none->setObjectName(QStringLiteral("noRules"));
        none->setWordWrap(true);
        none->setFont(appBodyFont());
        keepTextTone(none, Theme::Color::mutedForeground);
        column->addWidget(none);
    }
    auto* scroller = new QScrollArea(content);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsBox = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    for (const LedgerRuleRow& rule : *shown) {
        auto* row = new QWidget(rowsBox);
        row->setObjectName(QStringLiteral("ruleRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        // The selector names the row itself, so the line is drawn under the row and not under the
        // labels and buttons inside it.
        keepThemedSheet(row, [] {
            return QStringLiteral("#ruleRow { border-bottom: 1px solid %1; }").arg(Theme::border().name());
        });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        const QString merchant = QString::fromStdString(rule.merchant);
        auto* name = new MiddleCut(merchant, row);
        name->setFont(appBodyFont());
        line->addWidget(name, 1);
        if (rule.category) line->addWidget(new LedgerCategoryChip(*rule.category, false, row));
        auto* remove = makeButton(QStringLiteral("Remove"), ButtonVariant::outline, true, row);
        remove->setObjectName(QStringLiteral("removeRule"));
        remove->setProperty("merchant", merchant);
        remove->setAccessibleName(QStringLiteral("Remove the rule for ") + merchant);
        // The merchant is copied because rule refers into shown, which a reload replaces. The call
        // is written this->remove since the local button hides the method of that name.
        connect(remove, &QPushButton::clicked, this, [this, m = rule.merchant] { this->remove(m); });
        line->addWidget(remove);
        rowsColumn->addWidget(row);
    }
    rowsColumn->addStretch();
    scroller->setWidget(rowsBox);
    // Measured after the rows are in. Five rows of 45 make the list 225 high; twelve would need
    // 540, so it stops at 360 and scrolls.
    scroller->setFixedHeight(std::min(360, rowsBox->sizeHint().height()));
    column->addWidget(scroller);
    area->setContent(content);
}

// The buttons share one object name, so the merchant property tells them apart. It must match the
// listed text exactly; null if no such row is shown.
QPushButton* LedgerRulesSheet::removeButton(const std::string& merchant) const {
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("removeRule")))
        if (button->property("merchant").toString() == QString::fromStdString(merchant)) return button;
    return nullptr;
}

// Storing no category for the merchant is what removes the rule. The text is copied into the work,
// which may run after the caller's string has gone.
void LedgerRulesSheet::remove(const std::string& merchant) {
    AppTasks::shared().library(
        &removals, [merchant](ImportStore& store) { store.categories().setMerchantRule(merchant, std::nullopt); },
        [this](const Outcome<Done>& outcome) {
            if (outcome.ok()) {
                // The new read is asked for before changed runs, but rows() keeps the old list
                // until loadFinished.
                reload();
                if (changed) changed();
            } else {
                // After a failed write the list stays as it was, since the rule is still stored.
                presentLedgerAlert(this, userMessage(outcome.error()));
            }
            emit removeFinished();
        });
}

} // namespace qor

#include "moc_LedgerRulesSheet.cpp"
