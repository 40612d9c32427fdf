/*
 * Runs the sheet in which documents of the library are found, ticked and added to a notebook. A
 * change in either text field goes through refresh to start, which reads the library in a task;
 * the answer is sorted and filtered, then shown, and documents close in meaning may join the list
 * from a second, longer job. The set of ticked ids is the shared state: the list's selection is
 * written into it, and each refill of the list sets the selection from it, so ticks outlive a
 * change of the words. The saved rows are kept after the first good read, and ticks, counts and
 * the order of documents are worked out from them.
 */
#include "notebooks/NotebookAddSources.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appearance/TextTone.h"
#include "appearance/Symbols.h"
#include "notebooks/NotebookSourceDetails.h"
#include "notebooks/NotebookSourceRule.h"

#include <base/PlainError.h>
#include <store/ImportStore.h>
#include <store/core/ImportStatus.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

// Takes the place of a search by meaning in the status text when the sheet was given nothing to
// search with.
const QString noModelsNote = QStringLiteral("matching words only: searching by meaning needs the AI models");

// The words of the leave-out field, each marked "-", after the search text.
std::string joinedQuery(const QString& search, const QString& leaveOut) {
    // Builds one query that splitQuery can take apart again: "lease" with "draft  old" to leave
    // out gives "lease -draft -old". Runs of white space count as one break, so no lone "-" is
    // made.
    std::string joined = search.toStdString();
    for (const QString& word : leaveOut.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        joined += " -" + word.toStdString();
    return joined;
}

// The text that the leave-out words are held against: the name, then title, issuer and file name
// where the row has them, with a space before each part so that words don't run together.
std::string rowText(const LibraryRow& row) {
    std::string text = row.name;
    for (const auto& part : {row.title, row.issuer, row.fileName})
        if (part) text += " " + *part;
    return text;
}

} // namespace

// What one run read from the store: the rows for the find text, and the read library when it was
// not read before.
struct NotebookAddSources::Rows {
    // Holds rows of any status, since the run also counts those still queued or being read.
    std::vector<LibraryRow> matching;
    std::optional<std::vector<LibraryRow>> all;
};

