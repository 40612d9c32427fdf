/*
 * Builds one row for a group of alike names and keeps its marks, merge button and name menu in
 * step with the ticks. The row stores no ticks: tickedNow reads the caller's set through
 * fields_.ticked and cuts it to this group. A click on a tick box writes a changed set through
 * fields_.setTicked and then calls refresh, which reads the set back. refresh runs the closures
 * that memberLine left in repaints, then sets up the merge controls.
 */
#include "people/EntityGroupRow.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "controls/Checkbox.h"
#include "controls/EntityPalette.h"
#include "controls/ToneLabel.h"

#include "people/EntityText.h"

#include <theme/Theme.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

QString EntityGroupRow::similarity(const EntityMatchGroup& group) {
    // A score outside the range is pulled to its nearer end first, so 1.2 is shown as 1.0 would
    // be.
    return percentText(std::clamp(group.topScore(), 0.0, 1.0));
}

std::optional<EntityItem> EntityGroupRow::kept(const EntityMatchGroup& group, const TextSet& ticked) {
    // Counts members rather than the size of the set, so ids from elsewhere don't help to reach
    // two. With members A, B, C, the ticks {B, C} give B, while {C, X} count as one and give
    // nothing.
    const auto count = std::count_if(group.members.begin(), group.members.end(),
                                     [&](const EntityItem& m) { return ticked.contains(m.id()); });
    if (count < 2) return std::nullopt;
    for (const EntityItem& m : group.members)
        if (ticked.contains(m.id())) return m;
    return std::nullopt;
}

QString EntityGroupRow::spokenLabel(const EntityMatchGroup& group) {
    QStringList names;
    for (const EntityItem& m : group.members) names << qtext(m.name);
    return names.join(QStringLiteral(", ")) + QStringLiteral(", names ") + similarity(group) + QStringLiteral(" alike");
}

EntityGroupRow::EntityGroupRow(Fields fields, QWidget* parent) : EntityRowFrame(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("entityReview.group"));
    setAccessibleName(spokenLabel(fields_.group));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new ToneLabel(
        QStringLiteral("%1 names that may be one").arg(fields_.group.members.size()), appCaptionFont(),
        [] { return Theme::mutedForeground(); }, this));
    header->addStretch();
    auto* likeness = new ToneLabel(
        similarity(fields_.group), appBodyFont(), [] { return Theme::foreground(); }, this);
    likeness->setToolTip(QStringLiteral("How alike the closest two names are"));
    header->addWidget(likeness);
    column->addLayout(header);
    for (const EntityItem& member : fields_.group.members) column->addWidget(memberLine(member));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    merge_ = makeButton({}, ButtonVariant::primary, true, this);
    merge_->setObjectName(QStringLiteral("entityGroup.merge"));
    // Passes no name to keep, unlike the entries of the mergeAs_ menu. The ticks are read at the
    // click, so the closure holds no old set.
    connect(merge_, &QPushButton::clicked, this, [this] {
        if (fields_.merge) fields_.merge(tickedNow(), std::nullopt);
    });
    buttons->addWidget(merge_);
    mergeAs_ = new QToolButton(this);
    mergeAs_->setObjectName(QStringLiteral("entityGroup.mergeAs"));
    mergeAs_->setAutoRaise(true);
    mergeAs_->setMinimumSize(24, 24);
    mergeAs_->setPopupMode(QToolButton::InstantPopup);
    mergeAs_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    mergeAs_->setToolTip(QStringLiteral("Merge and choose the name to keep"));
    // setMenu doesn't take ownership, so the button is made the menu's parent to have it freed
    // along with the button.
    mergeAs_->setMenu(new QMenu(mergeAs_));
    setButtonSymbol(mergeAs_, QStringLiteral("chevron.down"));
    buttons->addWidget(mergeAs_);
    QPushButton* separate = makeButton(QStringLiteral("Keep All Separate"), ButtonVariant::outline, true, this);
    separate->setObjectName(QStringLiteral("entityGroup.keepSeparate"));
    connect(separate, &QPushButton::clicked, this, [this] {
        if (fields_.keepSeparate) fields_.keepSeparate();
    });
    buttons->addWidget(separate);
    buttons->addStretch();
    column->addLayout(buttons);
    // Has to come last: it uses both merge controls, the menu and the closures added by
    // memberLine.
    refresh();
}

// The caller's set may hold ids that aren't in this group, and these are dropped: members {a, b,
// c} and a set {b, x} give {b}. Without a ticked callback the result is empty.
TextSet EntityGroupRow::tickedNow() const {
    TextSet members;
    for (const EntityItem& m : fields_.group.members) members.insert(m.id());
    TextSet ticked;
    for (const std::string& key : fields_.ticked ? fields_.ticked() : TextSet())
        if (members.contains(key)) ticked.insert(key);
    return ticked;
}

