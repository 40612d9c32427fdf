/*
 * Shows one pending pair as a card that opens and closes in place. show() is the entry point for
 * every update: it stores the row, refreshes the header and, when expanded, builds the comparison
 * area or reuses the one already there for the same pair. The area's existence is itself the
 * expanded state, and the pointers to the widgets inside it are set and cleared together with it.
 * Clicks change nothing here directly; they go to the model, and the card changes when show() is
 * called again.
 */
#include "duplicates/PendingDuplicateCard.h"

#include "appcore/CommandKeys.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/SymbolLabel.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "duplicates/DuplicateFacts.h"
#include "duplicates/DuplicateFactsTable.h"
#include "duplicates/DuplicatePreview.h"
#include "duplicates/DuplicateResolvedCard.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTransform>

#include <functional>

namespace qor {
namespace {

const QString dot = QStringLiteral(" \u00B7 ");

// The chevron of the header, turned up while its card is open.
class Chevron : public QWidget {
public:
    // The size is fixed because paintEvent draws with coordinates made for 16 by 16.
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }
    void setUp(bool on) {
        up = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::mutedForeground(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Widget coordinates grow downwards, so pointing up means ends at 10 and a tip at 6, and
        // pointing down the reverse.
        const double y = up ? 10 : 6, tip = up ? 6 : 10;
        painter.drawPolyline(QPolygonF{{4, y}, {8, tip}, {12, y}});
    }

private:
    bool up = false;
};

} // namespace

// Builds the header alone; the comparison area waits for the first expanded show(). Until show()
// has run there is no row, which is why the click and menu handlers test for one.
PendingDuplicateCard::PendingDuplicateCard(DuplicatesModel* m, QWidget* parent)
    : QFrame(parent), model(m), header_(new DuplicateHeaderButton(this)) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    newSummary = new ToneLabel(
        {}, appFont(14, QFont::Medium), [] { return Theme::foreground(); }, header_);
    existingSummary = new ToneLabel(
        {}, appBodyFont(), [] { return Theme::foreground(); }, header_);
    for (ToneLabel* l : {newSummary, existingSummary}) {
        l->setMiddleElided(true);
        // The labels lie on top of the header button. Letting the mouse through makes a click on
        // the text, the arrow, the pill or the chevron a click on the button.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    line->addWidget(newSummary, 1);
    auto* arrow = new ToneLabel(
        QStringLiteral("\u2194"), appCaptionFont(), [] { return Theme::mutedForeground(); }, header_);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(arrow);
    line->addWidget(existingSummary, 1);
    QLabel* pending = makePill(QStringLiteral("Pending"), PillStyle::warning, header_);
    pending->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(pending);
    chevron = new Chevron(header_);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(chevron);
    column->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, [this] {
        // Passes the state before the click. The card doesn't flip itself but waits for show().
        if (row) model->toggle(*row, isExpanded());
    });
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QWidget::customContextMenuRequested, this, &PendingDuplicateCard::menu);
}

QString PendingDuplicateCard::headerText() const {
    // Read from the tooltips because the visible text of both labels may be elided in the middle.
    return newSummary->toolTip() + QStringLiteral(" \u2194 ") + existingSummary->toolTip();
}

