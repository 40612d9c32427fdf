/*
 * Shows the loaded rules as rows and turns clicks, keys, menus and drags into calls on the
 * operations it was given. setRules is the way in for data: it replaces the model's list, sizes
 * the columns, rebuilds the row buttons and restores the selection. An operation is only asked for
 * here; the rows stay as they are until setRules runs again. A drag goes from IntakeRuleList
 * through the model's moveRows to the move operation, while the context menu calls that operation
 * directly. Header titles, painted cells and view sections all build on the widths in
 * IntakeRuleColumns and must stay in step.
 */
#include "mailrules/IntakeRuleTable.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "mailrules/IntakeRuleSheet.h"
#include "mailrules/RulePatterns.h"
#include "theme/Theme.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

QString titleOf(IntakeRuleColumns::Column column) {
    switch (column) {
    case IntakeRuleColumns::priority:
        return QStringLiteral("Priority");
    case IntakeRuleColumns::type:
        return QStringLiteral("Type");
    case IntakeRuleColumns::pattern:
        return QStringLiteral("Matches");
    case IntakeRuleColumns::action:
        return QStringLiteral("Action");
    case IntakeRuleColumns::status:
        return QStringLiteral("Status");
    default:
        return QStringLiteral("Actions");
    }
}

QString toggleTitle(const MailRule& rule) {
    return rule.enabled ? QStringLiteral("Disable") : QStringLiteral("Enable");
}

// Draws the text in a rounded pill at the cell's left edge, 21 high and 20 wider than the text. In
// a 56 high row starting at y 0 the centre is 27, so the pill runs from 16.5 to 37.5. It leaves
// its own pen, brush and font on the painter, so the caller has to save and restore.
void paintPill(QPainter& painter, const QRect& cell, const QString& text, const QColor& tone) {
    const QFont font = appFont(12, QFont::Medium);
    const QFontMetrics metrics(font);
    const QRectF pill(cell.left(), cell.center().y() - 10.5, metrics.horizontalAdvance(text) + 20, 21);
    QColor fill = tone;
    fill.setAlphaF(0.1);
    QColor edge = tone;
    edge.setAlphaF(0.3);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // The half pixel inset keeps the one pixel edge inside the pill instead of straddling its
    // border.
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.setFont(font);
    painter.setPen(tone);
    painter.drawText(pill, Qt::AlignCenter, text);
}

} // namespace

QString ruleRowLabel(const MailRule& rule) {
    return ruleActionName(rule.action) + QStringLiteral(": ") + ruleDescription(rule) + QStringLiteral(", ") +
           (rule.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

int IntakeRuleColumns::width(Column column) {
    switch (column) {
    case priority:
        return 56;
    case type:
        return 120;
    case action:
        return 72;
    case status:
        return 64;
    case actions:
        return 186;
    default:
        return 0;
    }
}

IntakeRuleModel::IntakeRuleModel(std::function<void(int, int)> m, QObject* parent)
    : QAbstractTableModel(parent), move(std::move(m)) {}

// The reset makes attached views drop their selection and the widgets set on their cells, which is
// why IntakeRuleTable::setRules restores the first and builds the second anew.
void IntakeRuleModel::setRules(std::vector<MailRule> rules) {
    beginResetModel();
    rules_ = std::move(rules);
    endResetModel();
}

int IntakeRuleModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has to report none.
    return parent.isValid() ? 0 : static_cast<int>(rules_.size());
}

int IntakeRuleModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : IntakeRuleColumns::count;
}

QVariant IntakeRuleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MailRule& rule = rules_[static_cast<std::size_t>(index.row())];
    // Every cell of a row speaks the whole rule, so a screen reader gets the full sentence
    // whichever column it lands on.
    if (role == Qt::AccessibleTextRole) return ruleRowLabel(rule);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case IntakeRuleColumns::priority:
        // Priority is the position in the list counted from 1, not a stored value: the rule at row
        // 0 shows "1".
        return QString::number(index.row() + 1);
    case IntakeRuleColumns::type:
        return ruleKindName(rule.kind);
    case IntakeRuleColumns::pattern:
        return rulePhrase(QString::fromStdString(rule.pattern));
    case IntakeRuleColumns::action:
        return ruleActionName(rule.action);
    case IntakeRuleColumns::status:
        return rule.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
    default:
        return {};
    }
}

Qt::ItemFlags IntakeRuleModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the space between and around the rows. It takes drops while the
    // rows themselves do not, so a drop lands between two rules and never on one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

bool IntakeRuleModel::dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) { return false; }

