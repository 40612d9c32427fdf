#pragma once

#include <QWidget>

namespace qor {

// What a report over the books shows when the books hold nothing for it: the report is made from
// posted entries, not from documents. Inside the accounting area it offers the way to
// Transactions, where categorised transactions are posted.
class LedgerBooksEmpty : public QWidget {
    Q_OBJECT
public:
    explicit LedgerBooksEmpty(QString title, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    // The button follows whether the widgets that hold this one are inside the area.
    void refresh();
    QString title;
    QWidget* shown = nullptr;
    bool offersTransactions = false;
};

} // namespace qor