void PendingDuplicateCard::show(const LibraryRow& next, bool expanded) {
    row = next;
    setObjectName(QStringLiteral("duplicates.card.%1").arg(next.id));
    // Null both when the row names no partner and when the model no longer has it. The pointer is
    // used within this call and not kept, as the model's rows may change later.
    const LibraryRow* older = next.duplicateOf ? model->row(*next.duplicateOf) : nullptr;
    newSummary->setFullText(duplicateSummary(next, dot));
    existingSummary->setFullText(older ? duplicateSummary(*older, dot) : QStringLiteral("another document"));
    // The reason pill is made anew on each call. Clearing the member before the old pill is
    // retired leaves no pointer to it, also when the new row has no reason.
    retireWidget(std::exchange(reason, nullptr));
    if (next.duplicateReason) {
        const QString full = QString::fromStdString(*next.duplicateReason);
        QLabel* pill = makePill(shortDuplicateReason(full), PillStyle::secondary, header_);
        pill->setToolTip(QStringLiteral("They match: ") + full);
        // The header holds new summary, arrow, existing summary, Pending and chevron at 0 to 4, so
        // index 3 puts the reason just before Pending. The old pill has to be out of the layout's
        // count by then, or the position shifts.
        static_cast<QHBoxLayout*>(header_->layout())->insertWidget(3, pill);
        reason = pill;
    }
    static_cast<Chevron*>(chevron)->setUp(expanded);
    header_->setAccessibleName(model->accessibilityLabel(next));
    header_->setAccessibleDescription(expanded ? QStringLiteral("Hides the comparison")
                                               : QStringLiteral("Shows the two side by side"));
    header_->setProperty("accessibleValue", expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));

    // One number for the pair, with 0 for a missing partner. New 5 against existing 3 gives
    // 5000018; once document 3 is gone the key is 5000015, so the area is built again with the
    // notice in place of the second side.
    const qint64 pairKey = next.id * 1000003 + (older ? older->id : 0);
    // Closing the card or showing another pair drops the area. The pointers below lead to its
    // descendants and would dangle if even one were left set.
    if (!expanded || shownPair != pairKey) {
        retireWidget(std::exchange(area, nullptr));
        newPreview = existingPreview = nullptr;
        facts_ = nullptr;
        compare = keep = keepNewOne = keepExistingOne = nullptr;
        shownPair.reset();
    }
    if (!expanded) return;
    // An area that survives to this point belongs to the same pair and is reused, so a refresh
    // doesn't recreate its previews and buttons.
    if (!area) {
        shownPair = pairKey;
        area = new QWidget(this);
        auto* stack = new QVBoxLayout(area);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* strip = new QWidget(area);
        strip->setObjectName(QStringLiteral("duplicates.strip"));
        auto* stripRow = new QHBoxLayout(strip);
        stripRow->setContentsMargins(16, 12, 16, 12);
        stripRow->setSpacing(8);
        stripRow->addWidget(new ToneLabel(
            next.duplicateReason ? QStringLiteral("They match: ") + QString::fromStdString(*next.duplicateReason)
                                 : QString(),
            appCaptionFont(), [] { return Theme::mutedForeground(); }, strip));
        stripRow->addStretch();
        // Without a partner there is nothing to compare: this button, the facts table and both
        // Keep This One buttons are left out, and their pointers stay null.
        if (older) {
            compare = makeButton(QStringLiteral("Compare"), ButtonVariant::outline, true, strip);
            compare->setObjectName(QStringLiteral("duplicates.compare"));
            // The copy banner's key: Ctrl+Y is Redo's.
            compare->setShortcut(CommandKeys::key(QStringLiteral("duplicates.compare")));
            compare->setToolTip(
                QStringLiteral("Both documents large, every page (%1)").arg(keyText(compare->shortcut())));
            connect(compare, &QPushButton::clicked, this, [this] {
                if (row) model->compare(*row, false);
            });
            stripRow->addWidget(compare);
        }
        keep = makeButton(QStringLiteral("Keep Both"), ButtonVariant::outline, true, strip);
        keep->setObjectName(QStringLiteral("duplicates.keep"));
        connect(keep, &QPushButton::clicked, this, [this] {
            if (row) model->keepBoth(*row);
        });
        stripRow->addWidget(keep);
        stack->addWidget(strip);
        auto* body = new QWidget(area);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 16, 16, 16);
        bodyColumn->setSpacing(16);
        if (older) {
            facts_ = new DuplicateFactsTable(model->store(), body);
            bodyColumn->addWidget(facts_);
        }
        auto* sides = new QHBoxLayout;
        sides->setSpacing(16);
        // side() also stores the preview and the button it makes in the members for its side,
        // which the code below and showHighlights() rely on.
        sides->addWidget(side(next, older, true), 1, Qt::AlignTop);
        if (older) {
            sides->addWidget(side(*older, &next, false), 1, Qt::AlignTop);
        } else {
            auto* gone = new ToneLabel(
                QStringLiteral("The matching document is no longer in the library."), appBodyFont(),
                [] { return Theme::mutedForeground(); }, body);
            gone->setWordWrap(true);
            sides->addWidget(gone, 1, Qt::AlignTop);
        }
        bodyColumn->addLayout(sides);
        stack->addWidget(body);
        column->addWidget(area);
        // Told once per built area, when its widgets are in place, and not on a refresh of an open
        // card.
        model->diffExpanded();
    }
    // Runs for a reused area as well, so changed rows of the same pair reach the table and the
    // previews.
    if (facts_ && older) facts_->setPair(next, *older);
    if (newPreview) newPreview->setRow(next, QStringLiteral("First page of the new document"));
    if (existingPreview && older)
        existingPreview->setRow(*older, QStringLiteral("First page of the existing document"));
    showHighlights();
}