bool IntakeRuleModel::moveRows(const QModelIndex& sourceParent, int source, int count,
                               const QModelIndex& destinationParent, int destination) {
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1) return false;
    if (source < 0 || source >= rowCount() || !move) return false;
    // Taking the row out shifts everything below it up by one, so a move downwards ends one place
    // earlier. Source 1 with destination 3 asks for move(1, 2), while source 3 with destination 1
    // asks for move(3, 1). Dropping row 2 at 2 or at 3 asks for move(2, 2), so the operation must
    // expect equal positions.
    move(source, source < destination ? destination - 1 : destination);
    // False is returned even after the move was asked for, because the rows of this model have not
    // changed.
    return false;
}

void IntakeRuleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int column = index.column();
    // This column is covered by the button widgets that placeRowButtons sets on it.
    if (column == IntakeRuleColumns::actions) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto* table = qobject_cast<const QTableView*>(option.widget);
    // The leftmost visible column also carries the row's side padding. That is Type once Priority
    // is hidden; setRules widens the same column by the same amount.
    const bool first = column == IntakeRuleColumns::priority || (column == IntakeRuleColumns::type && table &&
                                                                 table->isColumnHidden(IntakeRuleColumns::priority));
    const QRect cell = option.rect.adjusted(first ? IntakeRuleColumns::padding : 0, 0, -IntakeRuleColumns::gap, 0);
    const QString text = index.data().toString();
    if (column == IntakeRuleColumns::action) {
        // The tone is chosen by comparing the shown text, here and for the status below. Rewording
        // what data returns for these columns would change the colours unless these comparisons
        // follow.
        const bool accepts = text == QLatin1String("Accept");
        paintPill(*painter, cell, text, accepts ? Theme::success() : Theme::destructiveText());
    } else if (column == IntakeRuleColumns::status) {
        painter->setFont(appCaptionFont());
        painter->setPen(text == QLatin1String("Enabled") ? Theme::success() : Theme::mutedForeground());
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter->setFont(appBodyFont());
        painter->setPen(Theme::foreground());
        // Cutting a long match phrase in the middle keeps both its beginning and its end readable.
        const Qt::TextElideMode mode = column == IntakeRuleColumns::pattern ? Qt::ElideMiddle : Qt::ElideRight;
        painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(painter->font()).elidedText(text, mode, cell.width()));
    }
    painter->restore();
}

QSize IntakeRuleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The same height is set as the view's default section size and used by setRules for the total
    // height, so the three must agree.
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
}

IntakeRuleList::IntakeRuleList(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("rules.table"));
    setAccessibleName(QStringLiteral("Rules"));
    setItemDelegate(new IntakeRuleDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(false);
    setFrameShape(NoFrame);
    setWordWrap(false);
    // Neither scroll bar is needed: setRules makes the view tall enough for all rows, and the
    // stretching Matches column takes up the remaining width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(IntakeRuleDelegate::rowHeight);
    horizontalHeader()->setMinimumSectionSize(0);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; border: none; }"));
}

// With 56 high rows, row 1 covers y 56 to 111 and its centre is 83: y 70 gives 1 and y 84 gives 2.
// Dragging row 0 to y 100 thus gives 2, which moveRows turns into move(0, 1). Where there is no
// row, a point above the viewport means the start and any other point the end.
int IntakeRuleList::dropPosition(const QPoint& point) const {
    const QModelIndex at = indexAt(point);
    if (!at.isValid()) return point.y() < 0 ? 0 : model()->rowCount();
    return at.row() + (point.y() > visualRect(at).center().y() ? 1 : 0);
}

// Runs the drag itself instead of using the base version, which would ask the model to remove the
// dragged row after a move.
void IntakeRuleList::startDrag(Qt::DropActions) {
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    dragged = rows.first().row();
    auto* drag = new QDrag(this);
    drag->setMimeData(model()->mimeData(rows));
    drag->setPixmap(viewport()->grab(QRect(0, rowViewportPosition(dragged), viewport()->width(), rowHeight(dragged))));
    drag->exec(Qt::MoveAction);
    // exec returns once the drag is over, so dropEvent sees the row number during the drag.
    // Resetting it to -1 means no stale row can be moved later.
    dragged = -1;
}

void IntakeRuleList::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that began in this list are taken. Enter and move events are accepted separately,
    // so both handlers make the check.
    if (event->source() != this) return event->ignore();
    QTableView::dragEnterEvent(event);
}

void IntakeRuleList::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) return event->ignore();
    QTableView::dragMoveEvent(event);
}

