/*
 * Holds what one document's page shows and keeps it in step with the store. setDocument() records
 * the wanted id and reload() runs load() on the library's worker; apply() then takes the result on
 * the GUI thread, unless another document has been asked for meanwhile, and emits changed(). A
 * citation left for the document is used once, for the start page and for a text search after the
 * load. Later commits go through followStore(), which either reloads everything or swaps in the
 * new detail alone. Moving to a neighbour is left to the owner's callbacks.
 */
#include "documentpage/DocumentPageModel.h"

#include "appcore/LibraryChanges.h"
#include "appcore/NavSwitch.h"
#include "documentpage/RecentPDFs.h"
#include "appcore/UserMessage.h"

#include <documents/ArchiveExport.h>
#include <base/PlainError.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <services/Perf.h>

#include <algorithm>
#include <utility>

namespace qor {

namespace {

Perf::Message said(std::string text) {
    return [text = std::move(text)] { return text; };
}

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

const QString DocumentPageModel::goneText = QStringLiteral("It is no longer in the library.");

DocumentPageModel::DocumentPageModel(Owner o, QObject* parent) : QObject(parent), owner(std::move(o)) {
    // A commit to the document's row may move its status on or make it a copy no more.
    connect(&LibraryChanges::shared(), &LibraryChanges::changed, this,
            [this](StoreChanges kinds, const ChangedDocuments& documents) {
                // Commits to other documents are passed over, unless the change says it covers all
                // of them.
                if (kinds.touches(StoreChange::documents) && (documents.all || documents.ids.contains(id_)))
                    followStore();
            });
}

std::optional<DocumentPageModel::Citation>& DocumentPageModel::pendingCitation() {
    static std::optional<Citation> entry;
    return entry;
}

int DocumentPageModel::takePendingPage(std::int64_t id) {
    // The exchange empties the entry even when it names another document. With an entry for
    // document 7 at page 3, asking for 7 gives 3 and asking again gives 0; asking for 8 first
    // gives 0 and loses the entry.
    const auto entry = std::exchange(pendingCitation(), std::nullopt);
    return entry && entry->documentID == id ? entry->page : 0;
}

void DocumentPageModel::setDocument(std::int64_t id) {
    const auto& cited = pendingCitation();
    // Must come before takePendingPage(), which empties the entry that cited refers to.
    citedText = cited && cited->documentID == id ? cited->text : std::nullopt;
    startPage_ = takePendingPage(id);
    id_ = id;
    asked = id;
    // A row check still under way concerns the document being left, so its answer is no longer
    // wanted.
    AppTasks::shared().drop(&follows);
    reload();
}

// Static, so it can touch no member from the worker thread: all it finds travels back in the
// returned value.
DocumentPageModel::Loaded DocumentPageModel::load(ImportStore& store, std::int64_t id) {
    Loaded loaded;
    std::size_t bytes = 0;
    const auto total = Perf::begin("read.total", said("doc:" + std::to_string(id)));
    // Ends the measurement on every way out, including the early return and an exception. It holds
    // references, so the message carries the counts as they stand at the end.
    struct Ender {
        const Perf::State& state;
        const Loaded& loaded;
        const std::size_t& bytes;
        ~Ender() {
            Perf::end("read.total", state,
                      said(std::to_string(loaded.lines.pageCount()) + " lines " + std::to_string(bytes) + " bytes"));
        }
    } ender{total, loaded, bytes};
    loaded.detail = store.rows().documentDetail(id);
    // A missing row is a normal result, not an error; apply() turns the empty detail into
    // goneText.
    if (!loaded.detail) return loaded;
    loaded.lines = Perf::interval("read.elements", {}, [&] { return PdfReadLines::stored(store, id); });
    const auto file = RecentPDFs::fileData(store, loaded.detail->sha256);
    // This constructor copies the bytes, so the result doesn't depend on how long the file data is
    // kept.
    loaded.pdf = QByteArray(file->data(), qsizetype(file->size()));
    bytes = std::size_t(loaded.pdf.size());
    return loaded;
}

void DocumentPageModel::reload() {
    const std::int64_t id = id_;
    AppTasks::shared().library(
        &loads, [id](ImportStore& store) { return load(store, id); },
        [this, id](const Outcome<Loaded>& outcome) { apply(outcome, id); });
}

void DocumentPageModel::apply(const Outcome<Loaded>& outcome, std::int64_t forID) {
    // If 7 is asked for and then 8, a late answer for 7 finds asked at 8 and is dropped, leaving
    // the page as it is.
    if (asked != forID) return;
    if (outcome.ok()) {
        const Loaded& loaded = outcome.value();
        detail_ = loaded.detail;
        pdf_ = loaded.pdf;
        lines_ = loaded.lines;
        problem_ = detail_ ? std::nullopt : std::optional<QString>(goneText);
    } else {
        detail_.reset();
        pdf_.clear();
        problem_ = userMessage(outcome.error());
    }
    emit changed();
    // Taking the text out here makes the search happen once per setDocument(); later reloads of
    // the same document don't repeat it. It is given up as well when the load brought no PDF.
    if (const auto text = std::exchange(citedText, std::nullopt); text && !pdf_.isEmpty())
        QTimer::singleShot(citationPause, this, [this, text, forID] { searchCitation(*text, forID); });
}

// The quote is looked for once the PDF's pages are counted: on a busy computer the page service
// may not have answered by the pause, and a search of no pages finds nothing.
void DocumentPageModel::searchCitation(const QString& text, std::int64_t forID) {
    // Ends an earlier wait, so at most one is connected. This also holds when the call comes from
    // that wait itself.
    disconnect(citationWait);
    if (id_ != forID || controller.failed()) return;
    if (controller.pages() < 1) {
        citationWait = connect(&controller, &PdfController::changed, this, [this, text, forID] {
            // The signal may come while there are still no pages, and then the wait goes on. A
            // failure or a change of document calls back too, only so that the first line above
            // disconnects the wait.
            if (controller.pages() > 0 || controller.failed() || id_ != forID) searchCitation(text, forID);
        });
        return;
    }
    controller.setQuery(text);
    controller.search();
}

void DocumentPageModel::followStore() {
    // While a new document loads, detail_ still belongs to the old one. The load under way will
    // bring the row, so there is nothing to compare yet.
    if (!detail_ || detail_->row.id != id_) return;
    const std::int64_t id = id_;
    AppTasks::shared().library(
        &follows, [id](ImportStore& store) { return store.rows().documentDetail(id); },
        [this, id](const Outcome<std::optional<DocumentDetail>>& outcome) {
            // A failed check leaves the page as it was, without a message, since nobody asked for
            // it.
            if (!outcome.ok() || !detail_ || id != id_) return;
            // A status moved on brings the pages, the text and the card it read: the whole page again.
            if (!outcome.value() || outcome.value()->row.status != detail_->row.status) return reload();
            // With the status unchanged, only a different duplicateOf matters here; a new title
            // alone ends at this line. Replacing just the detail spares reading the PDF again.
            if (outcome.value()->row.duplicateOf == detail_->row.duplicateOf) return;
            detail_ = outcome.value();
            emit changed();
        });
}

QString DocumentPageModel::title() const {
    if (detail_) return text(detail_->row.title.value_or(detail_->row.name));
    // Used before the first load and after a failed one, when there is no detail to take a title
    // from.
    return owner.listTitle.value_or(QStringLiteral("Document"));
}

QString DocumentPageModel::subtitle() const {
    if (!detail_ || !detail_->row.fileName) return {};
    return text(*detail_->row.fileName) + QStringLiteral(" \u00B7 originally ") + text(detail_->row.name);
}

bool DocumentPageModel::canReadAgain() const {
    if (!detail_) return false;
    // A failed reading can be repeated only where the error code says it could help. Apart from
    // that, only a saved document qualifies, so one being read never does.
    if (detail_->row.status == ImportStatus::failed) return PlainError::readingAgainCanHelp(detail_->errorCode);
    return detail_->row.status == ImportStatus::saved;
}

bool DocumentPageModel::isBeingRead() const { return detail_ && detail_->row.status == ImportStatus::reading; }

std::optional<std::int64_t> DocumentPageModel::neighbor(int d) const {
    if (owner.neighborOf) return owner.neighborOf(id_, d);
    const auto& list = owner.neighbors;
    const auto at = std::find(list.begin(), list.end(), id_);
    if (at == list.end()) return std::nullopt;
    // The position is signed, so a step before the start goes negative and is caught. In a list of
    // 4, 9 and 12 with 9 shown, d = 1 gives index 2 and so 12, while d = 2 gives 3 and no
    // neighbour.
    const auto j = (at - list.begin()) + d;
    if (j < 0 || j >= std::ptrdiff_t(list.size())) return std::nullopt;
    return list[std::size_t(j)];
}

std::optional<DragFile> DocumentPageModel::dragFile(std::function<void(std::exception_ptr)> ended) {
    if (!detail_ || pdf_.isEmpty()) return std::nullopt;
    const std::int64_t id = detail_->row.id;
    const QString name = text(detail_->row.fileName.value_or(detail_->row.name));
    // pdf_ is shared with the drag, not tied to it: a later load gives the model other bytes and
    // leaves the offered ones alone. The callbacks capture id and ended but not this, so they can
    // run after the model is gone.
    return DragFile{name, pdf_,
                    [id, ended](const QString& path, const QByteArray& bytes) {
                        // Writes the same bytes over the copy once more, through the recorded export.
                        // The drop may come after the page has gone, so the answer has an owner of its own.
                        static QObject exports;
                        AppTasks::shared().library(
                            &exports,
                            [id, bytes, path = path.toStdString()](ImportStore& store) {
                                ArchiveExport::writeOriginalCopy(store, id, bytes.toStdString(), path);
                            },
                            [ended](const Outcome<Done>& outcome) {
                                // Called on success and failure alike; the receiver tells them
                                // apart by whether the error is null.
                                if (ended) ended(outcome.error());
                            });
                    },
                    ended};
}

void DocumentPageModel::report(bool deleted) {
    if (owner.changed) owner.changed(deleted);
}

void DocumentPageModel::stepDocument(int d) {
    const auto next = neighbor(d);
    // Does nothing at either end of the list or when the owner can't open documents. The model
    // doesn't switch itself: the owner's open() decides how the next document is shown.
    if (!next || !owner.open) return;
    NavSwitch::begin("doc:" + std::to_string(*next), "step");
    owner.open(*next);
}

} // namespace qor

#include "moc_DocumentPageModel.cpp"
