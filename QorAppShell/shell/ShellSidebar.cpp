/*
 * Builds the navigation column and turns a chosen row into a page or accounting tab request on the
 * model, which holds what is current. Signals from the model lead to rebuild, which drops the rows
 * and makes them anew with their data in item roles; the delegate paints from those roles and
 * choose reads them back. After a rebuild or a chosen row, syncSelection lights the row the model
 * reports, so a request it turns down puts the old row back. The syncing flag, raised while code
 * changes the list, keeps those changes from being taken as choices.
 */
#include "shell/ShellSidebar.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/FocusRing.h"
#include "controls/ShellParts.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace qor {

namespace {

// Test kindRole before pageRole or tabRole: a row that lacks one of those reads as 0 through
// toInt, which could pass for a real page or tab.
enum Role { kindRole = Qt::UserRole + 1, pageRole, tabRole, countRole };
enum Kind { headerKind, pageKind, tabKind, spacerKind };

// Paints rows wholly by itself, without the base class, so each visible state (selected, hovered,
// focused) has to be handled in paint.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        switch (index.data(kindRole).toInt()) {
        case headerKind:
            return {100, 30};
        case spacerKind:
            return {100, 10};
        case tabKind:
            return {100, 28};
        default:
            return {100, 32};
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int kind = index.data(kindRole).toInt();
        // The inset leaves 8 pixels free at the sides and a 2-pixel gap between the fills of
        // neighbouring rows.
        const QRect r = option.rect.adjusted(8, 1, -8, -1);
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        if (kind == headerKind) {
            p->setFont(appFont(12, QFont::Medium));
            p->setPen(Theme::mutedForeground());
            // Moving the top down by 8 centres the title in the lower 20 of the 28 pixels left,
            // nearer to its own pages than to the group above. The left inset of 10 lines it up
            // with the page icons.
            p->drawText(r.adjusted(10, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        if (kind == spacerKind) {
            p->restore();
            return;
        }
        if (selected || hovered) {
            QColor fill = selected ? Theme::accent() : Theme::muted();
            fill.setAlphaF(selected ? (Theme::currentAppearance().dark ? 0.22f : 0.12f) : 0.7f);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 6, 6);
        }
        // Keyboard focus rings the current row.
        if ((option.state & QStyle::State_HasFocus) && FocusRing::shownOn(option.widget)) {
            p->setPen(QPen(Theme::color(Theme::focusRing), 2));
            p->setBrush(Qt::NoBrush);
            // The 2-pixel pen reaches one pixel to each side of its path, so the path is drawn one
            // pixel in and the ring stays within the row's rectangle.
            p->drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 6, 6);
        }
        int x = r.left() + 10;
        if (kind == pageKind) {
            const QColor tint = selected ? Theme::accent() : Theme::mutedForeground();
            // Rendered at the paint device's pixel ratio, so the 16-pixel icon stays sharp on a
            // scaled screen.
            const QPixmap icon =
                symbolPixmap(index.data(Qt::DecorationRole).toString(), tint, 16, p->device()->devicePixelRatioF());
            p->drawPixmap(x, r.center().y() - 8, icon);
            x += 26;
        } else {
            // Tabs have no icon; their text starts 2 pixels further in than a page's title, which
            // marks them as belonging under Accounting.
            x += 28;
        }
        const int count = index.data(countRole).toInt();
        // With a badge, 36 pixels stay free at the right: a badge of the least width, 20, and its
        // 6-pixel margin take 26 of them, which leaves 10 between title and badge.
        QRect textRect(x, r.top(), r.right() - x - (count > 0 ? 36 : 8), r.height());
        // The font must be set before the title is elided, since the painter's metrics are those
        // of its current font.
        p->setFont(appFont(kind == tabKind ? 13 : 14, selected ? QFont::Medium : QFont::Normal));
        p->setPen(selected ? Theme::foreground() : (kind == tabKind ? Theme::mutedForeground() : Theme::foreground()));
        const QString title =
            p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (count > 0) {
            const QString text = QString::number(count);
            p->setFont(appFont(11, QFont::DemiBold));
            // The badge grows with its digits but is never narrower than 20; at a height of 18,
            // the radius of 9 gives it round ends.
            const int w = std::max(20, p->fontMetrics().horizontalAdvance(text) + 12);
            const QRect badge(r.right() - w - 6, r.center().y() - 9, w, 18);
            QColor fill = Theme::mutedForeground();
            fill.setAlphaF(0.16f);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(badge, 9, 9);
            p->setPen(Theme::foreground());
            p->drawText(badge, Qt::AlignCenter, text);
        }
        p->restore();
    }
};

