/*
 * Shows unusual charges under count chips and an open or dismissed filter, and lets the user
 * dismiss, restore or open them. reload() fetches the findings in the background and show() keeps
 * them in loaded; a change of filter only runs refresh() over that copy, without a new load.
 * setDismissed() stores the change, loads again and, for a user's own action, adds an undo step.
 * The undo stack is looked up when the page is shown and cleared when the page is hidden or
 * destroyed.
 */
#include "accounting/findings/AnomaliesPage.h"

#include "appearance/Announce.h"
#include "appcore/LibraryChanges.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/RetireWidget.h"
#include <ledger/SharedLedgerRows.h>
#include "helpers/CalendarLogic.h"
#include "states/EmptyState.h"
#include "controls/FlowLayout.h"
#include "accounting/ledgerkit/LedgerEntryRow.h"
#include "accounting/ledgerkit/LedgerFilters.h"
#include "accounting/ledgerkit/LedgerTable.h"
#include "appcore/LedgerText.h"
#include "accounting/ledgerkit/LedgerTitle.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "theme/Theme.h"
#include "accounting/ledgerkit/StoredDismissal.h"
#include "appcore/Undo.h"
#include "appcore/UserMessage.h"

#include <base/HomeCurrency.h>
#include <store/ImportStore.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qor {
namespace {

using Kind = LedgerAnomaly::Kind;

// The order is a contract with addRow(), which fills the cells by position, sets data on columns
// 0, 2 and 4 and places widgets in 1 and 5. Moving a column means changing those numbers too.
const std::vector<LedgerColumn> anomalyColumns = {
    {QStringLiteral("Date"), 120, std::nullopt, false, false},
    {QStringLiteral("Kind"), 184, std::nullopt, false, false},
    {QStringLiteral("Payee"), 160, std::nullopt, false, false},
    {QStringLiteral("Amount"), 120, std::nullopt, true, false},
    {QStringLiteral("Why"), std::nullopt, std::nullopt, false, false},
    {QStringLiteral("Actions"), 96, std::nullopt, false, false},
};

QString kindTitle(Kind kind) { return QString::fromUtf8(LedgerAnomaly::title(kind)); }

// One summary chip: the title over the count, outlined, the whole box a button.
class AnomalyChip : public QAbstractButton {
public:
    // The tint is a function, asked at each paint, so a chip takes the colour the theme gives at
    // that moment.
    AnomalyChip(std::function<QColor()> tint, QWidget* parent) : QAbstractButton(parent), tint(std::move(tint)) {
        setCursor(Qt::PointingHandCursor);
        // Selection comes from set() alone. A click changes the page's filter, which then updates
        // all the chips together, so the button must not toggle itself.
        setCheckable(false);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void set(const QString& title, std::int64_t n, bool on, const QString& help) {
        setText(title);
        count = n;
        selected = on;
        setToolTip(help);
        // The count is painted separately and isn't part of the button's text, so the accessible
        // name has to carry it. The selection shows only in the outline, so the description spells
        // it out.
        setAccessibleName(title + QStringLiteral(", %1").arg(n));
        setAccessibleDescription(help + (on ? QStringLiteral(" (selected)") : QString()));
        update();
    }
    bool isSelected() const { return selected; }
    std::int64_t shownCount() const { return count; }

    QSize sizeHint() const override {
        // Margins of 12 above and below, two caption lines and the count. With a line spacing of
        // 16 and a count height of 30 that makes 86. paintEvent() divides the height the same way,
        // so change both together.
        return {120, 12 + 2 * QFontMetrics(appCaptionFont()).lineSpacing() + QFontMetrics(countFont()).height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so the box is inset by half the pen width, 1 for a
        // selected chip and 0.5 otherwise, to keep the outline from being cut off at the widget's
        // edge.
        const double edge = selected ? 2 : 1;
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 8, 8);
        painter.setPen(QPen(selected ? Theme::accent() : Theme::border(), edge));
        painter.drawPath(box);
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accentStrong(), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        }
        const QFontMetrics caption(appCaptionFont());
        const QRect titleBox(12, 12, width() - 24, 2 * caption.lineSpacing());
        painter.setFont(appCaptionFont());
        painter.setPen(Theme::mutedForeground());
        // Eliding measures a single line while the title may wrap onto two, so it gets twice the
        // box width: a chip 120 wide has a box of 96 and a limit of 192.
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         caption.elidedText(text(), Qt::ElideRight, 2 * titleBox.width()));
        painter.setFont(countFont());
        painter.setPen(count > 0 ? tint() : Theme::mutedForeground());
        // QRect::bottom() is the last row inside the box, hence the + 1. In a chip 86 high with a
        // title box 32 high, bottom is 43, so the count starts at 44 and has 86 - 43 - 13 = 30,
        // leaving the margin of 12.
        painter.drawText(QRect(12, titleBox.bottom() + 1, width() - 24, height() - titleBox.bottom() - 13),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
    }

private:
    static QFont countFont() { return appFont(24, QFont::Bold); }

