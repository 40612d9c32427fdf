/*
 * Draws a transaction's category as a button and offers a searchable popover to change it. The
 * constructor builds the face once from the transaction, then the popover, whose rows fillList()
 * recreates whenever the search text or the highlight changes. filtered() is the shared view of
 * the categories: the rows, the highlight index and Return all refer to its order. Clicks and
 * Return end in pick() or makeCategory(), which hide the popover, clear the search and then call
 * the owner's action; the transaction held here is not changed.
 */
#include "accounting/register/LedgerCategoryPicker.h"

#include "appearance/AppStyle.h"
#include "controls/Hairline.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"
#include "helpers/CategoryColors.h"

#include <theme/Theme.h>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <unordered_map>

namespace qor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

constexpr int popoverWidth = 256;
constexpr int rowHeight = 32;

// A row of the popover: a category, or a menu row ("Clear Category", …) in muted text under a rule.
class MenuRow : public QAbstractButton {
public:
    // The member must be named with this->, because the parameter of the same name hides it and
    // has already been moved from. Refusing focus keeps the keyboard in the search field when a
    // row is clicked, so the arrow keys go on working there.
    MenuRow(const QString& title, std::optional<TransactionCategory> category, bool checked, bool highlighted,
            QWidget* parent)
        : QAbstractButton(parent), category(std::move(category)), current(checked), lit(highlighted) {
        setText(title);
        setToolTip(this->category ? title : QString());
        setAccessibleName(title);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (current) setAccessibleDescription(QStringLiteral("selected"));
    }
    bool highlighted() const { return lit; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A row without a category is a menu row: it gets the rule at its top edge, its highlight
        // starts one pixel lower to leave that rule uncovered, and it returns before the check
        // mark and icon are drawn.
        if (!category) {
            p.fillRect(QRect(0, 0, width(), 1), Theme::border());
        }
        if (isDown() || underMouse() || lit) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0, category ? 0 : 1, 0, 0), 4, 4);
            p.fillPath(shape, Theme::muted());
        }
        p.setFont(appBodyFont());
        QRect area = rect().adjusted(8, 0, -8, 0);
        if (!category) {
            p.setPen(Theme::mutedForeground());
            p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
            return;
        }
        p.setPen(Theme::foreground());
        if (current) {
            QFont mark = appFont(12, QFont::DemiBold);
            p.setFont(mark);
            p.drawText(QRect(area.left(), 0, 16, height()), Qt::AlignCenter, QStringLiteral("\u2713"));
            p.setFont(appBodyFont());
        }
        // The 24 pixels for the check mark are kept free on unmarked rows too, so icons line up.
        // In a row 248 wide the area starts as 232, leaves 208 here, and with an icon 14 wide
        // leaves 188 for the name before it is cut with an ellipsis.
        area.setLeft(area.left() + 24);
        const QString icon = QString::fromStdString(category->icon);
        if (!icon.isEmpty()) {
            p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, icon);
            area.setLeft(area.left() + p.fontMetrics().horizontalAdvance(icon) + 6);
        }
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

private:
    std::optional<TransactionCategory> category;
    bool current;
    bool lit;
};

