#pragma once

// The duplicates page: the count and the filter, a failed decision's problem, the kept banner with
// its undo, a card for each pending pair (expanded: the compare strip, the facts, both cropped first
// pages with their differences) and one for each decision made; the compare sheet and the delete
// confirmation over whichever is in front.

#include "duplicates/DuplicateCompareView.h"
#include "duplicates/DuplicatesModel.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <map>

class QComboBox;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qor {

class EntityErrorBox;
class PendingDuplicateCard;
class ToneLabel;

class DuplicatesPage : public QWidget {
    Q_OBJECT
public:
    DuplicatesPage(ImportQueueModel* queue, std::function<void(qint64)> open, QWidget* parent = nullptr);
    ~DuplicatesPage() override;

    DuplicatesModel* model() const { return model_; }
    QDialog* sheet() const { return sheet_; }
    DuplicateCompareView* compareView() const { return compare_; }
    QMessageBox* confirmation() const { return confirmation_; }
    PendingDuplicateCard* card(qint64 id) const;
    QString countText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshList();
    void showSheet();
    void showConfirmation();

    DuplicatesModel* model_;
    QStackedLayout* states;
    QWidget* loading;
    QWidget* failure = nullptr;
    QWidget* column;
    ToneLabel* count;
    QComboBox* filter;
    EntityErrorBox* problem;
    QWidget* keptBanner;
    ToneLabel* keptLine;
    QScrollArea* list;
    QVBoxLayout* items;
    QWidget* empty = nullptr;
    std::map<qint64, PendingDuplicateCard*> cards;
    std::vector<QWidget*> resolvedCards;
    QPointer<QDialog> sheet_;
    QPointer<DuplicateCompareView> compare_;
    QPointer<QMessageBox> confirmation_;
    bool confirmationInSheet = false;
};

} // namespace qor
