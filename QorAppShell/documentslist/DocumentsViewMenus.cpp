/*
 * Builds five tool buttons whose menus are filled afresh each time they open, so their marks show
 * the state at that moment. A choice writes to the import queue model or to AppSettings and
 * touches no button; their change signals lead back to follow, which rewrites the faces, tooltips
 * and accessible names. The sort title is the one text that depends on the space available:
 * fitSort shortens it to the room last given to setRoom.
 */
#include "documentslist/DocumentsViewMenus.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "documentslist/DocumentsColumns.h"
#include "library/ImportQueueModel.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"

#include <store/documents/DocumentDetail.h>

#include <QActionGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace qor {
namespace {

// A string_view need not end in a zero byte, so its length is passed along.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QString sortTitle(LibrarySort sort) { return text(rawValue(sort)); }

QString firstUpper(QString words) {
    // Indexing an empty string would be out of range, hence the check.
    if (!words.isEmpty()) words[0] = words[0].toUpper();
    return words;
}

// One checkable item of a picker; checking it runs choose.
template <class Choose>
void addChoice(QMenu* menu, QActionGroup* group, const QString& title, bool chosen, Choose choose) {
    QAction* item = menu->addAction(title);
    item->setCheckable(true);
    item->setChecked(chosen);
    group->addAction(item);
    // The signal is triggered, not toggled, so setting the mark while the menu is filled runs
    // nothing. Choosing the item already checked does run choose again, with the same value. The
    // group is exclusive by default, which keeps one item checked.
    QObject::connect(item, &QAction::triggered, menu, choose);
}

} // namespace

DocumentsViewMenus::DocumentsViewMenus(ImportQueueModel* m, bool c, QWidget* parent)
    : QWidget(parent), model(m), compact(c), filter(button(QStringLiteral("documents.filter"))),
      sort(button(QStringLiteral("documents.sort"))), columns(button(QStringLiteral("documents.columns"))),
      thumbnails(button(QStringLiteral("documents.thumbnails"))), layout(button(QStringLiteral("documents.layout"))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QToolButton* each : {filter, sort, columns, thumbnails, layout}) row->addWidget(each);
    // All five buttons exist in both forms, so follow can write to them without checks. A hidden
    // one takes no space in the row and does not count in its size hint.
    columns->setVisible(!compact);
    thumbnails->setVisible(!compact);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    filter->setToolTip(QStringLiteral("Show only the documents of one kind, or that came by email"));
    columns->setToolTip(QStringLiteral("Show or hide columns"));
    columns->setAccessibleName(QStringLiteral("Show or hide columns"));
    columns->setText(QStringLiteral("Columns"));
    thumbnails->setToolTip(QStringLiteral("Thumbnail size"));
    layout->setToolTip(QStringLiteral("View the documents as a table, or as a list with a preview (View menu)"));
    connect(filter->menu(), &QMenu::aboutToShow, this, [this] { fillFilter(filter->menu()); });
    connect(sort->menu(), &QMenu::aboutToShow, this, [this] { fillSort(sort->menu()); });
    connect(columns->menu(), &QMenu::aboutToShow, this, [this] { fillColumns(columns->menu()); });
    connect(thumbnails->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = thumbnails->menu();
        menu->clear();
        auto* group = new QActionGroup(menu);
        const DocumentsThumbnailSize current = storedThumbnailSize();
        // The size is captured by value, because the handler runs long after the loop has ended.
        for (DocumentsThumbnailSize size : allThumbnailSizes)
            addChoice(menu, group, title(size), size == current,
                      [size] { AppSettings::shared().setValue(thumbnailSizeKey, rawValue(size)); });
    });
    connect(layout->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = layout->menu();
        menu->clear();
        auto* group = new QActionGroup(menu);
        const DocumentsLayout current = storedLayout();
        for (DocumentsLayout each : allDocumentsLayouts)
            addChoice(menu, group, title(each), each == current,
                      [each] { AppSettings::shared().setValue(layoutKey, rawValue(each)); });
    });
    connect(model, &ImportQueueModel::stateChanged, this, &DocumentsViewMenus::follow);
    connect(model, &ImportQueueModel::rowsChanged, this, &DocumentsViewMenus::follow);
    // Hidden columns are left out, as no button's face shows them; that menu reads them when it
    // opens.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == thumbnailSizeKey || key == layoutKey) follow();
    });
    follow();
}