// Appends a row to the list, which owns it and deletes it on clear. Headers and spacers get no
// flags, so they can't be selected and the arrow keys pass over them.
QListWidgetItem* addItem(QListWidget* list, Kind kind, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(kindRole, kind);
    if (kind == headerKind || kind == spacerKind) item->setFlags(Qt::NoItemFlags);
    return item;
}

} // namespace

// The bell may be null; otherwise the header's layout makes it a child of the header. The model
// must outlive the sidebar, which keeps a plain pointer to it.
ShellSidebar::ShellSidebar(ShellModel* m, QWidget* bell, QWidget* parent) : QWidget(parent), model(m) {
    setObjectName(QStringLiteral("sidebar"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(QStringLiteral("Sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setMinimumHeight(52);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 12, 4);
    headerRow->setSpacing(10);
    auto* home = new QPushButton(header);
    home->setObjectName(QStringLiteral("sidebar.home"));
    home->setFlat(true);
    home->setCursor(Qt::PointingHandCursor);
    home->setToolTip(QStringLiteral("Go to Home"));
    home->setAccessibleName(appName() + QStringLiteral(", Home"));
    home->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; min-height: 32px; }"));
    auto* homeRow = new QHBoxLayout(home);
    homeRow->setContentsMargins(0, 0, 0, 0);
    homeRow->setSpacing(10);
    auto* mark = new BrandMark(28, home);
    // The mark and the name lie on top of the button; letting the mouse through makes a click on
    // either of them a click on Home.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* name = new QLabel(appName(), home);
    name->setObjectName(QStringLiteral("appName"));
    QFont nameFont = appFont(14, QFont::DemiBold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    name->setFont(nameFont);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    homeRow->addWidget(mark);
    homeRow->addWidget(name);
    // A push button measures its own text and icon, not a layout inside it, so the width is added
    // up here: mark, spacing, name.
    home->setMinimumWidth(28 + 10 + name->sizeHint().width());
    connect(home, &QPushButton::clicked, this, [this] { model->requestPage(ShellPage::home); });
    headerRow->addWidget(home);
    headerRow->addStretch();
    if (bell) headerRow->addWidget(bell);
    column->addWidget(header);

    rows = new QListWidget(this);
    rows->setObjectName(QStringLiteral("sidebarList"));
    // The view doesn't take ownership of its delegate; the parent given here deletes it.
    rows->setItemDelegate(new SidebarDelegate(rows));
    rows->setMouseTracking(true);
    rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows->setFrameShape(QFrame::NoFrame);
    rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    rows->installEventFilter(this);
    column->addWidget(rows);

    connect(rows, &QListWidget::itemClicked, this, &ShellSidebar::choose);
    // This serves the keyboard: moving to a row opens it. While a mouse button is down the change
    // is left to itemClicked, so that one click doesn't choose twice.
    connect(rows, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!syncing && item && QApplication::mouseButtons() == Qt::NoButton) choose(item);
    });
    connect(model, &ShellModel::pageChanged, this, &ShellSidebar::rebuild);
    connect(model, &ShellModel::accountingTabChanged, this, &ShellSidebar::rebuild);
    connect(model, &ShellModel::countsChanged, this, &ShellSidebar::rebuild);
    // Simple accounting changes both which tabs are listed and how they are titled.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::accountingSimple) rebuild();
    });
    rebuild();
}

// Makes all rows from the model's present state. Clearing deletes the old items, so no item
// pointer may be kept across a call, and syncing stays raised meanwhile because clearing also
// changes the current item.
void ShellSidebar::rebuild() {
    syncing = true;
    rows->clear();
    using G = ShellPages::Group;
    const bool simple = accountingSimple();
    for (G group : {G::library, G::assistant, G::review, G::footer}) {
        bool first = true;
        for (ShellPage page : ShellPages::enabledInOrder()) {
            if (ShellPages::group(page) != group) continue;
            // A heading is added only when a group's first enabled page turns up, so a group
            // without pages leaves none. The library group has no heading and the footer gets a
            // bare gap.
            if (first && group != G::library) {
                const QString title = ShellPages::groupTitle(group);
                addItem(rows, group == G::footer ? spacerKind : headerKind, group == G::footer ? QString() : title);
            }
            first = false;
            const int n = model->count(page);
            auto* item = addItem(rows, pageKind, ShellPages::title(page));
            item->setData(pageRole, static_cast<int>(page));
            item->setData(Qt::DecorationRole, ShellPages::icon(page));
            item->setData(countRole, n);
            item->setToolTip(ShellPages::title(page));
            // A page with a count of 5 is spoken as its title, a comma and 5; at 0 the title
            // stands alone, just as no badge is drawn.
            item->setData(Qt::AccessibleTextRole,
                          n < 1 ? ShellPages::title(page)
                                : ShellPages::title(page) + QStringLiteral(", ") + QString::number(n));
            item->setData(Qt::UserRole + 20, QStringLiteral("nav.") + ShellPages::caseName(page));
            // Tabs are listed only while Accounting is the current page and has a tab open.
            if (page != ShellPage::accounting || model->page() != ShellPage::accounting || !model->accountingTab())
                continue;
            for (AccountingTab tab : AccountingTabs::sidebarTabs(simple)) {
                auto* sub = addItem(rows, tabKind, AccountingTabs::title(tab, simple));
                sub->setData(tabRole, static_cast<int>(tab));
                sub->setData(Qt::AccessibleTextRole,
                             QStringLiteral("Accounting: ") + AccountingTabs::title(tab, simple));
                // Built from the case name, which doesn't depend on simple accounting as the shown
                // title does.
                sub->setData(Qt::UserRole + 20, QStringLiteral("accounting.") + AccountingTabs::caseName(tab));
            }
        }
    }
    syncing = false;
    syncSelection();
}

