#pragma once

// One pending pair of the duplicates page: its header (both summaries, the reason, Pending and the
// chevron) and, expanded, the compare strip, the facts and both first pages side by side.

#include "duplicates/DuplicatesModel.h"

#include <QFrame>

class QPushButton;
class QVBoxLayout;

namespace qor {

class DuplicateFactsTable;
class DuplicateHeaderButton;
class DuplicatePreview;
class ToneLabel;

class PendingDuplicateCard : public QFrame {
    Q_OBJECT
public:
    PendingDuplicateCard(DuplicatesModel* model, QWidget* parent = nullptr);
    // Shows the row as the model has it now.
    void show(const LibraryRow& row, bool expanded);

    DuplicateHeaderButton* header() const { return header_; }
    bool isExpanded() const { return area != nullptr; }
    DuplicatePreview* preview(bool isNew) const { return isNew ? newPreview : existingPreview; }
    DuplicateFactsTable* facts() const { return facts_; }
    QPushButton* compareButton() const { return compare; }
    QPushButton* keepButton() const { return keep; }
    QPushButton* keepThisOne(bool isNew) const { return isNew ? keepNewOne : keepExistingOne; }
    // The text of the header's two sides.
    QString headerText() const;
    void showHighlights();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* side(const LibraryRow& row, const LibraryRow* other, bool isNew);
    void menu(const QPoint& at);

    DuplicatesModel* model;
    std::optional<LibraryRow> row;
    DuplicateHeaderButton* header_;
    ToneLabel* newSummary;
    ToneLabel* existingSummary;
    QWidget* reason = nullptr;
    QWidget* chevron;
    QWidget* area = nullptr;
    DuplicatePreview* newPreview = nullptr;
    DuplicatePreview* existingPreview = nullptr;
    DuplicateFactsTable* facts_ = nullptr;
    QPushButton* compare = nullptr;
    QPushButton* keep = nullptr;
    QPushButton* keepNewOne = nullptr;
    QPushButton* keepExistingOne = nullptr;
    QVBoxLayout* column;
    std::optional<qint64> shownPair;
};

} // namespace qor