QToolButton* DocumentsViewMenus::button(const QString& identifier) {
    auto* made = new QToolButton(this);
    made->setObjectName(identifier);
    made->setPopupMode(QToolButton::InstantPopup);
    made->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // setMenu does not take ownership, so the button is made the menu's parent to delete it.
    made->setMenu(new QMenu(made));
    made->setFont(appFont(14));
    styleButton(made, ButtonVariant::outline, true);
    return made;
}

bool DocumentsViewMenus::filtersOn(const ImportQueueModel& m) { return filtersOnCount(m) > 0; }

int DocumentsViewMenus::filtersOnCount(const ImportQueueModel& m) {
    // Each term is 0 or 1: a status and an email choice without a kind give 1 + 0 + 1 = 2.
    return int(m.status().has_value()) + int(m.kind().has_value()) + int(m.emails() != EmailFilter::all);
}

QString DocumentsViewMenus::filterTitle(const ImportQueueModel& m) {
    // A kind takes precedence over the email choice, and a status never appears in the title. The
    // count that follow adds to the accessible name covers all three.
    if (m.kind()) return QStringLiteral("Filter: ") + QString::fromStdString(humanizedKey(*m.kind()));
    if (m.emails() == EmailFilter::all) return QStringLiteral("Filter");
    return QStringLiteral("Filter: ") + text(title(m.emails()));
}

