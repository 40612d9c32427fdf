#pragma once

#include "appcore/AppTasks.h"
#include "documentpage/DocumentFileDrag.h"
#include "documentpage/PdfController.h"
#include "documentpage/PdfReadLines.h"

#include <store/documents/DocumentDetail.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qor {

class ImportStore;

// The state of one document's page: its detail, PDF bytes and read lines, loaded on the task
// layer and applied only while the page still shows the document asked for. It follows the
// commits to the document's row: a status that moved on loads the page again. GUI thread only.
class DocumentPageModel : public QObject {
    Q_OBJECT
public:
    static const QString goneText;

    // What one load yields.
    struct Loaded {
        std::optional<DocumentDetail> detail;
        QByteArray pdf;
        PdfReadLines lines;
    };

    // What an answer's citation hands the page that opens its document: the page to start on (from 0)
    // and a text to find there, such as the first quote the answer rests on.
    struct Citation {
        std::int64_t documentID = 0;
        int page = 0;
        std::optional<QString> text;
    };
    // One process-wide entry; the page empties it when it enters a document.
    static std::optional<Citation>& pendingCitation();
    // The page the entry holds for id, else 0; empties the entry in every case.
    static int takePendingPage(std::int64_t id);
    static constexpr std::chrono::milliseconds citationPause{300};

    // The owner's part: the documents of its list, in order, and how to open another one.
    struct Owner {
        std::vector<std::int64_t> neighbors;
        std::optional<QString> listTitle;
        std::function<void(std::int64_t)> open;
        // Told of every change the page makes or sees; true when it deleted its document.
        std::function<void(bool deleted)> changed;
        // Asked in place of `neighbors` when set, for an owner whose list changes under the page:
        // the document `step` places from `id`, or none.
        std::function<std::optional<std::int64_t>(std::int64_t id, int step)> neighborOf;
    };

    explicit DocumentPageModel(Owner owner, QObject* parent = nullptr);

    // Shows another document; the one shown stays until the new one has loaded. A pending citation
    // for it sets the start page and, once loaded, searches its text.
    void setDocument(std::int64_t id);
    std::int64_t id() const { return id_; }
    void reload();

    // Runs on the library's worker.
    static Loaded load(ImportStore& store, std::int64_t id);

    const std::optional<DocumentDetail>& detail() const { return detail_; }
    const QByteArray& pdf() const { return pdf_; }
    const PdfReadLines& lines() const { return lines_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool loading() const { return !detail_ && !problem_; }
    int startPage() const { return startPage_; }
    PdfController& pdfController() { return controller; }

    QString title() const;
    QString subtitle() const;
    bool canReadAgain() const;
    bool isBeingRead() const;
    bool isEditingText() const { return controller.focus().has_value(); }
    // The document d places away in the owner's list, if any.
    std::optional<std::int64_t> neighbor(int d) const;
    void stepDocument(int d);
    // How the owner opens another document; none when it can't.
    const std::function<void(std::int64_t)>& opener() const { return owner.open; }
    // The stored file as a drag offers it; a copy that a drop target takes is recorded as exported.
    // ended hears how the recording went, or why no copy could be made.
    std::optional<DragFile> dragFile(std::function<void(std::exception_ptr)> ended = {});
    // Tells the owner of a change the page made; deleted when it deleted its document.
    void report(bool deleted);

signals:
    void changed();

private:
    void apply(const Outcome<Loaded>& outcome, std::int64_t forID);
    void searchCitation(const QString& text, std::int64_t forID);
    void followStore();

    Owner owner;
    std::int64_t id_ = 0;
    std::optional<std::int64_t> asked;
    std::optional<DocumentDetail> detail_;
    QByteArray pdf_;
    PdfReadLines lines_;
    std::optional<QString> problem_;
    int startPage_ = 0;
    std::optional<QString> citedText;
    QMetaObject::Connection citationWait;
    PdfController controller;
    // Each kind of question has its own owner of tickets, so that one does not drop another.
    QObject loads;
    QObject follows;
};

} // namespace qor
