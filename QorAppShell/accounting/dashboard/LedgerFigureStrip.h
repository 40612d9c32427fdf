#pragma once

#include "accounting/dashboard/LedgerFigures.h"
#include "theme/Theme.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace qor {

// The four headline numbers of a period between two rules: Revenue, Expenses, Net income and
// Margin. Net income is green from one whole unit of profit, red from one of loss, so the colour
// always agrees with the whole units shown.
class LedgerFigureStrip : public QWidget {
    Q_OBJECT
public:
    explicit LedgerFigureStrip(const LedgerFigures& figures, QWidget* parent = nullptr);
    void setFigures(const LedgerFigures& figures);

    // The colour of a net income in minor units of the home currency.
    static Theme::Color netIncomeTone(std::int64_t cents);
    // The shown value of a block, and its spoken form.
    QString valueText(int block) const;
    QString spokenText(int block) const;
    QColor valueColor(int block) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Value;
    struct Block {
        QWidget* box;
        Value* value;
    };
    std::vector<Block> blocks;
};

} // namespace qor
