#pragma once

// What the document page does when the person acts on its document: reading it again, deleting it
// or the copy it may be, keeping a possible copy, writing an export to a chosen file, and the
// notice a drag of its file out ends with. Store work runs on the task layer; every failure ends
// in one notice. GUI thread only.

#include <vault/SymmetricKey.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace qor {

class DocumentPageModel;
class ImportStore;

class DocumentPageActions : public QObject {
    Q_OBJECT
public:
    enum class ExportKind { archive, searchable, copy };
    struct Notice {
        QString title;
        QString message;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    static const QString readAgainMessage;
    static const QString copyNoticeMessage;

    using Change = std::function<void(ImportStore&)>;
    // The library's custody key, for archive copies that name the e-mail their file came in.
    using CustodyKey = std::function<std::shared_ptr<const SymmetricKey>()>;

    DocumentPageActions(DocumentPageModel* model, QWidget* page, CustodyKey custodyKey = {});

    // Runs one change of the document off the GUI thread. A failure is told under the title; a
    // success runs `succeeded`, then the page reads its document again. The change goes on to its
    // end when the page is gone (an undo from the window's menu), and a failure is still told.
    static void edit(QPointer<DocumentPageActions> actions, const QString& title, Change change,
                     std::function<void()> succeeded);

    void confirmReadAgain();
    void confirmDelete();
    void confirmDeleteCopy();
    void readAgain();
    void deleteDocument();
    void keepBoth();
    // Asks where to save, then writes off the GUI thread; ignored while another export runs.
    void exportAs(ExportKind kind);
    // The write goes on to its end; its file is then removed.
    void cancelExport();
    void dragEnded(std::exception_ptr error);

    // The explanation under the destination panel.
    static QString exportExplanation(ExportKind kind);

    bool choosing() const;
    bool exporting() const { return cancel != nullptr; }
    bool confirming() const;
    bool busy() const { return choosing() || exporting() || confirming(); }
    const std::optional<QString>& savedCopy() const { return saved; }
    void dismissSavedCopy();
    QFileDialog* exportPanel() const;
    QMessageBox* confirmationBox() const;
    const std::optional<Notice>& lastNotice() const { return last; }

signals:
    void changed();

private:
    void change(std::function<void(ImportStore&, std::int64_t)> step, bool startsReading);
    void notify(const QString& title, const std::exception_ptr& error);
    void notify(Notice notice);
    void write(ExportKind kind, const QString& path);
    void track(QMessageBox* box);

    DocumentPageModel* model;
    QWidget* page;
    QPointer<QFileDialog> panel;
    QPointer<QMessageBox> confirmation;
    QPointer<QMessageBox> shown;
    std::optional<Notice> last;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::optional<QString> saved;
    QObject work;
    CustodyKey custodyKey;
};

} // namespace qor