// Gives each preview the model's lines for its document, or an empty list when there are none,
// which replaces earlier ones. It reads row unchecked: previews are made in show(), after row is
// set.
void PendingDuplicateCard::showHighlights() {
    for (DuplicatePreview* preview : {newPreview, existingPreview}) {
        if (!preview) continue;
        const qint64 id = preview == newPreview ? row->id : row->duplicateOf.value_or(0);
        const auto found = model->outlines().find(id);
        preview->setLines(found == model->outlines().end() ? std::vector<PageElement>{} : found->second);
    }
}

// Builds one half of the comparison. Everything in it hangs below area and goes when that goes. A
// null other means the partner is missing, and then there is no Keep This One.
QWidget* PendingDuplicateCard::side(const LibraryRow& r, const LibraryRow* other, bool isNew) {
    auto* box = new QWidget(area);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    QLabel* pill = makePill(isNew ? QStringLiteral("New") : QStringLiteral("Existing"),
                            isNew ? PillStyle::warning : PillStyle::secondary, box);
    markAccessibleHeading(pill);
    stack->addWidget(pill, 0, Qt::AlignLeft);
    auto* preview = new DuplicatePreview(model->store(), box);
    (isNew ? newPreview : existingPreview) = preview;
    stack->addWidget(preview);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    const QString name = QString::fromStdString(r.name);
    auto* added = new ToneLabel(
        name + QStringLiteral(", added ") + duplicateAddedText(r.addedAt), appCaptionFont(),
        [] { return Theme::mutedForeground(); }, box);
    added->setMiddleElided(true);
    added->setToolTip(name);
    line->addWidget(added, 1);
    line->addSpacing(8);
    QPushButton* open = makeButton(QStringLiteral("Open"), ButtonVariant::ghost, true, box);
    open->setAccessibleName(QStringLiteral("Open, ") + name);
    connect(open, &QPushButton::clicked, this, [this, id = r.id] {
        // The model's open callback may be empty, so it is tested at each use.
        if (model->open()) model->open()(id);
    });
    line->addWidget(open);
    if (other) {
        const QString which = isNew ? QStringLiteral("new") : QStringLiteral("existing");
        QPushButton* keepOne = makeButton(QStringLiteral("Keep This One"), ButtonVariant::outline, true, box);
        keepOne->setAccessibleName(QStringLiteral("Keep This One, the ") + which + QStringLiteral(" document"));
        keepOne->setAccessibleDescription(QStringLiteral("Deletes the other one after you confirm"));
        // The model is handed the row on the other side, the one to be deleted, with isNew telling
        // which side stays. The lambda holds its own copy because other points to a row this card
        // doesn't own.
        connect(keepOne, &QPushButton::clicked, this, [this, o = *other, isNew] { model->keepThisOne(o, isNew); });
        (isNew ? keepNewOne : keepExistingOne) = keepOne;
        line->addWidget(keepOne);
    }
    stack->addLayout(line);
    return box;
}

// Not a menu of its own loop: the list is drawn again while it is open, and this card may go with
// it. Each choice runs once the menu has handled its click, as it may redraw the list at once.
void PendingDuplicateCard::menu(const QPoint& at) {
    if (!row) return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const QString& title, std::function<void()> choose) {
        menu->addAction(title, this, [this, choose = std::move(choose)] {
            // Queued on the card as receiver, so a choice still waiting is dropped if the card is
            // destroyed first.
            QMetaObject::invokeMethod(this, choose, Qt::QueuedConnection);
        });
    };
    const LibraryRow* older = row->duplicateOf ? model->row(*row->duplicateOf) : nullptr;
    // The choices work on this copy, so they stay with the pair the menu was opened for even if
    // show() puts another row in the card meanwhile.
    const LibraryRow r = *row;
    if (older) {
        add(QStringLiteral("Compare"), [this, r] { model->compare(r, true); });
        add(QStringLiteral("Open Existing"), [this, id = older->id] {
            if (model->open()) model->open()(id);
        });
    }
    add(QStringLiteral("Open New"), [this, id = r.id] {
        if (model->open()) model->open()(id);
    });
    add(QStringLiteral("Keep Both"), [this, r] { model->keepBoth(r); });
    menu->popup(header_->mapToGlobal(at));
}

void PendingDuplicateCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::background());
    // A pen 1 wide is centred on its path; moving the edges in by half a pixel puts the border on
    // whole pixels and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius, Theme::cardRadius);
    // The rule between header and comparison sits at the area's top edge, so a closed card has
    // none.
    if (area) painter.fillRect(QRect(0, area->y(), width(), 1), Theme::border());
}

} // namespace qor

#include "moc_PendingDuplicateCard.cpp"