// The picker's button: its child chip and badge let clicks through; the empty form is drawn.
class PickerFace : public QAbstractButton {
public:
    explicit PickerFace(bool empty, QWidget* parent) : QAbstractButton(parent), empty(empty) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(28);
        if (empty) setFixedSize(176, 32);
    }
    // The filled form takes its size from the layout holding chip and badge, but is at least 28
    // high: a layout hint of 150 by 22 becomes 150 by 28. Without a layout the width is 0. The
    // empty form has no children to measure, so its size is fixed.
    QSize sizeHint() const override {
        if (empty) return {176, 32};
        return layout() ? layout()->sizeHint().expandedTo({0, 28}) : QSize(0, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The focus ring comes before the early return so that both forms get it; in the filled
        // form the chip and badge paint themselves on top as child widgets.
        if (hasFocus()) {
            p.setPen(QPen(Theme::accent(), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        if (!empty) return;
        // Moving the box in by half a pixel centres the one pixel outline on whole pixels, which
        // keeps it sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(Theme::background());
        p.setPen(QPen(hasFocus() ? Theme::accent() : Theme::strongBorder(), 1));
        p.drawRoundedRect(box, 6, 6);
        p.setFont(appCaptionFont());
        p.setPen(Theme::mutedForeground());
        const QRect inner = rect().adjusted(12, 0, -12, 0);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Category"));
        p.setFont(appFont(10));
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u2195"));
    }

private:
    bool empty;
};

} // namespace

QColor categoryColor(const QString& name) { return categoryPaletteColor(name).value_or(QColor::fromRgb(0x64748B)); }

LedgerCategoryChip::LedgerCategoryChip(TransactionCategory c, bool ruled, QWidget* parent)
    : QWidget(parent), category(std::move(c)), dashed(ruled) {
    setObjectName(QStringLiteral("ledgerCategoryChip"));
    setToolTip(text(category.name));
    setAccessibleName(text(category.name));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Must agree with paintEvent(): the same font, 20 for its two side margins of 10, and 4 between
// icon and name. A name 200 wide counts as 140, so with an icon 14 wide the chip is 20 + 18 + 140
// = 178 wide, and painting then has 140 left and shortens the name.
QSize LedgerCategoryChip::sizeHint() const {
    const QFontMetrics metrics(appFont(12, QFont::Medium));
    const QString icon = text(category.icon);
    const int name = std::min(140, metrics.horizontalAdvance(text(category.name)));
    const int iconWidth = icon.isEmpty() ? 0 : metrics.horizontalAdvance(icon) + 4;
    return {20 + iconWidth + name, metrics.height() + 4};
}

void LedgerCategoryChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = categoryColor(text(category.color));
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = tint;
    fill.setAlphaF(0.15f);
    QColor line = tint;
    // Fill and outline share one tint at different strengths, so they need separate copies of the
    // colour before the alpha is set.
    line.setAlphaF(0.5f);
    QPen pen(line, 1);
    // Dash lengths are counted in pen widths, here 1, so this gives 3 pixels drawn and 2 left
    // open.
    if (dashed) pen.setDashPattern({3, 2});
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QFont font = appFont(12, QFont::Medium);
    p.setFont(font);
    p.setPen(Theme::foreground());
    QRect area = rect().adjusted(10, 0, -10, 0);
    const QString icon = text(category.icon);
    if (!icon.isEmpty()) {
        p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, icon);
        area.setLeft(area.left() + p.fontMetrics().horizontalAdvance(icon) + 4);
    }
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(category.name), Qt::ElideRight, area.width()));
}

// The order matters: the popover's widgets must exist before fillList() runs at the end, since it
// reads the search text and resizes the scroller and the panel. removeRule and create may be
// empty; their menu rows are then left out.
LedgerCategoryPicker::LedgerCategoryPicker(LedgerTransaction t, std::vector<TransactionCategory> list, Choose c,
                                           std::function<void()> remove, std::function<void(const QString&)> make,
                                           QWidget* parent)
    : QWidget(parent), txn(std::move(t)), categories(std::move(list)), choose(std::move(c)),
      removeRule(std::move(remove)), create(std::move(make)) {
    setObjectName(QStringLiteral("ledgerCategoryPicker"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeFace());
    layout->addStretch();

    panel = new QFrame(this, Qt::Popup);
    panel->setObjectName(QStringLiteral("categoryPopover"));
    panel->setFixedWidth(popoverWidth);
    panel->setAutoFillBackground(true);
    keepThemedSheet(panel, [] {
        return QStringLiteral("#categoryPopover { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(Theme::background().name(), Theme::border().name());
    });
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    search = new QLineEdit(panel);
    search->setObjectName(QStringLiteral("categorySearch"));
    search->setAccessibleName(QStringLiteral("Search categories"));
    search->setPlaceholderText(QStringLiteral("Search categories\u2026"));
    search->setFont(appBodyFont());
    search->setFrame(false);
    search->setFixedHeight(40);
    search->setTextMargins(12, 0, 12, 0);
    // The filter sees key presses before the line edit does, which lets Up and Down move the
    // highlight while typing goes on.
    search->installEventFilter(this);
    column->addWidget(search);
    column->addWidget(makeHairline(panel));
    scroller = new QScrollArea(panel);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMaximumHeight(300);
    column->addWidget(scroller);
    connect(search, &QLineEdit::textChanged, this, [this] {
        // The old index would point at another category in the new result, so it returns to the
        // first row, and does so before fillList() paints it.
        highlight = 0;
        fillList();
    });
    connect(search, &QLineEdit::returnPressed, this, &LedgerCategoryPicker::submit);
    // The Find command focuses the search field while the list is open.
    auto* find = new QShortcut(QKeySequence::Find, panel);
    connect(find, &QShortcut::activated, search, [this] { search->setFocus(); });
    fillList();
}

// A stored category wins over a suggestion, and with neither the empty form is built. The pointer
// refers into the member txn, so it stays valid while the face is set up.
QWidget* LedgerCategoryPicker::makeFace() {
    const TransactionCategory* shown = txn.category ? &*txn.category : txn.suggestion ? &*txn.suggestion : nullptr;
    auto* button = new PickerFace(shown == nullptr, this);
    face = button;
    button->setObjectName(QStringLiteral("categoryButton"));
    connect(button, &QAbstractButton::clicked, this, &LedgerCategoryPicker::openPopover);
    const QString merchant = text(txn.merchant);
    if (!shown) {
        button->setAccessibleName(QStringLiteral("Pick a category for ") + merchant);
        button->setToolTip(QStringLiteral("Pick a category"));
        return button;
    }
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A suggestion is passed as ruled whatever txn.ruled says, so it gets the dashed outline too;
    // a stored category follows the flag.
    auto* chip = new LedgerCategoryChip(*shown, txn.category ? txn.ruled : true, button);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chip);
    const bool done = txn.category.has_value();
    auto* badge = makePayablesBadge(done ? QStringLiteral("Done") : QStringLiteral("Suggested"),
                                    done ? std::function<QColor()>(Theme::success) : Theme::warning, button);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge);
    const QString name = text(shown->name);
    if (!done) {
        button->setToolTip(QStringLiteral("Read off the document. Pick a category to confirm it."));
        button->setAccessibleName(QStringLiteral("Suggested category: ") + name);
    } else if (txn.ruled) {
        button->setToolTip(QStringLiteral("From your rule for ") + merchant);
        button->setAccessibleName(QStringLiteral("Category: ") + name + QStringLiteral(", from your rule for ") +
                                  merchant);
    } else {
        button->setToolTip(name);
        button->setAccessibleName(QStringLiteral("Category: ") + name);
    }
    return button;
}