std::vector<std::string> DocumentsViewMenus::kindList(const ImportQueueModel& m) {
    std::vector<std::string> kinds = m.kinds();
    // Added even when the model does not list it, so the menu always has an item to check for the
    // current choice. If it is listed already, sorting puts the two copies side by side, which
    // unique needs: b, a and the chosen b become a, b, b and then a, b.
    if (m.kind()) kinds.push_back(*m.kind());
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

void DocumentsViewMenus::follow() {
    // The icon set has no filter symbol, so no filled one says that a filter is on: the compact
    // face, which has no title to name a kind, counts the filters on instead.
    const int on = filtersOnCount(*model);
    filter->setText(!compact ? filterTitle(*model)
                    : on > 0 ? QStringLiteral("Filter: %1 on").arg(on)
                             : QStringLiteral("Filter"));
    filter->setAccessibleName(
        (compact ? QStringLiteral("Filter") : filterTitle(*model)) +
        (on > 0 ? QStringLiteral(", ") + inflectedCount(on, QStringLiteral("filter")) + QStringLiteral(" on")
                : QString()));

    // This local hides the title functions, which is why the calls below are written qor::title.
    const QString title = sortTitle(model->sort());
    const QString order = directionWords(model->sort(), model->reversed());
    // Runs after the filter's text is set, since that text's width counts in the row. The tooltip
    // and accessible name below keep the whole sort title even when the face is cut.
    fitSort();
    sort->setToolTip(QStringLiteral("Sort by ") + title.toLower() + QStringLiteral(", ") + order);
    sort->setAccessibleName(QStringLiteral("Sort by ") + title + QStringLiteral(", ") + order);

    const DocumentsThumbnailSize size = storedThumbnailSize();
    thumbnails->setText(qor::title(size));
    thumbnails->setAccessibleName(QStringLiteral("Thumbnail size: ") + qor::title(size));
    const DocumentsLayout shown = storedLayout();
    layout->setText(shown == DocumentsLayout::table ? QStringLiteral("Table") : QStringLiteral("List"));
    layout->setAccessibleName(QStringLiteral("View: ") + qor::title(shown));
}

void DocumentsViewMenus::setRoom(int width) {
    if (width == room) return;
    room = width;
    fitSort();
}

// The row's other buttons keep their words; the sort title gives up what the row lacks.
void DocumentsViewMenus::fitSort() {
    const QString whole = QStringLiteral("Sort: ") + sortTitle(model->sort());
    // The whole title goes in first so that the size hint measures the uncut row. Measuring with a
    // shortened title would understate the need, and the title could not grow back when room
    // returns.
    sort->setText(whole);
    const int over = sizeHint().width() - room;
    if (room <= 0 || over <= 0) return;
    const QFontMetrics metrics = sort->fontMetrics();
    const int shortest = metrics.horizontalAdvance(QStringLiteral("Sort\u2026"));
    // With a hint of 620 and a room of 580 the title gives up 40, so one 130 wide is cut to 90. It
    // is never asked to go below the width of "Sort…": if that is 50, a title 80 wide is cut to
    // 50, not 40.
    sort->setText(
        metrics.elidedText(whole, Qt::ElideRight, std::max(metrics.horizontalAdvance(whole) - over, shortest)));
}

void DocumentsViewMenus::fillFilter(QMenu* menu) {
    menu->clear();
    QMenu* kinds = menu->addMenu(QStringLiteral("Kind"));
    auto* kindGroup = new QActionGroup(kinds);
    addChoice(kinds, kindGroup, QStringLiteral("Any Kind"), !model->kind(), [this] { model->setKind(std::nullopt); });
    // Without a chosen kind the comparison with the empty optional is false for each of these, so
    // only Any Kind is checked. The handler copies the key because the list is a temporary.
    for (const std::string& kind : kindList(*model))
        addChoice(kinds, kindGroup, QString::fromStdString(humanizedKey(kind)), model->kind() == kind,
                  [this, kind] { model->setKind(kind); });
    QMenu* mail = menu->addMenu(QStringLiteral("Emails"));
    auto* mailGroup = new QActionGroup(mail);
    for (EmailFilter each : allEmailFilters)
        addChoice(mail, mailGroup, text(title(each)), model->emails() == each,
                  [this, each] { model->setEmails(each); });
}

void DocumentsViewMenus::fillSort(QMenu* menu) {
    menu->clear();
    menu->addSection(QStringLiteral("Sort By"));
    // Sort and order get a group each, so that choosing one does not uncheck the other.
    auto* by = new QActionGroup(menu);
    for (LibrarySort each : allLibrarySorts)
        addChoice(menu, by, sortTitle(each), model->sort() == each, [this, each] { model->setSort(each); });
    menu->addSection(QStringLiteral("Order"));
    auto* order = new QActionGroup(menu);
    // The wording of both orders depends on the current sort, and is looked up anew at the next
    // opening.
    for (bool reversed : {false, true})
        addChoice(menu, order, firstUpper(directionWords(model->sort(), reversed)), model->reversed() == reversed,
                  [this, reversed] { model->setReversed(reversed); });
}

void DocumentsViewMenus::fillColumns(QMenu* menu) {
    menu->clear();
    menu->addSection(QStringLiteral("Columns"));
    const auto hidden = hiddenColumns(AppSettings::shared().value(hiddenColumnsKey).toString());
    for (DocumentsColumn column : allDocumentsColumns) {
        QAction* item = menu->addAction(title(column));
        item->setCheckable(true);
        // Must come before the connection: toggled also fires on setChecked, so the other way
        // round filling the menu would write the setting.
        item->setChecked(!hidden.count(column));
        QObject::connect(item, &QAction::toggled, menu, [column](bool shown) {
            // Read again at the moment of the toggle instead of reusing the set from filling, so a
            // change made elsewhere in between is not overwritten.
            auto now = hiddenColumns(AppSettings::shared().value(hiddenColumnsKey).toString());
            if (shown)
                now.erase(column);
            else
                now.insert(column);
            AppSettings::shared().setValue(hiddenColumnsKey, hiddenColumnsText(now));
        });
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Show All Columns")), &QAction::triggered, menu,
                     [] { AppSettings::shared().setValue(hiddenColumnsKey, QString()); });
}

} // namespace qor

#include "moc_DocumentsViewMenus.cpp"