void IntakeRuleList::dropEvent(QDropEvent* event) {
    if (event->source() == this && dragged >= 0)
        model()->moveRows({}, dragged, 1, {}, dropPosition(event->position().toPoint()));
    // The base view clears the drop indicator; the model takes no rows in, so nothing moves here.
    QTableView::dropEvent(event);
}

void IntakeRuleList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Accepting the event keeps the key from travelling on to the parent widgets.
        event->accept();
        return emit deletePressed();
    }
    QTableView::keyPressEvent(event);
}

void IntakeRuleList::contextMenuEvent(QContextMenuEvent* event) {
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    // A request from the keyboard is meant for the current row, wherever the pointer is. A mouse
    // position is global and has to be mapped to the viewport, from which indexAt counts.
    const QModelIndex index = keyboard ? currentIndex() : indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid()) return;
    event->accept();
    const QPoint global =
        keyboard ? viewport()->mapToGlobal(visualRect(model()->index(index.row(), 0)).center()) : event->globalPos();
    emit menuRequested(index.row(), global);
}

// Members are initialised in the order the class declares them, and operations must stay ahead of
// model, which takes its own copy of operations.move from it.
IntakeRuleTable::IntakeRuleTable(IntakeRuleOperations ops, QWidget* parent)
    : QWidget(parent), operations(std::move(ops)), empty(new QWidget(this)), tableSide(new QWidget(this)),
      head(new QWidget(this)), model(new IntakeRuleModel(operations.move, this)), view(new IntakeRuleList(this)) {
    setObjectName(QStringLiteral("rules.tableCard"));

    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(16, 32, 16, 32);
    emptyColumn->setSpacing(4);
    for (const QString& line : {QStringLiteral("No rules yet. Every email is imported unless it looks like spam."),
                                QStringLiteral("Add rules to always import or skip senders, domains, or subject "
                                               "patterns.")}) {
        auto* label = new ToneLabel(line, appBodyFont(), &Theme::mutedForeground, empty);
        label->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(label);
    }

    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(IntakeRuleColumns::padding, 8, IntakeRuleColumns::padding, 8);
    headRow->setSpacing(IntakeRuleColumns::gap);
    for (int column = 0; column < IntakeRuleColumns::count; ++column) {
        const auto which = static_cast<IntakeRuleColumns::Column>(column);
        auto* title = new ToneLabel(titleOf(which), appLabelFont(), &Theme::mutedForeground, head);
        // A width of 0 marks the Matches column. It gets no fixed width but the layout's only
        // stretch, just as its section in the view stretches.
        if (const int width = IntakeRuleColumns::width(which)) title->setFixedWidth(width);
        if (which == IntakeRuleColumns::actions) title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        headRow->addWidget(title, which == IntakeRuleColumns::pattern ? 1 : 0);
        // Titles are stored in column order, so a Column value can serve as the index, as setRules
        // does for Priority.
        headTitles.push_back(title);
    }
    hideFromAssistiveTechnology(head);
    head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(tableSide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(head);
    auto* line = new QWidget(tableSide);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    // Lets a style sheet paint the background of this plain widget, which has no content of its
    // own.
    line->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(line);
    column->addWidget(view);
    // One of the two shows; the hidden one takes no room.
    auto* sides = new QVBoxLayout(this);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(0);
    sides->addWidget(empty);
    sides->addWidget(tableSide);

    // The view has a selection model only from here on. selected and setRules rely on it and must
    // not run earlier.
    view->setModel(model);
    auto* columns = view->horizontalHeader();
    for (int c = 0; c < IntakeRuleColumns::count; ++c) {
        const auto which = static_cast<IntakeRuleColumns::Column>(c);
        if (which == IntakeRuleColumns::pattern) {
            columns->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        columns->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    connect(view, &IntakeRuleList::menuRequested, this, &IntakeRuleTable::openMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The rule is looked up as a copy, so the sheet does not depend on the model's list, which
        // may be replaced while it is open.
        if (const auto rule = firstOf({model->rules()[static_cast<std::size_t>(index.row())].id})) edit(*rule);
    });
    connect(view, &IntakeRuleList::deletePressed, this, [this] {
        if (const auto id = selected())
            if (const auto rule = firstOf({*id})) askToDelete(*rule);
    });
    // Starts in the empty state. This comes last because it needs the view's model, the header
    // titles and both sides of the layout.
    setRules({}, false);
}

void IntakeRuleTable::setRules(std::vector<MailRule> rules, bool all) {
    // Has to be read before the model is reset, which clears the selection. The id is kept rather
    // than the row, so the selection follows a rule that has moved.
    const std::optional<std::int64_t> keep = selected();
    showAll = all;
    model->setRules(std::move(rules));
    view->setColumnHidden(IntakeRuleColumns::priority, !showAll);
    // Each cell holds its column and the gap after it; the rows' side padding goes to the first
    // and the last column.
    auto* columns = view->horizontalHeader();
    for (int c = 0; c < IntakeRuleColumns::count; ++c) {
        const auto which = static_cast<IntakeRuleColumns::Column>(c);
        if (which == IntakeRuleColumns::pattern) continue;
        int width = IntakeRuleColumns::width(which);
        if (which == IntakeRuleColumns::actions)
            width += IntakeRuleColumns::padding;
        else
            width += IntakeRuleColumns::gap;
        // With Priority shown its section is 56 + 10 + 16 = 82 wide, so Type begins at 82. The
        // header reaches the same point with its margin of 16, a title of 56 and a gap of 10. With
        // Priority hidden, Type takes over the padding: 120 + 10 + 16 = 146.
        if (which == IntakeRuleColumns::priority || (which == IntakeRuleColumns::type && !showAll))
            width += IntakeRuleColumns::padding;
        columns->resizeSection(c, width);
    }
    headTitles[IntakeRuleColumns::priority]->setVisible(showAll);
    const int count = model->rowCount();
    // Full height for all rows plus 8 spare pixels: three rows give 3 * 56 + 8 = 176.
    view->setFixedHeight(count * IntakeRuleDelegate::rowHeight + 8);
    empty->setVisible(count == 0);
    tableSide->setVisible(count > 0);
    // Comes after the reset, which dropped the old cells, and before the selection is restored. If
    // the kept rule is no longer in the list, nothing is selected.
    placeRowButtons();
    if (keep)
        for (int row = 0; row < count; ++row)
            if (model->rules()[static_cast<std::size_t>(row)].id == *keep) view->selectRow(row);
    // paintEvent draws the header band only while the table side is shown, so the card has to be
    // repainted when the list changes.
    update();
}

std::optional<std::int64_t> IntakeRuleTable::selected() const {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return model->rules()[static_cast<std::size_t>(rows.first().row())].id;
}

// Builds one cell of buttons per row. Each handler holds its own copy of the rule as it was when
// the row was built, so the titles and handlers are only as fresh as the last setRules.
void IntakeRuleTable::placeRowButtons() {
    for (int row = 0; row < model->rowCount(); ++row) {
        const MailRule rule = model->rules()[static_cast<std::size_t>(row)];
        const QString description = ruleDescription(rule);
        auto* cell = new QWidget;
        auto* buttons = new QHBoxLayout(cell);
        buttons->setContentsMargins(0, 0, IntakeRuleColumns::padding, 0);
        buttons->setSpacing(4);
        buttons->addStretch();
        auto* editButton = makeButton(QStringLiteral("Edit\u2026"), ButtonVariant::ghost, true, cell);
        editButton->setObjectName(QStringLiteral("rules.edit"));
        editButton->setAccessibleName(QStringLiteral("Edit, ") + description);
        connect(editButton, &QPushButton::clicked, this, [this, rule] { edit(rule); });
        auto* toggleButton = makeButton(toggleTitle(rule), ButtonVariant::ghost, true, cell);
        toggleButton->setObjectName(QStringLiteral("rules.toggle"));
        toggleButton->setAccessibleName(toggleTitle(rule) + QStringLiteral(", ") + description);
        connect(toggleButton, &QPushButton::clicked, this, [this, rule] { operations.toggle(rule); });
        auto* deleteButton = makeButton(QStringLiteral("Delete"), ButtonVariant::ghost, true, cell);
        deleteButton->setObjectName(QStringLiteral("rules.delete"));
        deleteButton->setProperty("tone", QStringLiteral("destructive"));
        deleteButton->setAccessibleName(QStringLiteral("Delete, ") + description);
        connect(deleteButton, &QPushButton::clicked, this, [this, rule] { askToDelete(rule); });
        for (QPushButton* button : {editButton, toggleButton, deleteButton}) {
            // The buttons can be reached with Tab, but a click does not take the focus away from
            // the list.
            button->setFocusPolicy(Qt::TabFocus);
            // Three titles in the column's width.
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
            buttons->addWidget(button);
        }
        // The view takes ownership of the cell, which was created without a parent.
        view->setIndexWidget(model->index(row, IntakeRuleColumns::actions), cell);
    }
}

// Searches in table order, not in the order of the ids: with rows 3 and 7, the ids {7, 3} give
// rule 3. The result is a copy and outlives a change of the list.
std::optional<MailRule> IntakeRuleTable::firstOf(const std::vector<std::int64_t>& ids) const {
    for (const MailRule& rule : model->rules())
        if (std::find(ids.begin(), ids.end(), rule.id) != ids.end()) return rule;
    return std::nullopt;
}

QMenu* IntakeRuleTable::rowMenu(const std::vector<std::int64_t>& ids) {
    const std::optional<MailRule> found = firstOf(ids);
    if (!found) return nullptr;
    const MailRule rule = *found;
    const std::vector<MailRule>& rules = model->rules();
    const auto same = std::find(rules.begin(), rules.end(), rule);
    const int i = same == rules.end() ? 0 : static_cast<int>(same - rules.begin());
    const int last = static_cast<int>(rules.size()) - 1;

    auto* menu = new QMenu(this);
    // The menu deletes itself once closed. One that is never shown lives until the table is
    // destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Edit\u2026"), this, [this, rule] { edit(rule); });
    menu->addAction(toggleTitle(rule), this, [this, rule] { operations.toggle(rule); });
    menu->addSeparator();
    // These are final positions, so they go straight to the operation. Through moveRows, moving
    // row 0 down to 1 would be read as a drop position and become move(0, 0). The first rule
    // cannot move up and the last cannot move down.
    menu->addAction(QStringLiteral("Move Up"), this, [this, i] { operations.move(i, i - 1); })->setEnabled(i > 0);
    menu->addAction(QStringLiteral("Move Down"), this, [this, i] { operations.move(i, i + 1); })->setEnabled(i < last);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete\u2026"), this, [this, rule] { askToDelete(rule); });
    return menu;
}

void IntakeRuleTable::openMenu(int row, const QPoint& global) {
    if (QMenu* menu = rowMenu({model->rules()[static_cast<std::size_t>(row)].id})) menu->popup(global);
}

void IntakeRuleTable::edit(const MailRule& rule) {
    // One sheet at a time: a second request is ignored until the open one has finished.
    if (editing) return;
    editing = new IntakeRuleSheet(
        rule,
        [this, rule](MailRule::Kind kind, const QString& pattern, MailRule::Action action) {
            // The operation receives the rule as it was when the sheet opened, next to the new
            // values, so it can tell which rule to change.
            operations.edit(rule, kind, pattern, action);
        },
        this);
    connect(editing, &QDialog::finished, this, [this] { editing = nullptr; });
    // open returns at once, so the outcome arrives through the save callback and the finished
    // signal.
    editing->open();
}

void IntakeRuleTable::askToDelete(const MailRule& rule) {
    if (deleting) return;
    const QString message = ruleDescription(rule) + QStringLiteral(" stops applying to new emails. ") +
                            QStringLiteral("This can't be undone.");
    deleting = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete This Rule?"), message,
                               QMessageBox::NoButton, this);
    deleting->setObjectName(QStringLiteral("rules.deleteAlert"));
    // The constructor was given the message as its main text; the question replaces it here and
    // the message moves below. The question repeats the window title because macOS does not show a
    // message box's title.
    deleting->setText(QStringLiteral("Delete This Rule?"));
    deleting->setInformativeText(message);
    // As the only button with the reject role, Cancel is also what Escape triggers.
    deleting->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = deleting->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    deleting->setAttribute(Qt::WA_DeleteOnClose);
    connect(deleting, &QMessageBox::buttonClicked, this, [this, confirm, rule](QAbstractButton* button) {
        if (button == confirm) operations.remove(rule);
    });
    // The box deletes itself on closing, so the pointer must be cleared here. Otherwise it would
    // dangle and block every later request.
    connect(deleting, &QDialog::finished, this, [this] { deleting = nullptr; });
    deleting->open();
}

void IntakeRuleTable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, Theme::cardRadius, Theme::cardRadius);
    painter.fillPath(shape, Theme::background());
    // isHidden tells whether the table side itself was hidden by setRules. isVisible would also be
    // false while a parent is not yet shown.
    if (!tableSide->isHidden()) {
        painter.save();
        // The clip gives the band the card's rounded top corners. It is lifted again before the
        // border is drawn, so the line keeps its full width and lies on top of the band.
        painter.setClipPath(shape);
        painter.fillRect(QRect(0, 0, width(), head->height()), Theme::muted());
        painter.restore();
    }
    painter.setPen(QPen(Theme::border(), 1));
    painter.drawPath(shape);
}

} // namespace qor

#include "moc_IntakeRuleTable.cpp"
