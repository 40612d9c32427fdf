/*
 * Builds a popup sheet that lists the documents a transaction can be linked to and reports the
 * picked id through a callback. Each edit of the search field starts load(), which passes copies
 * of the text, the day and the ids to leave out to a library task; its outcome reaches showRows()
 * or the failure view. The Attach button, a double-click and Return lead to finish(), which closes
 * the sheet and calls back. Two flags carry the state between these steps: pending while a load
 * has no outcome yet, and picked once a row was taken.
 */
#include "accounting/register/LedgerBrowseDocuments.h"

#include "appcore/StoredDate.h"
#include "base/DocumentKind.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "states/LoadedView.h"
#include "appearance/QorButtonStyle.h"
#include "documentslist/RowStatus.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <theme/Theme.h>

#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace qor {
namespace {

// Folds a missing text and one that gives no valid date into nullopt, so the sort has a single "no
// day" case to handle.
std::optional<QDate> storedDay(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const QDate day = storedDate(*text);
    if (!day.isValid()) return std::nullopt;
    return day;
}

// A row without an amount still gets a dash, so the line keeps its two parts around the middle
// dot.
QString rowSubtitle(const LibraryRow& row) {
    const QString amount = amountText(row);
    return (amount.isEmpty() ? QStringLiteral("-") : amount) + QStringLiteral(" \u00B7 ") + documentDayText(row.date);
}

} // namespace

// The distance is absolute, so documents before and after the day compete equally: for March 10,
// rows dated March 12, March 9 and none get 2, 1 and infinity and come out as March 9, March 12,
// none. March 8 and March 12 tie at 2 and stay in the store's order, which is why the sort must be
// stable.
std::vector<LibraryRow> attachCandidates(std::vector<LibraryRow> rows, const std::optional<std::string>& day) {
    std::erase_if(rows, [](const LibraryRow& row) { return row.status != ImportStatus::saved; });
    const auto from = storedDay(day);
    auto distance = [&](const LibraryRow& row) {
        const auto to = storedDay(row.date);
        // Infinity is not less than infinity, so undated rows compare as equal and the comparison
        // stays a valid ordering for the sort.
        if (!from || !to) return std::numeric_limits<double>::infinity();
        return double(std::llabs(from->daysTo(*to)));
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const LibraryRow& a, const LibraryRow& b) { return distance(a) < distance(b); });
    return rows;
}

