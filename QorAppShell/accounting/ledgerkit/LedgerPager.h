#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace qor {

// The strip under a long ledger table: which rows are shown, and Previous and Next. The page owns
// the zero-based page number and slices its rows; each new page number brings the page body back
// to its top and is announced.
class LedgerPager : public QWidget {
    Q_OBJECT
public:
    LedgerPager(int size, int total, QWidget* parent = nullptr);
    int page() const { return current; }
    // Takes the number as given; keeping it in range is the page's business.
    void setPage(int page);
    void setTotal(int total);
    QString rangeText() const;
    QPushButton* previousButton() const { return previous; }
    QPushButton* nextButton() const { return next; }

    // "Showing 51–100 of 120" and the plain form that is spoken.
    static QString rangeText(int page, int size, int total);
    static QString spokenRange(int page, int size, int total);

signals:
    void pageChanged(int page);

private:
    void refresh();
    int current = 0;
    int size;
    int total;
    QLabel* range;
    QPushButton* previous;
    QPushButton* next;
};

} // namespace qor
