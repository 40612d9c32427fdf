/*
 * Builds the page's widgets once and from then on redraws them from the model. A click goes to the
 * model, which emits changed, and refresh brings the count, banners, cards, sheet and confirmation
 * in line with it. The page holds no decision of its own: its fields are widgets, plus a flag for
 * where the confirmation sits. The compare sheet and the confirmation are made when the model
 * calls for them and dropped when it no longer does.
 */
#include "duplicates/DuplicatesPage.h"

#include "appcore/Undo.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "controls/ToneLabel.h"
#include "duplicates/DuplicateCompareView.h"
#include "duplicates/DuplicateResolvedCard.h"
#include "duplicates/PendingDuplicateCard.h"
#include "library/DeleteConfirmation.h"
#include "states/QueryError.h"
#include "states/SkeletonRows.h"

#include <services/Perf.h>
#include <theme/Theme.h>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

// A band across the page on the muted fill with a hairline under it.
class Band : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The border goes on last, over the bottom pixel row of the fill: in a band 60 pixels tall it
    // covers row 59.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::muted());
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
    }
};

QString quotedName(const LibraryRow& row) {
    return QStringLiteral("Kept both: \u201C") + QString::fromStdString(row.name) + QStringLiteral("\u201D.");
}

} // namespace

DuplicatesPage::DuplicatesPage(ImportQueueModel* queue, std::function<void(qint64)> open, QWidget* parent)
    : QWidget(parent), model_(new DuplicatesModel(queue, std::move(open), this)) {
    setObjectName(QStringLiteral("duplicates"));
    // One place for three faces: the skeleton, the loaded column and a query error. The first two
    // are added here, the error only once a load has failed.
    states = new QStackedLayout(this);
    loading = new QWidget(this);
    auto* skeleton = new QVBoxLayout(loading);
    skeleton->setContentsMargins(16, 16, 16, 16);
    skeleton->addWidget(new SkeletonRows(3, loading));
    skeleton->addStretch();
    states->addWidget(loading);

    column = new QWidget(this);
    column->setObjectName(QStringLiteral("duplicates.page"));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new Band(column);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 12);
    headerRow->setSpacing(12);
    count = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::mutedForeground(); }, header);
    headerRow->addWidget(count);
    headerRow->addStretch();
    auto* status = new ToneLabel(
        QStringLiteral("Status"), appCaptionFont(), [] { return Theme::mutedForeground(); }, header);
    headerRow->addWidget(status);
    filter = new QComboBox(header);
    filter->setObjectName(QStringLiteral("duplicates.filter"));
    filter->setAccessibleName(QStringLiteral("Status"));
    filter->addItems(DuplicatesModel::filters);
    filter->setFixedWidth(140);
    status->setBuddy(filter);
    headerRow->addWidget(filter);
    // The combo box reports to the model and nothing else; what the page then shows comes back
    // through changed.
    connect(filter, &QComboBox::currentTextChanged, model_, &DuplicatesModel::setFilter);
    stack->addWidget(header);

    problem = new EntityErrorBox({}, column);
    // The error box sits in a row of its own so that refresh can hide the row. Hiding only the box
    // would leave the 12 pixel top margin as a gap.
    auto* problemRow = new QWidget(column);
    auto* problemBox = new QVBoxLayout(problemRow);
    problemBox->setContentsMargins(16, 12, 16, 0);
    problemBox->addWidget(problem);
    problemRow->setObjectName(QStringLiteral("duplicates.problem"));
    stack->addWidget(problemRow);

    keptBanner = new Band(column);
    keptBanner->setObjectName(QStringLiteral("duplicates.kept"));
    auto* keptRow = new QHBoxLayout(keptBanner);
    keptRow->setContentsMargins(16, 8, 16, 8);
    keptRow->setSpacing(12);
    keptLine = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::foreground(); }, keptBanner);
    keptLine->setMiddleElided(true);
    keptRow->addWidget(keptLine, 1);
    QPushButton* undo = makeButton(QStringLiteral("Undo"), ButtonVariant::outline, true, keptBanner);
    undo->setObjectName(QStringLiteral("duplicates.undo"));
    // The kept row is read at the click, not when the button is made, so Undo takes back the
    // decision the banner shows now.
    connect(undo, &QPushButton::clicked, this, [this] {
        if (const auto& k = model_->kept()) model_->undoKeep(k->id, QString::fromStdString(k->name));
    });
    keptRow->addWidget(undo);
    stack->addWidget(keptBanner);

    list = new QScrollArea(column);
    list->setObjectName(QStringLiteral("duplicates.list"));
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(list);
    items = new QVBoxLayout(inner);
    items->setContentsMargins(16, 16, 16, 16);
    items->setSpacing(12);
    items->addStretch();
    list->setWidget(inner);
    stack->addWidget(list, 1);
    // The shortcut answers only while the list or a widget inside it has the focus, so pressing
    // Delete in the filter does not start a deletion.
    auto* remove = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, model_, &DuplicatesModel::deleteFocused);
    states->addWidget(column);

    // Both connections come before reload so that no answer of the first load is missed. The
    // direct refresh afterwards gives the page a face even if nothing has been emitted yet.
    connect(model_, &DuplicatesModel::changed, this, &DuplicatesPage::refresh);
    connect(model_, &DuplicatesModel::announced, this, [this](const QString& text) { announce(this, text); });
    model_->reload();
    refresh();
}