// The ticks start from the member given, because g has already been moved from at that point. The
// action lambda is handed to the base class before given exists, so it may run only once
// construction is past that member.
NotebookAddSources::NotebookAddSources(Given g, QWidget* parent)
    : NotebookSheet(
          QStringLiteral("Add Sources"), QStringLiteral("Add"), QStringLiteral("notebook.addSources.add"), false, 520,
          [this] { given.add(tickedIDs()); }, parent),
      given(std::move(g)), readTicket(new QObject(this)), meaningTicket(new QObject(this)),
      checked(given.fromDocuments) {
    setObjectName(QStringLiteral("notebook.addSourcesSheet"));
    // The text is set before textChanged is connected, so it starts no run by itself; the refresh
    // at the end of the constructor does that.
    query = new QLineEdit(given.query, this);
    query->setObjectName(QStringLiteral("notebook.addSources.search"));
    query->setPlaceholderText(QStringLiteral("Search documents"));
    query->setAccessibleName(QStringLiteral("Search documents"));
    fields()->addWidget(query);
    leavingOut = new QLineEdit(this);
    leavingOut->setObjectName(QStringLiteral("notebook.addSources.leaveOut"));
    leavingOut->setPlaceholderText(QStringLiteral("Leave out documents with this word"));
    leavingOut->setAccessibleName(QStringLiteral("Leave out"));
    fields()->addWidget(leavingOut);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("notebook.addSources.status"));
    status->setFont(appCaptionFont());
    status->setWordWrap(true);
    keepTextTone(status, Theme::Color::mutedForeground);
    statusRow->addWidget(status, 1);
    selectAll = new QPushButton(this);
    selectAll->setObjectName(QStringLiteral("notebook.addSources.selectAll"));
    selectAll->setFlat(true);
    selectAll->setAutoDefault(false);
    keepThemedSheet(selectAll, [] { return QStringLiteral("color: %1; border: none;").arg(Theme::accent().name()); });
    connect(selectAll, &QPushButton::clicked, this, &NotebookAddSources::toggleAll);
    statusRow->addWidget(selectAll);
    fields()->addLayout(statusRow);

    // The pages are addressed by number elsewhere: 0 is the list, 1 the text for loading or no
    // rows, 2 the failure page with Try Again. Adding them in another order would show the wrong
    // page.
    area = new QStackedWidget(this);
    area->setFixedHeight(360);
    list = new QListWidget(area);
    list->setObjectName(QStringLiteral("notebook.addSources.results"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setWordWrap(true);
    connect(list, &QListWidget::itemSelectionChanged, this, &NotebookAddSources::takeSelection);
    // One details button follows the row under the pointer or the current row: a library of
    // thousands of rows gets no widget per row.
    list->setMouseTracking(true);
    // A child of the viewport, not of the list, because visualItemRect answers in viewport
    // coordinates and placeDetails moves the button by them.
    details = new QToolButton(list->viewport());
    details->setObjectName(QStringLiteral("notebook.sourceDetailsButton"));
    details->setIcon(symbolIcon(QStringLiteral("info.circle"), Theme::mutedForeground()));
    details->setAutoRaise(true);
    details->setFixedSize(24, 24);
    details->setToolTip(QStringLiteral("Show details"));
    details->hide();
    connect(list, &QListWidget::itemEntered, this, &NotebookAddSources::placeDetails);
    connect(list, &QListWidget::currentItemChanged, this, &NotebookAddSources::placeDetails);
    connect(details, &QToolButton::clicked, this, [this] {
        // The row is looked up by id at the click, since shown is rebuilt with every refill and a
        // kept pointer or index could be stale. If the row has gone, nothing opens.
        const auto row =
            std::find_if(shown.begin(), shown.end(), [this](const LibraryRow& each) { return each.id == detailsFor; });
        if (row != shown.end()) NotebookSourceDetails::popOver(details, given.store, *row, query->text(), given.open);
    });
    area->addWidget(list);
    emptyText = new QLabel(area);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setFont(appBodyFont());
    emptyText->setWordWrap(true);
    area->addWidget(emptyText);
    auto* failed = new QWidget(area);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    auto* cannot = new QLabel(QStringLiteral("Can't read the library."), failed);
    keepTextTone(cannot, Theme::Color::destructiveText);
    failedColumn->addWidget(cannot, 0, Qt::AlignHCenter);
    auto* again = new QPushButton(QStringLiteral("Try Again"), failed);
    again->setObjectName(QStringLiteral("notebook.addSources.tryAgain"));
    again->setAutoDefault(false);
    connect(again, &QPushButton::clicked, this, &NotebookAddSources::start);
    failedColumn->addWidget(again, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    area->addWidget(failed);
    fields()->addWidget(area);

    pause = new QTimer(this);
    pause->setSingleShot(true);
    pause->setInterval(pauseMilliseconds);
    // A coarse timer may fire up to 5 % early; the pause is a promise of at least its length.
    pause->setTimerType(Qt::PreciseTimer);
    connect(pause, &QTimer::timeout, this, &NotebookAddSources::start);
    connect(query, &QLineEdit::textChanged, this, &NotebookAddSources::refresh);
    connect(leavingOut, &QLineEdit::textChanged, this, &NotebookAddSources::refresh);
    query->setFocus();
    // With words already given, refresh waits out the pause before it starts a read; without this
    // the empty list would be on view meanwhile.
    showLoading();
    showStatus();
    refresh();
}

// Asks a search by meaning to stop without waiting for it. The job itself works on copies and
// doesn't touch the sheet.
NotebookAddSources::~NotebookAddSources() { meaningStop.request_stop(); }

// Goes through the kept library rows rather than the ticks, so the ids come out newest first and a
// ticked id without a saved row is passed over. With rows 9, 7, 4 and ticks 4, 9, 12 the answer is
// 9, 4. Before the first read it is empty.
std::vector<std::int64_t> NotebookAddSources::tickedIDs() const {
    std::vector<std::int64_t> ticked;
    for (const LibraryRow& row : all)
        if (checked.contains(row.id)) ticked.push_back(row.id);
    return ticked;
}

// What Select All may act on: the rows now shown, less those already in the notebook.
std::set<std::int64_t> NotebookAddSources::addableIDs() const {
    std::set<std::int64_t> addable;
    for (const LibraryRow& row : shown)
        if (!given.present.contains(row.id)) addable.insert(row.id);
    return addable;
}

void NotebookAddSources::toggleAll() {
    const std::set<std::int64_t> addable = addableIDs();
    // std::includes needs both ranges in the same sorted order, which ordered sets give. With 1,
    // 2, 3 addable and only 2 ticked this is false and all three get ticked; the next click finds
    // all three and unticks them. A ticked row that isn't shown keeps its tick both ways.
    const bool every = std::includes(checked.begin(), checked.end(), addable.begin(), addable.end());
    for (std::int64_t id : addable) every ? (void)checked.erase(id) : (void)checked.insert(id);
    // The ids are gathered into a list of their own first, because showRows empties shown before
    // it fills it again.
    showRows([this] {
        std::vector<std::int64_t> ids;
        for (const LibraryRow& row : shown) ids.push_back(row.id);
        return ids;
    }());
}

// A change of either field replaces the run under way; with words to find, after a pause.
void NotebookAddSources::refresh() {
    // Whatever was waiting or running belongs to the old text. The timer, the read and the search
    // by meaning are each given up, so that a late answer can't put old rows over new ones.
    pause->stop();
    AppTasks::shared().drop(readTicket);
    AppTasks::shared().drop(meaningTicket);
    meaningStop.request_stop();
    runsOut = 0;
    searching = false;
    const auto split = NotebookSourceRule::splitQuery(joinedQuery(query->text(), leavingOut->text()));
    // With no words to find there is no typing to wait for, so the read starts at once.
    if (split.plain.empty()) return start();
    // The run counts as outstanding from here, through the pause, until its read has answered.
    runsOut = 1;
    pause->start();
}

// Until the library is first read an empty list would pass for a library without documents.
void NotebookAddSources::showLoading() {
    // Page 1 is shared with the text for an empty list, so showRows has to set both the words and
    // the tone again.
    emptyText->setText(QStringLiteral("Loading documents…"));
    keepTextTone(emptyText, Theme::Color::mutedForeground);
    area->setCurrentIndex(1);
}

// Reached from refresh, from the timer and from Try Again. Once the library has been read, the
// rows on view stay there until the new answer comes. Notes, closest marks and the failure flag of
// the last run are cleared first, as they would otherwise be shown with the new rows.
void NotebookAddSources::start() {
    runsOut = 1;
    if (!allRead) showLoading();
    const auto split = NotebookSourceRule::splitQuery(joinedQuery(query->text(), leavingOut->text()));
    note.reset();
    closest.clear();
    loadFailed = false;
    const bool readAll = !allRead;
    AppTasks::shared().library(
        readTicket,
        [find = split.plain, readAll](ImportStore& store) {
            Rows rows;
            rows.matching = store.rows().libraryRows(find);
            // With nothing to find, the matching rows already are the whole library, which spares
            // a second read.
            if (readAll) rows.all = find.empty() ? rows.matching : store.rows().libraryRows();
            return rows;
        },
        [this, split](const Outcome<Rows>& outcome) {
            runsOut = 0;
            if (!outcome.ok()) {
                // The kept library rows and the ticks are left as they were, so a later run that
                // works brings the ticked rows back.
                loadFailed = true;
                shown.clear();
                area->setCurrentIndex(2);
                showStatus();
                return;
            }
            const Rows& rows = outcome.value();
            if (rows.all) {
                // Only saved documents can be listed or ticked. The stable sort puts the newest
                // first and keeps the store's order among rows added at the same time.
                all.clear();
                for (const LibraryRow& row : *rows.all)
                    if (row.status == ImportStatus::saved) all.push_back(row);
                std::stable_sort(all.begin(), all.end(),
                                 [](const LibraryRow& a, const LibraryRow& b) { return a.addedAt > b.addedAt; });
                allRead = true;
            }
            // Ticked rows go in first and are not held against leftOut, so a tick can't drop out
            // of view when the words change. With 5 ticked, rows 9, 7, 5, 2 and no words, the list
            // reads 5, 9, 7, 2.
            const std::vector<std::int64_t> ticked = tickedIDs();
            std::set<std::int64_t> leftOut;
            if (split.marked)
                for (const LibraryRow& row : all)
                    if (NotebookSourceRule::matches(rowText(row), split.marked->first, split.marked->second))
                        leftOut.insert(row.id);
            if (given.findingMore) leftOut.insert(given.present.begin(), given.present.end());
            // These rows can't be listed yet, so they are only counted, for the status text.
            long long unread = 0;
            for (const LibraryRow& row : rows.matching)
                if (row.status == ImportStatus::queued || row.status == ImportStatus::reading) ++unread;
            std::vector<std::int64_t> ids = ticked;
            // Keeps the first place of an id, so a ticked row that also matches isn't listed
            // twice.
            const auto append = [&ids](std::int64_t id) {
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
            };
            if (split.plain.empty()) {
                found = {0, 0, unread};
                for (const LibraryRow& row : all)
                    if (!leftOut.contains(row.id)) append(row.id);
                return showRows(ids);
            }
            // Counts every saved match that isn't left out, including ticked rows that append had
            // already placed; the number of rows listed can therefore differ from the number of
            // matches.
            std::set<std::int64_t> hits;
            for (const LibraryRow& row : rows.matching)
                if (row.status == ImportStatus::saved && !leftOut.contains(row.id)) {
                    append(row.id);
                    hits.insert(row.id);
                }
            found = {static_cast<long long>(hits.size()), 0, unread};
            // The word matches are shown before the slower search by meaning begins, and they stay
            // if it fails.
            showRows(ids);
            if (!given.search) {
                note = noModelsNote;
                return showStatus();
            }
            // Only rows that could be new to the list are searched, so the count found by meaning
            // doesn't overlap with the word matches.
            std::set<std::int64_t> candidates;
            for (const LibraryRow& row : all)
                if (!checked.contains(row.id) && !hits.contains(row.id) && !given.present.contains(row.id) &&
                    !leftOut.contains(row.id))
                    candidates.insert(row.id);
            if (candidates.empty()) return;
            searching = true;
            showStatus();
            meaningStop = AppTasks::shared().longJob(
                meaningTicket,
                [search = *given.search, find = split.plain, candidates](const LongJob& job) {
                    // The job gets its own copy of the search, set to the lane it runs on, so the
                    // one in given stays unchanged.
                    LibrarySearch onLane = search;
                    onLane.lane = job.lane();
                    return SearchResult::keepStrong(onLane.search(find, std::nullopt, candidates, meaningLimit));
                },
                [this, ids](const Outcome<std::vector<SearchResult>>& searched) {
                    searching = false;
                    if (!searched.ok()) {
                        note = QStringLiteral("matching words only: ") +
                               QString::fromStdString(
                                   PlainError::report(searched.error(), "searching by meaning didn't work."));
                        return showStatus();
                    }
                    // Starts from the rows listed when the search began and adds the results after
                    // them. Ticks made in the meantime aren't lost, as showRows selects by the
                    // current set.
                    std::vector<std::int64_t> more = ids;
                    for (const SearchResult& result : searched.value()) {
                        if (result.isWeak()) closest.insert(result.documentID);
                        if (std::find(more.begin(), more.end(), result.documentID) == more.end())
                            more.push_back(result.documentID);
                    }
                    found.meaning = static_cast<long long>(searched.value().size());
                    showRows(more);
                });
        });
}

// Rebuilds the list in the order of the ids given; an id without a saved row is skipped.
void NotebookAddSources::showRows(const std::vector<std::int64_t>& ids) {
    shown.clear();
    for (std::int64_t id : ids) {
        const auto row = std::find_if(all.begin(), all.end(), [id](const LibraryRow& each) { return each.id == id; });
        if (row != all.end()) shown.push_back(*row);
    }
    // Refilling changes the list's selection, and that signal calls takeSelection. The flag keeps
    // a half-built list from being written into the ticks.
    filling = true;
    details->hide();
    list->clear();
    for (const LibraryRow& row : shown) {
        const bool inNotebook = given.present.contains(row.id);
        QString text = QString::fromStdString(row.displayName());
        if (row.date) text += QStringLiteral(" · ") + QString::fromStdString(*row.date);
        text += rowSuffix(inNotebook, row.duplicateOf.has_value(), closest.contains(row.id));
        auto* item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
        item->setData(Qt::UserRole + 1, QString::fromStdString(row.displayName()));
        item->setSizeHint(QSize(0, std::max(28, item->sizeHint().height())));
        if (inNotebook) {
            // Documents of this notebook stay visible but dimmed, and can't be selected for adding
            // again.
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            item->setForeground(Theme::mutedForeground());
        }
        item->setSelected(!inNotebook && checked.contains(row.id));
    }
    filling = false;
    const bool typed = !query->text().isEmpty() || !leavingOut->text().isEmpty();
    emptyText->setText(typed ? QStringLiteral("No documents match.") : QStringLiteral("No read documents yet."));
    keepTextTone(emptyText, Theme::Color::mutedForeground);
    // Failure is asked about first, because shown is empty then too and the sheet would claim that
    // no documents match.
    area->setCurrentIndex(loadFailed ? 2 : shown.empty() ? 1 : 0);
    showStatus();
}

// Serves both the row under the pointer and the current row; the latter is null when no row is
// current, and the button hides. For a row with right edge 499 and top 56, the 24 wide button
// lands at 471, 58, leaving a small margin.
void NotebookAddSources::placeDetails(QListWidgetItem* item) {
    if (!item) return details->hide();
    detailsFor = item->data(Qt::UserRole).toLongLong();
    const QRect row = list->visualItemRect(item);
    details->move(row.right() - details->width() - 4, row.top() + 2);
    details->setAccessibleName(QStringLiteral("Details for ") + item->data(Qt::UserRole + 1).toString());
    details->show();
    details->raise();
}

void NotebookAddSources::takeSelection() {
    if (filling) return;
    // Only listed rows are read back, so the tick of a row that isn't listed stays. Rows of the
    // notebook are skipped, since they can't be selected and would read as unticked.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const std::int64_t id = item->data(Qt::UserRole).toLongLong();
        if (given.present.contains(id)) continue;
        item->isSelected() ? (void)checked.insert(id) : (void)checked.erase(id);
    }
    showStatus();
}

// Brings the status line, Select All and the action button in step with the ticks. It leaves the
// list alone, so it can be called while the user is selecting.
void NotebookAddSources::showStatus() {
    const std::vector<std::int64_t> ticked = tickedIDs();
    long long fromDocuments = 0;
    for (const LibraryRow& row : all)
        if (given.fromDocuments.contains(row.id)) ++fromDocuments;
    const bool typed = !query->text().isEmpty() || !leavingOut->text().isEmpty();
    const auto present = static_cast<long long>(given.present.size());
    // Nothing is counted before the library is first read: "0 match the words" would be untrue.
    status->setText(
        allRead ? summary(typed, found, fromDocuments, present, static_cast<long long>(ticked.size()), searching, note)
                : roomText(present, static_cast<long long>(ticked.size())));
    const std::set<std::int64_t> addable = addableIDs();
    // std::includes is true for an empty set, so with nothing to add the button would offer
    // Deselect All; it is hidden instead.
    selectAll->setVisible(!addable.empty());
    selectAll->setText(std::includes(checked.begin(), checked.end(), addable.begin(), addable.end())
                           ? QStringLiteral("Deselect All")
                           : QStringLiteral("Select All"));
    actionButton()->setText(ticked.empty() ? QStringLiteral("Add") : QStringLiteral("Add %1").arg(ticked.size()));
    actionButton()->setToolTip(actionButton()->text() +
                               QStringLiteral(" (%1)").arg(CommandKeys::text(QStringLiteral("sheet.confirm"))));
    // Since ticks are counted over the library rows, the action stays off until the first read has
    // come in, even when ticks were handed over.
    actionButton()->setEnabled(!ticked.empty());
}

QString NotebookAddSources::roomText(long long present, long long ticked) {
    // Held at 0 if the notebook has more sources than the limit. If the limit were 50, with 47
    // present and 5 ticked, there would be room for 3 and the text would say that 2 ticked won't
    // fit.
    const long long room = std::max<long long>(0, Notebook::maxSources - present);
    QString text = QStringLiteral("room for %1 more of %2").arg(room).arg(Notebook::maxSources);
    if (ticked > room) text += QStringLiteral(", so %1 ticked won't fit").arg(ticked - room);
    return text;
}

// Gives the labels in a fixed order, such as " (in this notebook, closest)", or an empty text when
// none applies, so that no bare brackets follow the name.
QString NotebookAddSources::rowSuffix(bool inNotebook, bool possibleCopy, bool closestOne) {
    QStringList labels;
    if (inNotebook) labels << QStringLiteral("in this notebook");
    if (possibleCopy) labels << QStringLiteral("possible copy");
    if (closestOne) labels << QStringLiteral("closest");
    if (labels.isEmpty()) return {};
    return QStringLiteral(" (") + labels.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Joins the parts that apply into one line. With text typed, 3 word matches and 2 by meaning it
// begins "3 match the words · 2 more found by meaning"; zero word matches are told as well, zero
// by meaning are not. Ticks from the Documents page are mentioned only while both fields are
// empty.
QString NotebookAddSources::summary(bool typed, const Found& found, long long fromDocumentsTicked, long long present,
                                    long long ticked, bool searchingNow, const std::optional<QString>& noteText) {
    QStringList parts;
    if (typed) {
        parts << (found.words == 1 ? QStringLiteral("1 matches the words")
                                   : QStringLiteral("%1 match the words").arg(found.words));
        if (found.meaning >= 1) parts << QStringLiteral("%1 more found by meaning").arg(found.meaning);
    } else if (fromDocumentsTicked >= 1) {
        parts << (fromDocumentsTicked == 1
                      ? QStringLiteral("1 checked on the Documents page is ticked")
                      : QStringLiteral("%1 checked on the Documents page are ticked").arg(fromDocumentsTicked));
    } else {
        parts << QStringLiteral("Newest first");
    }
    parts << roomText(present, ticked);
    if (searchingNow) parts << QStringLiteral("searching by meaning…");
    if (found.unread == 1) parts << QStringLiteral("1 more is still being read and can be added once it's done");
    if (found.unread > 1)
        parts << QStringLiteral("%1 more are still being read and can be added once done").arg(found.unread);
    if (noteText) parts << *noteText;
    return parts.join(QStringLiteral(" · "));
}

} // namespace qor

#include "moc_NotebookAddSources.cpp"
