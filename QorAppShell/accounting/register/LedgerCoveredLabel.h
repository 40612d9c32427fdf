#pragma once

// The category cell of a statement line that an imported bank file covers: which of the two cases
// holds and, when the bank file lacks the line, "Post Anyway".

#include <bank/StatementCoverage.h>

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace qor {

class LedgerCoveredLabel : public QWidget {
    Q_OBJECT
public:
    LedgerCoveredLabel(CoveredLine line, std::function<void()> release = {}, QWidget* parent = nullptr);
    QLabel* label() const { return text; }
    // None unless the bank file lacks the line and a release was given.
    QPushButton* postAnyway() const { return button; }

private:
    QLabel* text;
    QPushButton* button = nullptr;
};

} // namespace qor