// Matches anywhere in the name and ignores case: "fo" finds both "Food" and "Comfort". The text is
// not trimmed here, unlike the name for a new category, so blanks count in the match.
std::vector<TransactionCategory> LedgerCategoryPicker::filtered() const {
    const QString typed = query();
    std::vector<TransactionCategory> shown;
    for (const TransactionCategory& category : categories)
        if (typed.isEmpty() || text(category.name).contains(typed, Qt::CaseInsensitive)) shown.push_back(category);
    return shown;
}

QString LedgerCategoryPicker::query() const { return search->text(); }

void LedgerCategoryPicker::setQuery(const QString& typed) { search->setText(typed); }

// Clamps to the filtered list: with 3 rows the last index is 2, so a step down from 2 gives 3, is
// cut back to 2 and returns without a rebuild. With no rows the last index is held at 0 and not
// -1.
void LedgerCategoryPicker::moveHighlight(int step) {
    const int last = std::max(0, int(filtered().size()) - 1);
    const int moved = std::min(std::max(0, highlight + step), last);
    if (moved == highlight) return;
    highlight = moved;
    fillList();
    scrollToHighlight();
}

// A match goes first, so Return creates a category just when nothing matches: with "Food Court" in
// the list, "Food" picks that one. A query of blanks alone creates nothing, and neither does a
// picker without a create action.
void LedgerCategoryPicker::submit() {
    const auto shown = filtered();
    if (highlight >= 0 && highlight < int(shown.size())) return pick(shown[std::size_t(highlight)].id);
    const QString name = trimBlanks(query());
    if (shown.empty() && !name.isEmpty() && create) makeCategory(name);
}

// The panel is a popup window of its own, so its place below the button is worked out in screen
// coordinates. A query left from a popover that was dismissed without a choice is still there, as
// opening does not clear it.
void LedgerCategoryPicker::openPopover() {
    panel->move(face->mapToGlobal(QPoint(0, face->height() + 4)));
    panel->show();
    panel->raise();
    search->setFocus();
    scrollToHighlight();
}

bool LedgerCategoryPicker::isOpen() const { return panel->isVisible(); }

// Searching direct children for buttons leaves out the "No category matches" label. The member
// list is replaced on each fill, so pointers returned earlier may belong to rows waiting to be
// deleted.
QList<QAbstractButton*> LedgerCategoryPicker::rows() const {
    return list ? list->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)
                : QList<QAbstractButton*>{};
}

bool LedgerCategoryPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            moveHighlight(key == Qt::Key_Down ? 1 : -1);
            // Returning true keeps the arrow key from the line edit; other keys pass through, so
            // typing and Return work as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Builds a whole new list and swaps it in, as highlight and check mark are fixed when a row is
