/*
 * Carries out what a person asks of the shown document and brings the result back to the page. The
 * destructive requests open a confirmation box first, and an export opens a save panel. The store
 * work then runs as an AppTasks library task, and its outcome comes back to a callback that
 * reports and reloads through the model or opens one notice. The panel, confirmation and cancel
 * members double as the busy state, so each is set when its step begins and cleared when it ends,
 * and changed() tells listeners to ask again.
 */
#include "documentpage/DocumentPageActions.h"

#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "library/DeleteConfirmation.h"
#include "library/DocumentMenu.h"
#include "documentpage/DocumentPageModel.h"
#include "library/ImportQueueModel.h"
#include "appcore/UserMessage.h"

#include <documents/ArchiveExport.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/DocumentEditStore.h>
#include <store/documents/DuplicateStore.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

namespace qor {
namespace {

// The AppSettings key under which dragEnded() remembers that the notice about unencrypted copies
// has been given.
const QString dragOutNoticeShown = QStringLiteral("dragOutNoticeShown");

// A write the person cancelled before it started: nothing was written.
struct NotStarted {};

// Prefers the title and falls back to the row's name, so a document without a title still has
// something to be called in the delete box.
QString nameOf(const DocumentDetail& detail) {
    return QString::fromStdString(detail.row.title.value_or(detail.row.name));
}

} // namespace

const QString DocumentPageActions::readAgainMessage =
    QStringLiteral("What was read is replaced by a new reading with the current AI models, which can take several "
                   "minutes. A corrected date or figure stays.");
const QString DocumentPageActions::copyNoticeMessage =
    QStringLiteral("The copy isn't encrypted. Anyone who can open the folder can read it.");

// The key function may be empty, which is its default, so write() tests it before calling it.
DocumentPageActions::DocumentPageActions(DocumentPageModel* m, QWidget* p, CustodyKey key)
    : QObject(p), model(m), page(p), custodyKey(std::move(key)) {}

bool DocumentPageActions::choosing() const { return panel != nullptr; }

bool DocumentPageActions::confirming() const { return confirmation != nullptr; }

QFileDialog* DocumentPageActions::exportPanel() const { return panel; }

QMessageBox* DocumentPageActions::confirmationBox() const { return confirmation; }

// Takes in boxes built here as well as those DeleteConfirmation returns. While one is held, the
// confirm methods return early, so a second request can't stack another box on the first.
void DocumentPageActions::track(QMessageBox* box) {
    confirmation = box;
    // Cleared before anyone asks: while the box is being destroyed it is no message box any more.
    connect(box, &QObject::destroyed, this, [this] {
        confirmation.clear();
        emit changed();
    });
    emit changed();
}

void DocumentPageActions::confirmReadAgain() {
    if (!model->canReadAgain() || confirmation) return;
    const QString title = QStringLiteral("Read This Document Again?");
    auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::Cancel, page->window());
    box->setObjectName(QStringLiteral("document.readAgainConfirmation"));
    box->setInformativeText(readAgainMessage);
    // Closing the box must destroy it: the destroyed handler in track() is what clears
    // confirmation, and a box that merely hid would block later confirmations.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    auto* again = box->addButton(QStringLiteral("Read Again"), QMessageBox::AcceptRole);
    again->setObjectName(QStringLiteral("document.confirmReadAgain"));
    // Cancel and Escape end here too, so the clicked button decides, not the fact that the box
    // finished.
    connect(box, &QMessageBox::finished, this, [this, box, again] {
        if (box->clickedButton() == again) readAgain();
    });
    box->open();
    track(box);
}

void DocumentPageActions::confirmDelete() {
    if (!model->detail() || model->isBeingRead() || confirmation) return;
    track(DeleteConfirmation::document(nameOf(*model->detail()), page, [this] { deleteDocument(); }));
}

void DocumentPageActions::confirmDeleteCopy() {
    if (!model->detail() || confirmation) return;
    const auto& original = model->detail()->duplicateName;
    // A missing name of the original is passed on as nullopt, leaving the wording for that case to
    // DeleteConfirmation.
    track(DeleteConfirmation::copy(original ? std::optional(QString::fromStdString(*original)) : std::nullopt, page,
                                   [this] { deleteDocument(); }));
}