    std::function<QColor()> tint;
    std::int64_t count = 0;
    bool selected = false;
};

// The layout is a QHBoxLayout, which addRow() relies on when it casts it back to call
// addStretch().
QWidget* actionsCell(QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(4);
    return host;
}

} // namespace

AnomaliesPage::AnomaliesPage(Open o, QWidget* parent) : QWidget(parent), open(std::move(o)) {
    setObjectName(QStringLiteral("accounting.section.anomalies"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 16, true, this);
    body->addSection(new LedgerTitle(
        QStringLiteral("Anomalies"),
        QStringLiteral("Charges far above a payee's usual amount (or its category's), the same charge again within a "
                       "few days, monthly charges that just started or changed price, and fees or interest"),
        std::nullopt, body));
    view = new LoadedView(
        QStringLiteral("Couldn\u2019t read the anomalies"), 3, [this] { reload(); }, std::nullopt, body);
    body->addSection(view);
    layout->addWidget(body);

    content = new QWidget(view);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The chips wrap onto a second line in a narrow window rather than run off its edge.
    auto* chipRow = new QWidget(content);
    auto* chipFlow = new FlowLayout(12, chipRow);
    chipFlow->setFillsLines(true);
    auto* all = new AnomalyChip([] { return Theme::destructive(); }, content);
    all->setObjectName(QStringLiteral("anomalies.chip.open"));
    connect(all, &QAbstractButton::clicked, this, &AnomaliesPage::showEveryKind);
    // refresh() finds the chips by position, this one at 0 and the kinds after it in the order of
    // allAnomalyKinds, and casts each to AnomalyChip. Other buttons must not go into this list.
    chipButtons.push_back(all);
    for (Kind kind : allAnomalyKinds) {
        auto* chip = new AnomalyChip([] { return Theme::warning(); }, content);
        chip->setObjectName(QStringLiteral("anomalies.chip.") + QString::fromUtf8(LedgerAnomaly::caseName(kind)));
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { toggleKind(kind); });
        chipButtons.push_back(chip);
    }
    for (QAbstractButton* chip : chipButtons) chipFlow->addWidget(chip);
    column->addWidget(chipRow);
    filters = new LedgerFilters({QStringLiteral("Open"), QStringLiteral("Dismissed")}, shownStatus, content);
    connect(filters, &LedgerFilters::chosen, this, &AnomaliesPage::setStatus);
    column->addWidget(filters, 0, Qt::AlignLeft);
    grid = new LedgerTable(anomalyColumns, false, content);
    grid->setObjectName(QStringLiteral("anomalies.table"));
    rows = new QStandardItemModel(0, static_cast<int>(anomalyColumns.size()), this);
    grid->setModel(rows);
    grid->setOpenAction([this](const QVariant& key) { openRow(key.toString()); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, &AnomaliesPage::contextMenu);
    column->addWidget(grid);
    empty = new QWidget(content);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(empty);
    column->addStretch(1);
    content->hide(); // until the first load brings findings
    view->setLoading();

    // A ledger change during a load is fine: reload() stops the running one and starts afresh.
    LibraryChanges::onChange(this, ledgerChanges, [this] { reload(); });
    // Loading comes last, because its answer fills the chips, table and empty area made above.
    reload();
}

AnomaliesPage::~AnomaliesPage() {
    if (running) running->request_stop();
    forgetUndo();
}

void AnomaliesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Looked up on showing rather than in the constructor, when the page need not yet be in the
    // window whose stack it uses.
    undoStack = undoManager(this);
}

void AnomaliesPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimized. The user
    // hasn't left the page then, so the undo steps stay.
    if (!event->spontaneous()) forgetUndo();
}

// Leaving the page leaves nothing to undo: the steps would act on findings no longer shown.
void AnomaliesPage::forgetUndo() {
    // The pointer is null before the first showing, and becomes null by itself if the stack is
    // destroyed before the page.
    if (undoStack) undoStack->clear();
}

void AnomaliesPage::reload() {
    if (running) running->request_stop();
    // A stop source can't be reset once stopped, so each load gets its own. The token captured
    // below shares its state and stays valid when running is replaced.
    running = std::make_shared<std::stop_source>();
    const std::string today = calendarDayString(QDateTime::currentDateTime()).toStdString();
    // The day, the currency and the token are captured by value, so the loading step reads no
    // member of the page, which may change meanwhile.
    AppTasks::shared().library(
        this,
        [stop = running->get_token(), today, currency = HomeCurrency::cachedCode()](ImportStore& store) {
            return AnomalyFindings::load(store, today, currency, stop);
        },
        // A stopped load never answers: only a newer request or the page's going stops it.
        [this](const Outcome<AnomalyFindings>& outcome) {
            if (outcome.ok()) {
                show(outcome.value());
            } else {
                // Dropping the old findings makes listed() empty and refresh() do nothing while
                // the failure is shown.
                loaded.reset();
                view->setFailed(userMessage(outcome.error()));
            }
            emit loadFinished();
        });
}

void AnomaliesPage::show(const AnomalyFindings& findings) {
    loaded = findings;
    // The content is handed to the view with the first findings. Later loads only bring it back to
    // the front, where the loading or failure display may have been.
    if (view->indexOf(content) < 0)
        view->setContent(content);
    else
        view->setCurrentWidget(content);
    refresh();
}

std::vector<LedgerAnomaly> AnomaliesPage::listed() const {
    if (!loaded) return {};
    // Any status other than "Open" selects the dismissed findings, and an empty kind leaves the
    // list unfiltered.
    return loaded->listed(shownStatus != QStringLiteral("Open"), shownKind);
}

void AnomaliesPage::setStatus(const QString& status) {
    shownStatus = status;
    // The status can also be set from code, so the strip is brought into step here.
    filters->setSelection(status);
    refresh();
}

void AnomaliesPage::toggleKind(Kind kind) {
    // An empty optional equals no kind, so with no filter a click selects the kind, and a second
    // click on the same chip clears it.
    shownKind = shownKind == kind ? std::nullopt : std::optional<Kind>(kind);
    refresh();
}

void AnomaliesPage::showEveryKind() {
    shownKind.reset();
    refresh();
}

void AnomaliesPage::refresh() {
    // Before the first load, and after a failed one, there is nothing to count. The chosen filters
    // stay in their fields and apply once show() runs.
    if (!loaded) return;
    // The chips count open findings even while the dismissed ones are listed, and ignore the kind
    // filter, so choosing a kind doesn't turn the other counts to zero. The local name hides the
    // page's open callback in this method.
    const std::vector<LedgerAnomaly> open = loaded->open();
    auto* all = static_cast<AnomalyChip*>(chipButtons[0]);
    all->set(QStringLiteral("Open"), static_cast<std::int64_t>(open.size()), !shownKind,
             QStringLiteral("Show every kind"));
    for (std::size_t i = 0; i < std::size(allAnomalyKinds); ++i) {
        const Kind kind = allAnomalyKinds[i];
        const auto n = std::count_if(open.begin(), open.end(), [&](const LedgerAnomaly& a) { return a.kind == kind; });
        const bool on = shownKind == kind;
        static_cast<AnomalyChip*>(chipButtons[i + 1])
            ->set(kindTitle(kind), n, on,
                  on ? QStringLiteral("Show every kind") : QStringLiteral("Show only ") + kindTitle(kind).toLower());
    }
    fillRows(listed());
}

