#pragma once

// The sheet over the transactions register for one transaction: the transaction itself with its
// category and class, the documents that belong to it (its own, the attached ones and the proposed
// match unless rejected) and a preview of the chosen one. Attaching, detaching and its undo are
// rows of transaction_links, written on the task layer; each accepted change reloads the list and
// tells the other pages.

#include "accounting/register/LedgerBrowseDocuments.h"

#include <store/documents/DocumentDetail.h>
#include <ledger/LedgerTransaction.h>

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qor {

class LoadedView;
class TransactionPreview;

class LedgerTransactionSheet : public QDialog {
    Q_OBJECT
public:
    using Open = std::function<void(std::int64_t)>;
    // The category view, when given, sits in the header; the register makes it for this row.
    LedgerTransactionSheet(LedgerTransaction txn, QWidget* category, Open open, QWidget* parent = nullptr);
    // Shown window-modal over the parent's window; it deletes itself when closed.
    static LedgerTransactionSheet* present(LedgerTransaction txn, QWidget* category, Open open, QWidget* parent);

    // The register's freshest copy of the row: the header follows, the sheet's own state stays.
    void setTransaction(LedgerTransaction txn);
    const LedgerTransaction& transaction() const { return txn; }

    void reload();
    void choose(std::optional<std::int64_t> id);
    // Writes the link (none deletes it); on success updates the sheet and then runs after.
    void setLink(std::int64_t id, std::optional<TransactionLink> link, std::function<void()> after = {});
    void detach(std::int64_t id);
    void undoDetach();
    void browse();

    // What the sheet holds, for its panes and tests.
    const std::optional<std::vector<DocumentDetail>>& documents() const { return loaded; }
    std::optional<std::int64_t> chosen() const { return chosenID; }
    const std::map<std::int64_t, TransactionLink>& links() const { return linkMap; }
    // The detach notice's text; empty while none is shown.
    QString detachNotice() const;
    QString badge(std::int64_t id) const;
    TransactionPreview* preview() const { return previewPane; }
    LedgerBrowseDocuments* browser() const { return browsePopup; }
    bool isLoadingDocuments() const { return loadingDocuments; }

signals:
    void documentsShown();
    void previewShown();

private:
    struct Detached {
        std::int64_t id = 0;
        std::optional<TransactionLink> prior;
        QString name;
    };
    QWidget* makeHeader(QWidget* category);
    QWidget* makeDocumentsPane();
    void fillHeader();
    void fillDocuments();
    void fillNotice();
    void readPreview();
    void showPreview();
    std::vector<std::int64_t> candidates() const;
    const DocumentDetail* listed(std::int64_t id) const;

    LedgerTransaction txn;
    Open openDocument;
    std::map<std::int64_t, TransactionLink> linkMap;
    std::optional<std::vector<DocumentDetail>> loaded;
    bool loadingDocuments = false;
    std::optional<std::int64_t> chosenID;
    std::optional<std::int64_t> pdfID;
    std::optional<QByteArray> pdfData;
    std::optional<Detached> detached;

    QLabel* title = nullptr;
    QLabel* amount = nullptr;
    QLabel* detail = nullptr;
    QPushButton* browseButton = nullptr;
    QWidget* notice = nullptr;
    QLabel* noticeText = nullptr;
    LoadedView* list = nullptr;
    TransactionPreview* previewPane = nullptr;
    QPointer<LedgerBrowseDocuments> browsePopup;
    QObject documentLoads;
    QObject previewReads;
};

} // namespace qor