void DocumentPageActions::readAgain() {
    change([](ImportStore& store, std::int64_t id) { store.edits().readAgain(id); }, true);
}

// Doesn't go through change(), because a reload after the deletion would find no row and put up
// the model's goneText. The owner is told true instead and decides what to show next.
void DocumentPageActions::deleteDocument() {
    AppTasks::shared().library(
        &work, [id = model->id()](ImportStore& store) { store.duplicates().deleteDocument(id); },
        [this](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return notify(QStringLiteral("Couldn't Delete"), outcome.error());
            model->report(true);
        });
}

void DocumentPageActions::keepBoth() {
    change([](ImportStore& store, std::int64_t id) { store.duplicates().keepDuplicate(id); }, false);
}

// A change the page then shows by loading its document again; reading starts when it was asked.
void DocumentPageActions::change(std::function<void(ImportStore&, std::int64_t)> step, bool startsReading) {
    // The id is read here on the GUI thread, not inside the task, so the change hits the document
    // that was asked about even if the page has moved to another one by the time the task runs.
    AppTasks::shared().library(
        &work, [id = model->id(), step = std::move(step)](ImportStore& store) { step(store, id); },
        [this, startsReading](const Outcome<Done>& outcome) {
            if (!outcome.ok()) return notify(QStringLiteral("That Didn't Work"), outcome.error());
            // The queue is started only after the store step succeeded, so it finds the document
            // already marked for reading. There may be no current queue, and then this step is
            // passed over.
            if (auto* queue = ImportQueueModel::current(); queue && startsReading) queue->startReading();
            model->report(false);
            model->reload();
        });
}

QString DocumentPageActions::exportExplanation(ExportKind kind) {
    QString text = QStringLiteral("The copy is not encrypted. Anyone who can open the folder can read it.");
    // The plain copy's text is complete at this point. The other two kinds go on with a sentence
    // that stays open until the last line adds its full stop, with the archive's clause about
    // history in between.
    if (kind == ExportKind::copy) return text;
    text += QStringLiteral(" It also carries the title, issuer, summary, tags and key numbers the AI read from it");
    if (kind == ExportKind::archive)
        text += QStringLiteral(", and its history: where it came from, such as the email it arrived in, the dates of "
                               "what was done to it, and numbers that tie copies from this library together");
    return text + QLatin1Char('.');
}