QWidget* EntityGroupRow::memberLine(const EntityItem& member) {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const std::string id = member.id();
    auto* tick = new Checkbox(
        QStringLiteral("Include %1").arg(qtext(member.name)),
        [this, id] {
            // Starts from the caller's whole set, not from tickedNow, so that ids outside this
            // group survive the write. With {a, x}, a click on a hands back {x}, and the next
            // click {a, x} again.
            TextSet now = fields_.ticked ? fields_.ticked() : TextSet();
            if (!now.erase(id)) now.insert(id);
            if (fields_.setTicked) fields_.setTicked(now);
            // The box shows what the caller's set now says, not the click itself; if the caller
            // didn't take the change, the tick stays as it was.
            refresh();
        },
        line);
    tick->setObjectName(QStringLiteral("entityGroup.tick"));
    row->addWidget(tick);
    auto* name = new QPushButton(qtext(member.name), line);
    name->setFlat(true);
    name->setFont(appBodyFont());
    name->setCursor(Qt::PointingHandCursor);
    name->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    name->setAccessibleDescription(QStringLiteral("Shows its documents and totals"));
    // The item is captured by copy because the closure outlives this call and its reference
    // parameter.
    connect(name, &QPushButton::clicked, this, [this, member] {
        if (fields_.show) fields_.show(member);
    });
    row->addWidget(name);
    auto* keptMark = new ToneLabel(
        QStringLiteral("name kept"), appCaptionFont(), [] { return Theme::success(); }, line);
    keptMark->setObjectName(QStringLiteral("entityGroup.kept"));
    row->addWidget(keptMark);
    auto* count = new EntityIconLabel(
        QString::number(member.documents.size()), QStringLiteral("doc.text"), appCaptionFont(),
        [] { return Theme::mutedForeground(); }, line);
    count->setToolTip(inflectedCount(qint64(member.documents.size()), QStringLiteral("document")));
    row->addWidget(count);
    row->addStretch();
    // The raw pointers stay good because both widgets are descendants of this row. The mark shows
    // on the one line whose id kept returns: with B and C ticked out of A, B, C it is on B, and
    // with a single tick it is on none.
    repaints.push_back([this, tick, keptMark, id] {
        const TextSet ticked = tickedNow();
        tick->setLook(ticked.contains(id), false);
        const auto keep = kept(fields_.group, ticked);
        keptMark->setVisible(keep && keep->id() == id);
    });
    return line;
}

QString EntityGroupRow::mergeTitle(qint64 ticked) {
    return QStringLiteral("Merge ") + inflectedCount(ticked, QStringLiteral("Name"));
}

void EntityGroupRow::refresh() {
    const TextSet ticked = tickedNow();
    for (const auto& repaint : repaints) repaint();
    // Counts ticked members of this group only. At 1 the button reads "Merge 1 Name" but is
    // disabled, as a merge takes two.
    const auto n = qint64(ticked.size());
    merge_->setText(mergeTitle(n));
    merge_->setEnabled(n >= 2);
    // The first member's kind stands for the whole group; the empty test must come before front().
    const bool organisations =
        !fields_.group.members.empty() && fields_.group.members.front().kind == EntityKind::organization;
    mergeAs_->setVisible(organisations && n >= 2);
    mergeAs_->setAccessibleName(QStringLiteral("Merge %1 names, choosing the name").arg(n));
    QMenu* menu = mergeAs_->menu();
    // Clearing also deletes the old actions, which the menu owns. The entries are rebuilt on each
    // refresh, so just the ticked members are offered, in group order.
    menu->clear();
    for (const EntityItem& member : fields_.group.members) {
        if (!ticked.contains(member.id())) continue;
        // The name to keep is fixed when the entry is made, while the set to merge is read when it
        // is chosen.
        menu->addAction(QStringLiteral("Merge as %1").arg(quoted(member.name)), this, [this, member] {
            if (fields_.merge) fields_.merge(tickedNow(), member);
        });
    }
}

// Takes the text and enabled state from merge_ as they are now, so the menu agrees with the button
// when it opens. A later refresh doesn't alter these entries, though the merge itself still reads
// the current ticks.
void EntityGroupRow::fillMenu(QMenu& menu) {
    QAction* merge = menu.addAction(merge_->text(), this, [this] {
        if (fields_.merge) fields_.merge(tickedNow(), std::nullopt);
    });
    merge->setEnabled(merge_->isEnabled());
    menu.addAction(QStringLiteral("Keep All Separate"), this, [this] {
        if (fields_.keepSeparate) fields_.keepSeparate();
    });
}

// Not a menu of its own loop: the list is drawn again while it is open, and the row goes with it.
void EntityGroupRow::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to free itself on closing; otherwise each one opened
    // would remain a child until the row is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    menu->popup(event->globalPos());
}

} // namespace qor

#include "moc_EntityGroupRow.cpp"