// The confirmation may be a child of the sheet, so it goes first. Deleting both here, and not
// leaving them to QWidget's destructor, ends them while the page's members still exist, which
// their callbacks use. An empty QPointer makes either line do nothing.
DuplicatesPage::~DuplicatesPage() {
    delete confirmation_.data();
    delete sheet_.data();
}

// The undo stack is looked up from the page's place in the widget tree, so it is asked for at each
// show and not in the constructor, when the page may not be in its window yet.
void DuplicatesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->setUndoManager(undoManager(this));
}

void DuplicatesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The sheet follows the page with 40 pixels to spare but never drops under its minimum: a page
    // of 1000 by 500 gives 960 by 480.
    if (sheet_) sheet_->resize(std::max(640, width() - 40), std::max(480, height() - 40));
}

// Finds the cards of pending pairs only; the id of a decided pair gives null.
PendingDuplicateCard* DuplicatesPage::card(qint64 id) const {
    const auto it = cards.find(id);
    return it == cards.end() ? nullptr : it->second;
}

QString DuplicatesPage::countText() const { return count->text(); }

// Runs on every change of the model. While loading or after a failure it returns early, so the
// cards, the sheet and the confirmation stay as they were until a load succeeds.
void DuplicatesPage::refresh() {
    Perf::interval("body.duplicatesPage", {}, [&] {
        switch (model_->load()) {
        case DuplicatesModel::Load::loading:
            states->setCurrentWidget(loading);
            return;
        case DuplicatesModel::Load::failed: {
            // The message is fixed when the error view is made, so each failure gets a new view in
            // place of the last one.
            retireWidget(failure);
            failure = new QueryError(
                QStringLiteral("The duplicates couldn't be read. ") + model_->failure(),
                QStringLiteral("Couldn't read the duplicates"), [this] { model_->retry(); }, this);
            states->addWidget(failure);
            states->setCurrentWidget(failure);
            return;
        }
        case DuplicatesModel::Load::loaded:
            break;
        }
        states->setCurrentWidget(column);
        const auto n = qint64(model_->listed());
        const bool pendingOnly = model_->filter() == DuplicatesModel::filters.front();
        count->setText(pendingOnly
                           ? inflectedCount(n, QStringLiteral("possible duplicate")) + QStringLiteral(" to review")
                           : inflectedCount(n, QStringLiteral("duplicate")));
        if (filter->currentText() != model_->filter()) {
            // Without the blocker, setting the text would emit currentTextChanged and send the
            // model's own filter back to it as if the user had chosen it.
            const QSignalBlocker quiet(filter);
            filter->setCurrentText(model_->filter());
        }
        problem->parentWidget()->setVisible(model_->problem().has_value());
        problem->setText(model_->problem().value_or(QString()));
        keptBanner->setVisible(model_->kept().has_value());
        if (const auto& k = model_->kept()) {
            keptLine->setFullText(quotedName(*k));
            keptLine->setToolTip(QString::fromStdString(k->name));
        }
        refreshList();
        showSheet();
        showConfirmation();
    });
}

// Pending cards are matched by row id and reused, while the cards of decisions are made anew each
// time. The layout is emptied first and filled again in the model's order: pending pairs, then
// reviews, then the empty state or a stretch.
void DuplicatesPage::refreshList() {
    while (items->count() > 0) delete items->takeAt(0); // the widgets stay; only their places go
    for (QWidget* w : resolvedCards) retireWidget(w);
    resolvedCards.clear();
    retireWidget(std::exchange(empty, nullptr));
    const auto pending = model_->pendingRows();
    const LibraryRow* open = model_->expandedRow();
    std::map<qint64, PendingDuplicateCard*> kept;
    for (const LibraryRow* row : pending) {
        auto it = cards.find(row->id);
        PendingDuplicateCard* c = it != cards.end() ? it->second : new PendingDuplicateCard(model_, list->widget());
        // A card that is taken over leaves the old map, so what remains there after the loop
        // belongs to pairs no longer pending. With cards 1, 2, 3 and pending rows 2, 3, 4, card 4
        // is new and card 1 is retired.
        if (it != cards.end()) cards.erase(it);
        c->show(*row, open && open->id == row->id);
        kept[row->id] = c;
        items->addWidget(c);
    }
    for (auto& [id, gone] : cards) retireWidget(gone);
    cards = std::move(kept);
    for (const DuplicateReview* review : model_->shownReviews()) {
        const qint64 id = review->id;
        const QString name = QString::fromStdString(review->name);
        // The undo callback holds copies of the id and name, because the review pointer leads into
        // the model's data and may not outlive the next load.
        auto* c = new DuplicateResolvedCard(
            *review, model_->reviewExists(*review), model_->open(), [this, id, name] { model_->undoKeep(id, name); },
            list->widget());
        resolvedCards.push_back(c);
        items->addWidget(c);
    }
    if (model_->listed() == 0) {
        // The empty state takes the stretch factor to fill the list; otherwise a plain stretch
        // keeps the cards at the top.
        empty = makeDuplicatesEmptyState(model_->filter(), model_->resolved(), list->widget());
        items->addWidget(empty, 1);
    } else {
        items->addStretch();
    }
    // A request for the focus is cleared only once it is met. If the page is hidden or the row has
    // no pending card, it stays in the model for a later refresh.
    if (const auto id = model_->focused())
        if (PendingDuplicateCard* c = card(*id); c && isVisible()) {
            c->header()->setFocus(Qt::OtherFocusReason);
            model_->setFocused(std::nullopt);
        }
}