LedgerBrowseDocuments::LedgerBrowseDocuments(LedgerTransaction t, std::function<void(std::int64_t)> p, QWidget* parent)
    : QFrame(parent, Qt::Popup), txn(std::move(t)), pick(std::move(p)), search(new QLineEdit(this)),
      area(new LoadedView(
          QStringLiteral("Couldn\u2019t read the linked documents"), 3, [this] { load(); }, {}, this)),
      rowsList(new QListWidget), emptyLine(new QLabel),
      attach(makeButton(QStringLiteral("Attach"), ButtonVariant::primary, true, this)) {
    setObjectName(QStringLiteral("browseDocuments"));
    setFixedSize(520, 560);
    setAutoFillBackground(true);
    keepThemedSheet(this, [] {
        return QStringLiteral("#browseDocuments { background: %1; border: 1px solid %2; }")
            .arg(Theme::background().name(), Theme::border().name());
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Attach a Document"), this);
    title->setFont(appFont(16, QFont::DemiBold));
    title->setAccessibleName(title->text());
    header->addWidget(title);
    header->addStretch();
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonVariant::outline, true, this);
    cancel->setObjectName(QStringLiteral("browseCancel"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    header->addWidget(cancel);
    attach->setObjectName(QStringLiteral("browseAttach"));
    attach->setEnabled(false);
    connect(attach, &QPushButton::clicked, this, [this] {
        // An item can be current without being selected, so both are checked before its id is
        // used.
        if (QListWidgetItem* item = rowsList->currentItem(); item && item->isSelected())
            finish(item->data(Qt::UserRole).toLongLong());
    });
    header->addWidget(attach);
    column->addLayout(header);

    search->setObjectName(QStringLiteral("browseSearch"));
    search->setAccessibleName(QStringLiteral("Search documents"));
    search->setPlaceholderText(QStringLiteral("Search documents\u2026"));
    search->setFixedHeight(40);
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::textChanged, this, &LedgerBrowseDocuments::load);
    connect(search, &QLineEdit::returnPressed, this, &LedgerBrowseDocuments::submit);
    column->addWidget(search);

    content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    // The member is declared as a plain QWidget; this cast and the later ones hold because the
    // constructor makes it a QLabel.
    static_cast<QLabel*>(emptyLine)->setAlignment(Qt::AlignCenter);
    emptyLine->setObjectName(QStringLiteral("browseEmpty"));
    emptyLine->setFont(appBodyFont());
    keepThemedSheet(emptyLine,
                    [] { return QStringLiteral("color: %1; padding: 16px 0;").arg(Theme::mutedForeground().name()); });
    stack->addWidget(emptyLine);
    rowsList->setObjectName(QStringLiteral("browseList"));
    rowsList->setSelectionMode(QAbstractItemView::SingleSelection);
    rowsList->setTextElideMode(Qt::ElideMiddle);
    rowsList->setIconSize({16, 16});
    stack->addWidget(rowsList, 1);
    connect(rowsList, &QListWidget::itemSelectionChanged, this,
            [this] { attach->setEnabled(!rowsList->selectedItems().isEmpty()); });
    connect(rowsList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { finish(item->data(Qt::UserRole).toLongLong()); });
    area->setContent(content);
    // The loading state is set here and not in load(), so a later search leaves the earlier rows
    // on show until its outcome arrives.
    area->setLoading();
    column->addWidget(area, 1);
    load();
}

// Tests isHidden() and not isVisible(), because a child of a sheet that is not yet shown is not
// visible even when its rows are filled in.
std::vector<std::int64_t> LedgerBrowseDocuments::listedIDs() const {
    std::vector<std::int64_t> ids;
    if (area->currentWidget() != content || rowsList->isHidden()) return ids;
    for (int i = 0; i < rowsList->count(); ++i) ids.push_back(rowsList->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

QString LedgerBrowseDocuments::emptyText() const {
    return emptyLine->isHidden() ? QString() : static_cast<QLabel*>(emptyLine)->text();
}

void LedgerBrowseDocuments::load() {
    // A set, since the transaction's own document may also turn up among the linked ids.
    std::set<std::int64_t> excluded;
    if (txn.documentID) excluded.insert(*txn.documentID);
    for (std::int64_t id : linkedDocumentIDs(txn.documentID, txn.matchedDocument, txn.links)) excluded.insert(id);
    pending = true;
    AppTasks::shared().library(
        &loads,
        [text = search->text().toStdString(), day = txn.date, excluded](ImportStore& store) {
            // The store applies the search text; the status filter and the ordering by day follow,
            // and linked documents are dropped last, which leaves the order intact.
            auto rows = attachCandidates(store.rows().libraryRows(text), day);
            std::erase_if(rows, [&](const LibraryRow& row) { return excluded.count(row.id) > 0; });
            return rows;
        },
        [this](const Outcome<std::vector<LibraryRow>>& outcome) {
            pending = false;
            if (!outcome.ok()) return area->setFailed(userMessage(outcome.error()));
            showRows(outcome.value());
        });
}

void LedgerBrowseDocuments::showRows(const std::vector<LibraryRow>& rows) {
    rowsList->clear();
    for (const LibraryRow& row : rows) {
        const QString name = QString::fromStdString(row.displayName());
        auto* item = new QListWidgetItem(name + QStringLiteral("\n") + rowSubtitle(row), rowsList);
        // The id travels with the item, so a pick does not depend on row positions. The cast gives
        // QVariant a type it accepts on platforms where std::int64_t is long.
        item->setData(Qt::UserRole, qlonglong(row.id));
        item->setIcon(
            symbolIcon(row.type == DocumentKind::receipt ? QStringLiteral("receipt") : QStringLiteral("doc.text")));
        item->setToolTip(QStringLiteral("Attach %1 to this transaction").arg(name));
    }
    const bool empty = rows.empty();
    // An empty result has two readings: with no search text there is nothing to attach, otherwise
    // the text matched nothing.
    static_cast<QLabel*>(emptyLine)->setText(search->text().isEmpty() ? QStringLiteral("No saved documents.")
                                                                      : QStringLiteral("No documents match."));
    emptyLine->setVisible(empty);
    rowsList->setVisible(!empty);
    // Clearing the list resets its selection without itemSelectionChanged, so the button must be
    // disabled by hand or it would stay enabled with no row selected.
    attach->setEnabled(false);
    area->setCurrentWidget(content);
}

// Return in the search field takes the first row, the one closest in date, whatever is selected.
// It does nothing while a load is pending, since the rows then still belong to the earlier text,
// and nothing without a search text.
void LedgerBrowseDocuments::submit() {
    if (search->text().isEmpty() || pending || rowsList->count() == 0 || rowsList->isHidden()) return;
    finish(rowsList->item(0)->data(Qt::UserRole).toLongLong());
}

// The picked flag lets the callback run once at most, even if two triggers arrive for one sheet.
// The sheet closes before the callback, so the opener acts with the popup out of the way.
void LedgerBrowseDocuments::finish(std::int64_t id) {
    if (picked) return;
    picked = true;
    close();
    if (pick) pick(id);
}

// Escape closes without calling back. Return goes through the button's click, so it follows the
// same selection check as the mouse.
void LedgerBrowseDocuments::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && attach->isEnabled())
        return attach->click();
    QFrame::keyPressEvent(event);
}

} // namespace qor

#include "moc_LedgerBrowseDocuments.cpp"
