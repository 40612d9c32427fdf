#pragma once

// The lines of an open reconciliation, each with its tick box. The keyboard cursor moves with the
// arrows; Return and Space tick the cursor line; a click moves the cursor, and only a click on the
// box ticks.

#include "accounting/ledgerkit/LedgerTable.h"

#include <books/Reconciliation.h>

#include <QString>
#include <vector>

namespace qor {

class CheckOffTable : public LedgerTable {
    Q_OBJECT
public:
    static constexpr int clearedRole = Qt::UserRole + 2;
    explicit CheckOffTable(QWidget* parent = nullptr);

    static const std::vector<LedgerColumn>& checkOffColumns();
    // Puts the lines in; rows whose line is unchanged keep their place, so the cursor stays.
    void setLines(const std::vector<ReconcileLine>& lines);
    const std::vector<ReconcileLine>& lines() const { return shown; }
    // The line under the cursor, when the cursor names a shown line.
    const ReconcileLine* cursorLine() const;
    // Where the line's tick box is drawn, in viewport coordinates.
    QRect boxRect(int row) const;

signals:
    void tickRequested(const qor::ReconcileLine& line);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Lines;
    Lines* rows;
    std::vector<ReconcileLine> shown;
};

} // namespace qor
