#pragma once

// The read fields of a pair in two columns, New and Existing, the differing ones marked; the
// cards load on the library lane, so the rows first show what the library rows hold.

#include "duplicates/DuplicateFacts.h"

#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace qor {

class ImportStore;

class DuplicateFactsTable : public QWidget {
    Q_OBJECT
public:
    DuplicateFactsTable(std::shared_ptr<ImportStore> store, QWidget* parent = nullptr);
    void setPair(const LibraryRow& newRow, const LibraryRow& existing);
    const std::vector<DuplicateFact>& facts() const { return facts_; }
    QString heading() const;

private:
    void show();

    std::shared_ptr<ImportStore> store;
    std::optional<LibraryRow> newRow, existing;
    std::optional<DocumentCard> newCard, existingCard;
    std::vector<DuplicateFact> facts_;
    QLabel* title;
    QVBoxLayout* rows;
};

} // namespace qor
