#pragma once

// One actionable row of the fetch lists (a due bill, a due site, a site of the Sites tab) as plain
// texts, and the list that shows such rows, each in a card with its pills, lines and buttons.

#include "controls/Pill.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace qor {

struct TriggersInboxRow {
    struct Status {
        QString text;
        PillStyle style = PillStyle::secondary;
        bool operator==(const Status&) const = default;
    };

    QString id; // names the row in its list
    QString source;
    std::optional<Status> status;
    QString title;
    QString detail; // hidden when empty
    QString caption;
    std::optional<QString> warning;
    QString runLabel;
    // Without it the row has no secondary button.
    std::optional<QString> dismissLabel;
    bool operator==(const TriggersInboxRow&) const = default;

    // What assistive technology reads for the information column.
    QString spoken() const;
};

class TriggersInboxCard;

// The rows as cards in a column: each card paints its information column, which assistive
// technology reads as one text, beside real buttons that Tab reaches and whose names carry the
// row's title. A button's press, or Return (run) and Delete (dismiss) inside a row, reports the
// row's position. Rows whose ids stay are changed in place, keeping the focus.
class TriggersInboxList : public QWidget {
    Q_OBJECT
public:
    explicit TriggersInboxList(const QString& name, QWidget* parent = nullptr);
    void setRows(std::vector<TriggersInboxRow> rows);
    const std::vector<TriggersInboxRow>& rows() const { return rows_; }

signals:
    void runRequested(int position);
    void dismissRequested(int position);

private:
    std::vector<TriggersInboxRow> rows_;
    std::vector<TriggersInboxCard*> cards_;
    QVBoxLayout* column_;
};

} // namespace qor
