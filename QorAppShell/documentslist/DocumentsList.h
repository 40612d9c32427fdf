#pragma once

// The list area of the documents page, decided by the model's state: the failure panel with its
// retry, the documents table while there are rows, skeleton rows while loading (or while the
// counts know documents whose rows have not come yet), "Searching by meaning…", or the empty state.

#include <QStackedWidget>

class QLabel;

namespace qor {

class DocumentTable;
class DocumentsEmptyState;
class ImportQueueModel;
class QueryError;

class DocumentsList : public QStackedWidget {
    Q_OBJECT
public:
    enum class Shown { failure, table, skeleton, searching, empty };

    DocumentsList(ImportQueueModel* model, DocumentTable* table, DocumentsEmptyState* empty, bool compact,
                  QWidget* parent = nullptr);
    Shown shown() const { return now; }
    // A filter other than the search is on.
    static bool filtersActive(const ImportQueueModel& model);

private:
    void follow();
    void showOnly(Shown what);

    ImportQueueModel* model;
    DocumentTable* table;
    DocumentsEmptyState* empty;
    QueryError* failure;
    QWidget* skeleton;
    QWidget* searching;
    Shown now = Shown::skeleton;
};

} // namespace qor
