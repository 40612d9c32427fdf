/*
 * Shows the facts of a pair as a table under a heading that says whether anything differs. A new
 * pair is drawn at once from its library rows, then the cards are read on the library lane and the
 * table is drawn again with the numbers they add. Each drawing computes all facts anew and
 * replaces every row, so no row is ever updated in place.
 */
#include "duplicates/DuplicateFactsTable.h"

#include "appcore/AppTasks.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/ToneLabel.h"

#include <services/Perf.h>
#include <store/ImportStore.h>
#include <store/cards/CardStore.h>

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace qor {
namespace {

// One fact: label, new and existing value; amber-tinted with "≠" when it differs.
class FactRow : public QWidget {
public:
    // A null fact makes the row of column heads. The texts are copied into labels here and the
    // pointer is not kept, so the row does not depend on the fact living on.
    FactRow(const DuplicateFact* fact, QWidget* parent) : QWidget(parent), differs(fact && fact->differs()) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(12);
        const QFont font = fact ? (differs ? appFont(14, QFont::Medium) : appBodyFont()) : appCaptionFont();
        auto muted = [] { return Theme::mutedForeground(); };
        auto* label = new ToneLabel(fact ? fact->label : QString(), font, muted, this);
        label->setFixedWidth(96);
        // With the margin of 8 the label's text starts at 24, which leaves room for the sign
        // painted from 12.
        label->setIndent(16);
        auto* a = new ToneLabel(fact ? fact->newValue : QStringLiteral("New"), font,
                                fact ? std::function<QColor()>([] { return Theme::foreground(); }) : muted, this);
        // Equal values show once, with a muted "Same" in the existing column. This ignores whether
        // the row is compared, so an equal "Added" reads "Same" as well.
        const bool same = fact && fact->same();
        auto* b =
            new ToneLabel(fact ? (same ? QStringLiteral("Same") : fact->existing) : QStringLiteral("Existing"), font,
                          fact && !same ? std::function<QColor()>([] { return Theme::foreground(); }) : muted, this);
        for (QLabel* value : {a, b}) {
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // The width a value would like is ignored, so a long one wraps instead of widening the
            // table, and the equal stretch gives both columns the same width.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(a, 1, Qt::AlignTop);
        row->addWidget(b, 1, Qt::AlignTop);
        if (fact) {
            setAccessibleName(duplicateFactSpoken(*fact));
            setObjectName(QStringLiteral("duplicates.fact.") + fact->label);
        }
        hairline = fact != nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (differs) {
            QColor tint = Theme::warning();
            // Only the background is thinned to 15 percent; the sign is then drawn in the full
            // warning colour.
            tint.setAlphaF(0.15f);
            painter.fillRect(rect(), tint);
            painter.setPen(Theme::warning());
            painter.setFont(appFont(14, QFont::Medium));
            painter.drawText(QRect(12, 4, 16, height() - 8), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("\u2260"));
        }
        if (hairline) painter.fillRect(QRect(0, 0, width(), 1), Theme::border());
    }

private:
    bool differs;
    bool hairline = false;
};

} // namespace

DuplicateFactsTable::DuplicateFactsTable(std::shared_ptr<ImportStore> s, QWidget* parent)
    : QWidget(parent), store(std::move(s)),
      title(new ToneLabel(
          {}, appFont(14, QFont::Medium), [] { return Theme::foreground(); }, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    markAccessibleHeading(title);
    column->addWidget(title);
    column->addSpacing(8);
    rows = new QVBoxLayout;
    rows->setSpacing(0);
    column->addLayout(rows);
}

QString DuplicateFactsTable::heading() const { return title->text(); }

void DuplicateFactsTable::setPair(const LibraryRow& a, const LibraryRow& b) {
    // Has to be worked out before the rows are overwritten below.
    const bool samePair = newRow && existing && newRow->id == a.id && existing->id == b.id;
    newRow = a;
    existing = b;
    // The cards belong to the pair before, and their numbers would otherwise stand beside the new
    // rows until the read ends.
    if (!samePair) newCard.reset(), existingCard.reset();
    show();
    // The same pair with changed fields has been redrawn with the cards already held; they are not
    // read again.
    if (samePair) return;
    // The ids are copied so that the read on the library lane does not touch this widget's
    // members.
    const qint64 idA = a.id, idB = b.id;
    AppTasks::shared().library(
        this,
        [idA, idB](ImportStore& s) {
            // Each card is read under its own catch, so one that fails does not cost the other its
            // number.
            auto read = [&s](qint64 id) -> std::optional<DocumentCard> {
                try {
                    return s.cards().card(id);
                } catch (const std::exception&) {
                    return std::nullopt; // only the number goes missing
                }
            };
            return Perf::interval(
                "dup.facts", [idA, idB] { return std::to_string(idA) + " " + std::to_string(idB); },
                [&] { return std::pair(read(idA), read(idB)); });
        },
        [this](const Outcome<std::pair<std::optional<DocumentCard>, std::optional<DocumentCard>>>& cards) {
            // If the whole read fails, the table drawn from the rows alone stays.
            if (!cards.ok()) return;
            newCard = cards.value().first;
            existingCard = cards.value().second;
            show();
        });
}

// Needs both rows set, as setPair does before calling it. It hides QWidget::show for calls through
// this class: it rebuilds the table and does not make the widget visible.
void DuplicateFactsTable::show() {
    facts_ = duplicateFacts(*newRow, newCard, *existing, existingCard);
    title->setText(duplicateFactsHeading(facts_));
    // The old rows leave the layout before the new ones enter, otherwise each call would add
    // another table below the last.
    retireLayoutItems(rows);
    auto* heads = new FactRow(nullptr, this);
    // The column heads get no spoken name, since each fact's spoken line already says "new" and
    // "existing" where the two values differ.
    heads->setAccessibleName(QString());
    rows->addWidget(heads);
    rows->addSpacing(4);
    for (const DuplicateFact& fact : facts_) rows->addWidget(new FactRow(&fact, this));
}

} // namespace qor

#include "moc_DuplicateFactsTable.cpp"