// Makes the list agree with the model. It lowers syncing at its end whatever the flag was before,
// so a caller that raised it must be done with it first, as rebuild is.
void ShellSidebar::syncSelection() {
    syncing = true;
    QListWidgetItem* target = nullptr;
    if (model->page() == ShellPage::accounting && model->accountingTab()) target = itemForTab(*model->accountingTab());
    // When the open tab has no row, nothing is selected; the Accounting row is not lit in its
    // place.
    if (!target && !(model->page() == ShellPage::accounting && model->accountingTab()))
        target = itemForPage(model->page());
    rows->clearSelection();
    if (target) {
        rows->setCurrentItem(target);
        target->setSelected(true);
    } else {
        rows->setCurrentItem(nullptr);
    }
    syncing = false;
}

QListWidgetItem* ShellSidebar::itemForPage(ShellPage page) const {
    for (int i = 0; i < rows->count(); ++i) {
        auto* item = rows->item(i);
        if (item->data(kindRole).toInt() == pageKind && item->data(pageRole).toInt() == static_cast<int>(page))
            return item;
    }
    return nullptr;
}

QListWidgetItem* ShellSidebar::itemForTab(AccountingTab tab) const {
    for (int i = 0; i < rows->count(); ++i) {
        auto* item = rows->item(i);
        if (item->data(kindRole).toInt() == tabKind && item->data(tabRole).toInt() == static_cast<int>(tab))
            return item;
    }
    return nullptr;
}

// Reads what it needs from the item before it calls the model: a change there can run rebuild,
// which deletes the item, so it must not be touched after that.
void ShellSidebar::choose(QListWidgetItem* item) {
    if (!item || syncing) return;
    const int kind = item->data(kindRole).toInt();
    if (kind == tabKind) {
        if (model->accountingTab()) model->setAccountingTab(static_cast<AccountingTab>(item->data(tabRole).toInt()));
        model->requestPage(ShellPage::accounting);
        syncSelection();
        return;
    }
    if (kind != pageKind) return;
    const auto page = static_cast<ShellPage>(item->data(pageRole).toInt());
    // Choosing Accounting while inside it returns to its first tab.
    if (page == ShellPage::accounting && model->page() == ShellPage::accounting && model->accountingTab())
        model->setAccountingTab(AccountingTab::dashboard);
    model->requestPage(page);
    // The model may stay where it was. If Home is current and a request for Duplicates is turned
    // down, refused goes up by one and syncSelection moves the selection back to Home.
    if (model->page() != page) ++refused;
    syncSelection();
}

// Item rectangles are in the viewport's coordinates and are mapped to the sidebar's. They hold
// only until the list scrolls, resizes or is rebuilt, so ask again after such a change.
QHash<ShellPage, QRect> ShellSidebar::tourAnchors() const {
    QHash<ShellPage, QRect> anchors;
    for (int i = 0; i < rows->count(); ++i) {
        auto* item = rows->item(i);
        if (item->data(kindRole).toInt() != pageKind) continue;
        const QRect r = rows->visualItemRect(item);
        anchors.insert(static_cast<ShellPage>(item->data(pageRole).toInt()),
                       QRect(rows->viewport()->mapTo(this, r.topLeft()), r.size()));
    }
    return anchors;
}

bool ShellSidebar::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key press before the list sees it; the mouse still works while
    // keys are blocked.
    if (watched == rows && keysBlocked && event->type() == QEvent::KeyPress) return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace qor

#include "moc_ShellSidebar.cpp"