void DocumentPageActions::exportAs(ExportKind kind) {
    const auto& detail = model->detail();
    // Without loaded bytes and detail there is nothing to write or to name the file after. A
    // second panel, or a panel during a running export, is refused because panel and cancel hold
    // one export at a time.
    if (model->pdf().isEmpty() || !detail || choosing() || exporting()) return;
    const QString title = kind == ExportKind::archive      ? QStringLiteral("Export Archive Copy")
                          : kind == ExportKind::searchable ? QStringLiteral("Export Searchable Copy")
                                                           : QStringLiteral("Export a Copy");
    panel = makeExportPanel(page, title, exportExplanation(kind));
    panel->setObjectName(QStringLiteral("document.exportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    panel->selectFile(QString::fromStdString(detail->row.fileName.value_or(detail->row.name)));
    // The dialog is captured on its own because panel is cleared inside the handler. The path is
    // read first, and value(0) gives an empty string when nothing was selected, which then counts
    // as no choice.
    connect(panel, &QDialog::finished, this, [this, kind, dialog = panel.data()](int result) {
        const QString path = dialog->selectedFiles().value(0);
        // Cleared before write() and before changed(), so listeners see choosing() turn false as
        // exporting() turns true.
        panel = nullptr;
        if (result == QDialog::Accepted && !path.isEmpty()) write(kind, path);
        emit changed();
    });
    panel->open();
    emit changed();
}

void DocumentPageActions::write(ExportKind kind, const QString& path) {
    saved.reset();
    // Each export gets a flag of its own, shared by this object, the task and the callback. Its
    // mere presence is what exporting() reports, while its value says whether the export was
    // cancelled.
    cancel = std::make_shared<std::atomic<bool>>(false);
    // Everything the task needs is copied out of the model here, since the task runs off the GUI
    // thread and the model may show another document by then.
    const std::int64_t id = model->id();
    const std::string sha256 = model->detail()->sha256;
    const std::string bytes = model->pdf().toStdString();
    std::shared_ptr<const SymmetricKey> key = custodyKey ? custodyKey() : nullptr;
    AppTasks::shared().library(
        &work,
        [kind, id, sha256, bytes, key, cancelled = cancel,
         to = std::filesystem::path(path.toStdString())](ImportStore& store) {
            // The flag is looked at once, before the first byte is written. A cancel that comes
            // later lets the write finish, and the callback removes the file.
            if (*cancelled) throw NotStarted{};
            if (kind == ExportKind::archive) ArchiveExport::writeArchiveCopy(store, id, to, key.get());
            if (kind == ExportKind::searchable) ArchiveExport::writeSearchableCopy(store, id, sha256, to);
            if (kind == ExportKind::copy) ArchiveExport::writeOriginalCopy(store, id, bytes, to);
        },
        [this, path, cancelled = cancel](const Outcome<Done>& outcome) {
            cancel.reset();
            // The flag is tested before the outcome, so NotStarted is never told as an error.
            // Cancelled and ok means a file was written and has to go; cancelled and not ok
            // removes nothing.
            if (*cancelled) {
                if (outcome.ok()) QFile::remove(path);
                announce(page, QStringLiteral("Export cancelled"));
            } else if (outcome.ok()) {
                saved = path;
                model->reload();
                announce(page, QStringLiteral("Saved ") + QFileInfo(path).fileName());
            } else {
                notify(QStringLiteral("Couldn't Export"), outcome.error());
            }
            emit changed();
        });
    emit changed();
}

void DocumentPageActions::edit(QPointer<DocumentPageActions> actions, const QString& title, Change change,
                               std::function<void()> succeeded) {
    // A ticket of its own: one change's answer never drops another's.
    auto* ticket = new QObject(qApp);
    AppTasks::shared().library(
        ticket, [change = std::move(change)](ImportStore& store) { change(store); },
        [ticket, actions, title, succeeded = std::move(succeeded)](const Outcome<Done>& outcome) {
            // Deleted later rather than at once, because this callback is running on the ticket's
            // behalf.
            ticket->deleteLater();
            if (!outcome.ok()) {
                if (actions) return actions->notify(title, outcome.error());
                // With the page gone there is no notify() to use, so the failure gets a box of its
                // own over whichever window is active.
                auto* box =
                    new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
                box->setInformativeText(userMessage(outcome.error()));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
            if (succeeded) succeeded();
            // Tested only after succeeded() has run, since that step is owed even without a page
            // and could itself close the page.
            if (!actions) return;
            actions->model->report(false);
            actions->model->reload();
        });
}

void DocumentPageActions::cancelExport() {
    // Only raises the flag. exporting() stays true until the task's callback resets cancel, so a
    // new export can't start while the old write is still going on.
    if (cancel) *cancel = true;
}

void DocumentPageActions::dismissSavedCopy() {
    saved.reset();
    emit changed();
}

// A null error means the export was recorded. The notice about unencrypted copies then follows
// only the first such drag; later ones just reload the page.
void DocumentPageActions::dragEnded(std::exception_ptr error) {
    if (error) return notify(QStringLiteral("Couldn't Export"), error);
    model->reload();
    if (AppSettings::shared().boolValue(dragOutNoticeShown)) return;
    AppSettings::shared().setValue(dragOutNoticeShown, true);
    notify({QStringLiteral("Copy Exported"), copyNoticeMessage});
}

void DocumentPageActions::notify(const QString& title, const std::exception_ptr& error) {
    notify({title, userMessage(error)});
}

void DocumentPageActions::notify(Notice notice) {
    // Kept after the box is closed, so lastNotice() still answers.
    last = notice;
    // Closing also deletes the earlier box, so at most one notice is open and the newest wins.
    if (shown) shown->close();
    auto* box = new QMessageBox(QMessageBox::Warning, notice.title, notice.title, QMessageBox::Ok, page->window());
    box->setObjectName(QStringLiteral("document.notice"));
    box->setInformativeText(notice.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    shown = box;
}

} // namespace qor

#include "moc_DocumentPageActions.cpp"