// made. The new widget has no parent until setWidget(), which hands it to the scroll area.
void LedgerCategoryPicker::fillList() {
    list = new QWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(4, 4, 4, 4);
    listLayout->setSpacing(0);
    const auto shown = filtered();
    const QString typed = query();
    const QString name = trimBlanks(typed);
    auto addMenuRow = [this](const QString& title, std::function<void()> run) {
        auto* row = new MenuRow(title, std::nullopt, false, false, list);
        row->setObjectName(QStringLiteral("categoryMenuRow"));
        connect(row, &QAbstractButton::clicked, this, std::move(run));
        listLayout->addWidget(row);
    };
    if (shown.empty()) {
        auto* none = new QLabel(QStringLiteral("No category matches \u201C") + typed + QStringLiteral("\u201D."), list);
        none->setObjectName(QStringLiteral("categoryNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        none->setFont(appBodyFont());
        keepThemedSheet(
            none, [] { return QStringLiteral("color: %1; padding: 24px 0;").arg(Theme::mutedForeground().name()); });
        listLayout->addWidget(none);
        if (!name.isEmpty() && create)
            addMenuRow(QStringLiteral("New Category \u201C") + name + QStringLiteral("\u201D"),
                       [this, name] { makeCategory(name); });
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const TransactionCategory& category = shown[i];
        // The check mark compares ids with the stored category, so a category that is merely
        // suggested stays unmarked.
        const bool current = txn.category && txn.category->id == category.id;
        auto* row = new MenuRow(text(category.name), category, current, int(i) == highlight, list);
        row->setObjectName(QStringLiteral("categoryRow"));
        // The id is captured by value, because the vector of shown categories ends with this call
        // while the row lives on.
        connect(row, &QAbstractButton::clicked, this, [this, id = category.id] { pick(id); });
        listLayout->addWidget(row);
    }
    // Clearing is offered for a category not set by a rule, removing the rule for one that is, so
    // the two rows exclude each other. Both wait for an empty search field, which keeps them out
    // of search results.
    if (txn.category && !txn.ruled && typed.isEmpty())
        addMenuRow(QStringLiteral("Clear Category"), [this] { pick(std::nullopt); });
    if (txn.ruled && typed.isEmpty() && removeRule)
        addMenuRow(QStringLiteral("Remove Rule for ") + text(txn.merchant), [this] {
            // The search needs no clearing here, as this row exists just while the field is empty.
            close();
            removeRule();
        });
    listLayout->addStretch();
    // The scroll position is read before the swap and set again on the new list, so a rebuild for
    // one step of the highlight does not lose the place; setValue() keeps it within the bar's
    // range.
    const int value = scroller->verticalScrollBar()->value();
    // A row may be rebuilding the list from its own click, so the old one goes later.
    if (QWidget* old = scroller->takeWidget()) old->deleteLater();
    scroller->setWidget(list);
    scroller->verticalScrollBar()->setValue(value);
    list->adjustSize();
    // Up to the cap of 300 the popover fits its rows: 5 rows of 32 plus margins of 4 above and
    // below give 168, while 20 rows would need 648 and scroll instead.
    scroller->setFixedHeight(std::min(300, list->sizeHint().height()));
    panel->adjustSize();
}

// MenuRow has no Q_OBJECT, so the type alone would match other buttons as well; the object name is
// what restricts the search to category rows. With no match there is no highlighted row and the
// view stays put.
void LedgerCategoryPicker::scrollToHighlight() {
    const auto rowsShown = list->findChildren<MenuRow*>(QStringLiteral("categoryRow"), Qt::FindDirectChildrenOnly);
    for (MenuRow* row : rowsShown)
        if (row->highlighted()) scroller->ensureWidgetVisible(row, 0, 0);
}

// Hides QWidget::close() inside this class: the popover goes away while the picker itself stays.
void LedgerCategoryPicker::close() { panel->hide(); }

// Nullopt stands for clearing the category. Emptying a search that had text rebuilds the list
// during the click, which the clicked row outlives because old lists are deleted later. The action
// comes last, when the popover is already hidden and reset, since the owner may replace the picker
// in response.
void LedgerCategoryPicker::pick(std::optional<std::int64_t> id) {
    close();
    search->clear();
    if (choose) choose(id);
}

// Calls create without a check, so callers must test it first, as submit() and fillList() do. The
// name may be a reference into the clicked row's handler; it remains valid through the clear
// because that row is deleted later.
void LedgerCategoryPicker::makeCategory(const QString& name) {
    close();
    search->clear();
    create(name);
}

} // namespace qor

#include "moc_LedgerCategoryPicker.cpp"