void AnomaliesPage::fillRows(const std::vector<LedgerAnomaly>& shown) {
    // The cursor is read before the rows go, as their removal would lose it.
    const QVariant cursor = grid->cursor();
    grid->setLoading(false);
    // Setting the row count keeps the model's columns, which clear() would remove as well.
    rows->setRowCount(0);
    for (const LedgerAnomaly& finding : shown) addRow(finding);
    // Only direct children are retired; whatever an earlier empty state contains goes with it.
    for (QWidget* shownBefore : empty->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        retireWidget(shownBefore);
    if (shown.empty()) {
        const bool openView = shownStatus == QStringLiteral("Open");
        auto* state = new EmptyState(
            QStringLiteral("checkmark.shield"),
            openView ? QStringLiteral("Nothing looks unusual") : QStringLiteral("Nothing dismissed"),
            openView ? QStringLiteral("Findings come from your categorized and uncategorized transactions and update "
                                      "as you import more.")
                     : QStringLiteral("Findings you dismiss show here."),
            std::nullopt, empty);
        state->setObjectName(QStringLiteral("anomalies.empty"));
        empty->layout()->addWidget(state);
    }
    empty->setVisible(shown.empty());
    // The cursor is put back only while the table has the focus, so a reload caused by a change
    // elsewhere selects nothing.
    if (cursor.isValid() && grid->hasFocus()) grid->selectRow(cursor);
    grid->updateGeometry();
}

void AnomaliesPage::addRow(const LedgerAnomaly& finding) {
    const QString key = QString::fromStdString(finding.id());
    const QString merchant = QString::fromStdString(finding.merchant);
    const QString money = ledgerMoneyText(finding.cents, false);
    QList<QStandardItem*> items;
    // One text for each column. Kind and Actions stay empty because widgets cover them.
    for (const QString& text : {LedgerEntryRow::dayText(finding.date), QString(), merchant, money,
                                QString::fromStdString(finding.reason), QString()})
        items << new QStandardItem(text);
    // The key sits in column 0 alone, where contextMenu() looks for it whichever column was
    // clicked.
    items[0]->setData(key, LedgerTable::idRole);
    // The kind appears only in a badge widget, so the item's accessible text has to name it along
    // with the rest of the row.
    items[0]->setData(kindTitle(finding.kind) + QStringLiteral(", ") + merchant + QStringLiteral(", ") + money +
                          QStringLiteral(", ") + QString::fromStdString(finding.reason),
                      Qt::AccessibleTextRole);
    items[2]->setToolTip(merchant);
    items[4]->setToolTip(QString::fromStdString(finding.reason));
    // The row has to be in the model first, since setIndexWidget() needs a valid index.
    rows->appendRow(items);
    const int row = rows->rowCount() - 1;

    auto* badge = actionsCell(grid->viewport());
    badge->layout()->addWidget(makePayablesBadge(
        kindTitle(finding.kind), [] { return Theme::warning(); }, badge));
    static_cast<QHBoxLayout*>(badge->layout())->addStretch(1);
    grid->setIndexWidget(rows->index(row, 1), badge);

    auto* actions = actionsCell(grid->viewport());
    actions->setObjectName(QStringLiteral("anomalies.actions"));
    if (finding.documentID) {
        actions->layout()->addWidget(new PayablesRowAction(
            {QStringLiteral("doc.text"), [] { return Theme::accent(); }, QStringLiteral("Open Document"), std::nullopt,
             merchant, std::nullopt},
            [this, id = *finding.documentID] {
                // The callback may be empty, and calling an empty std::function throws.
                if (open) open(id);
            },
            actions));
    } else {
        // Fills the document button's place, so the dismiss buttons stay in line from row to row.
        auto* space = new QWidget(actions);
        space->setFixedSize(28, 28);
        actions->layout()->addWidget(space);
    }
    // Fixed when the row is built. That holds because setStatus() rebuilds the rows, so no button
    // outlives the status it was made for.
    const bool dismissing = shownStatus == QStringLiteral("Open");
    // The action keeps its own copy of the finding, as a reload replaces loaded and the rows.
    auto* change = new PayablesRowAction(
        {dismissing ? QStringLiteral("xmark.circle") : QStringLiteral("arrow.uturn.backward.circle"),
         [] { return Theme::accent(); }, dismissing ? QStringLiteral("Dismiss") : QStringLiteral("Restore"),
         std::nullopt, merchant, std::nullopt},
        [this, finding, dismissing] { setDismissed(finding, dismissing, true); }, actions);
    change->setObjectName(dismissing ? QStringLiteral("anomalies.dismiss") : QStringLiteral("anomalies.restore"));
    actions->layout()->addWidget(change);
    static_cast<QHBoxLayout*>(actions->layout())->addStretch(1);
    grid->setIndexWidget(rows->index(row, 5), actions);
}

void AnomaliesPage::contextMenu(const QPoint& at) {
    // Below the last row rowAt() gives -1, and the invalid index then yields an empty key.
    const QString key = rows->index(grid->rowAt(at.y()), 0).data(LedgerTable::idRole).toString();
    for (const LedgerAnomaly& finding : listed()) {
        if (QString::fromStdString(finding.id()) != key) continue;
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu must delete itself on closing; otherwise each
        // request would leave one more child on the page.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (finding.documentID)
            menu->addAction(QStringLiteral("Open Document"), this, [this, id = *finding.documentID] {
                if (open) open(id);
            });
        const bool dismissing = shownStatus == QStringLiteral("Open");
        menu->addAction(dismissing ? QStringLiteral("Dismiss") : QStringLiteral("Restore"), this,
                        [this, finding, dismissing] { setDismissed(finding, dismissing, true); });
        // A scroll area reports the menu position in viewport coordinates, so the viewport does
        // the mapping, not the table.
        menu->popup(grid->viewport()->mapToGlobal(at));
        return;
    }
}

void AnomaliesPage::openRow(const QString& key) {
    for (const LedgerAnomaly& finding : listed())
        if (QString::fromStdString(finding.id()) == key) {
            if (finding.documentID && open) open(*finding.documentID);
            return;
        }
}

void AnomaliesPage::setDismissed(const LedgerAnomaly& finding, bool dismissed, bool registersUndo) {
    QPointer<AnomaliesPage> self(this);
    storeDismissal(this, finding.id(), dismissed, [self, finding, dismissed, registersUndo] {
        self->reload();
        emit self->dismissalStored();
        // Undo and redo come through here with registersUndo false: they store and reload, but
        // announce nothing and add no step of their own.
        if (!registersUndo) return;
        announce(self, (dismissed ? QStringLiteral("Dismissed ") : QStringLiteral("Restored ")) +
                           QString::fromStdString(finding.merchant));
        // The first function undoes and the second repeats. For a dismissal, undo calls
        // setDismissed() with false and redo with true. Both hold a guarded pointer, since a step
        // may outlive the page.
        UndoStep::registerStep(
            dismissed ? QStringLiteral("Dismiss Anomaly") : QStringLiteral("Restore Anomaly"),
            [self, finding, dismissed] {
                if (self) self->setDismissed(finding, !dismissed, false);
            },
            [self, finding, dismissed] {
                if (self) self->setDismissed(finding, dismissed, false);
            },
            self->undoStack ? self->undoStack.data() : undoManager(self));
    });
}

} // namespace qor

#include "moc_AnomaliesPage.cpp"
