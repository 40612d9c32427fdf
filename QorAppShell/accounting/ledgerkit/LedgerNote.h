#pragma once

#include <QFrame>

namespace qor {

// An explanatory remark beside a ledger table: an info symbol and the text, on a pale accent wash.
class LedgerNote : public QFrame {
    Q_OBJECT
public:
    explicit LedgerNote(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qor