// Opens, updates or closes the compare sheet to match the model. It needs both the comparing flag
// and a complete pair, so a pair that is gone closes the sheet too.
void DuplicatesPage::showSheet() {
    const auto pair = model_->comparing() ? model_->pair(model_->currentID()) : std::nullopt;
    if (!pair) {
        if (sheet_) {
            sheet_->hide();
            // Deletion waits for the event loop because this can run inside a click handler of the
            // sheet's own view.
            sheet_->deleteLater();
        }
        return;
    }
    if (!sheet_) {
        sheet_ = new QDialog(this);
        sheet_->setObjectName(QStringLiteral("duplicates.sheet"));
        sheet_->setWindowTitle(QStringLiteral("Compare"));
        sheet_->setWindowModality(Qt::WindowModal);
        sheet_->setMinimumSize(640, 480);
        auto* box = new QVBoxLayout(sheet_);
        box->setContentsMargins(0, 0, 0, 0);
        compare_ = new DuplicateCompareView(sheet_);
        box->addWidget(compare_);
        sheet_->resize(std::max(640, width() - 40), std::max(480, height() - 40));
        connect(sheet_, &QDialog::rejected, model_, [this] {
            // The check keeps a sheet dismissed after the comparison has ended from closing it a
            // second time.
            if (model_->comparing()) model_->close();
        });
    }
    // The inputs are put together in full at each refresh, so the view gets the current rows,
    // position and kept state while the sheet stays open.
    DuplicateCompareView::Inputs in;
    in.store = model_->store();
    in.newRow = *pair->flagged;
    in.existing = *pair->existing;
    in.keepNew = [this] { model_->keepNew(); };
    in.keepExisting = [this] { model_->keepExisting(); };
    // The row is copied into the callback, since the pair only points at rows held elsewhere.
    in.keepBoth = [this, row = *pair->flagged](QUndoStack* stack) { model_->keepBoth(row, stack); };
    in.step = [this](int offset) { model_->step(offset); };
    if (const auto p = model_->position()) in.position = std::pair(p->index, p->count);
    in.close = [this] { model_->close(); };
    in.kept = model_->kept();
    in.undoKeep = [this] {
        if (const auto& k = model_->kept()) model_->undoKeep(k->id, QString::fromStdString(k->name));
    };
    in.deleting = model_->deleting().has_value();
    in.undoManager = model_->undoManager();
    compare_->setInputs(std::move(in));
    if (!sheet_->isVisible()) sheet_->open();
}

// Keeps at most one confirmation current, over the sheet while comparing and over the page
// otherwise. It must run after showSheet, which decides whether there is a sheet to sit on.
void DuplicatesPage::showConfirmation() {
    const bool inSheet = model_->comparing() && sheet_;
    if (!model_->deleting()) {
        if (confirmation_) confirmation_->deleteLater();
        confirmation_ = nullptr;
        return;
    }
    // A box already over the right window is left alone, so an unrelated change does not make it
    // flicker or lose its focus. If the window in front has changed, the box is made again over
    // the new one.
    if (confirmation_ && confirmationInSheet == inSheet) return;
    if (confirmation_) confirmation_->deleteLater();
    confirmationInSheet = inSheet;
    QWidget* over = inSheet ? static_cast<QWidget*>(sheet_.data()) : this;
    confirmation_ = DeleteConfirmation::titled(DuplicatesModel::deleteTitle(model_->deleting()), over,
                                               [this] { model_->confirmDelete(); });
    QMessageBox* box = confirmation_;
    connect(box, &QMessageBox::finished, this, [this, box] {
        // A replaced box can still finish, so only the current one clears the pointer. That comes
        // before cancelDelete, which emits changed and brings refresh back into this method.
        if (confirmation_ == box) confirmation_ = nullptr;
        if (model_->deleting()) model_->cancelDelete();
    });
}

} // namespace qor

#include "moc_DuplicatesPage.cpp"
