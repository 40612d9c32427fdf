#pragma once

// How a budget line is going: the share of its budget used, or for a category without a budget
// its spending over six months as a sparkline with the monthly average; nothing when it spent none.

#include "accounting/budgets/LedgerBudgetLine.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace qor {

class LedgerBudgetBar : public QWidget {
    Q_OBJECT
public:
    enum class Shape { bar, sparkline, empty };

    explicit LedgerBudgetBar(LedgerBudgetLine line, QWidget* parent = nullptr);
    static Shape shape(const LedgerBudgetLine& line);
    // "90 percent of budget", ", over budget" added when over; the percentage rounded half away from zero.
    static QString barLabel(const LedgerBudgetLine& line);
    // "avg " and the monthly average's money text and "/mo".
    static QString averageCaption(const LedgerBudgetLine& line);
    // "Averages " and the average and " a month": the sparkline's help and spoken text.
    static QString averageHelp(const LedgerBudgetLine& line);
    // The view drawn into a rectangle of a row, so a table draws it without a widget per row.
    static void paint(QPainter& painter, const QRect& rect, const LedgerBudgetLine& line);
    static int height(const LedgerBudgetLine& line);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LedgerBudgetLine shown;
};

} // namespace qor
