#pragma once

// The cash-flow card's weekly bars as a module of their own. The chart library they are drawn with
// comes with the module, which the card loads the first time it draws bars, so a start that shows
// no forecast never maps it. The module takes plain Qt values and nothing of the program's.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace qor {

struct CashFlowChartInputs {
    struct Kind {
        QString type;
        QColor colour;
        QList<double> amounts; // one a week, zero where the week has none of it
    };
    QStringList weeks; // the axis' names, one a week
    QList<Kind> kinds;
    double top = 0; // the highest week's sum
    QColor foreground, mutedForeground, border;
    QFont captionFont;
};

// The module's one entry, looked up by this name: the chart view, made a child of parent.
inline constexpr char cashFlowChartEntry[] = "qorCashFlowChart";
using CashFlowChartEntry = QWidget* (*)(const CashFlowChartInputs&, QWidget* parent);

} // namespace qor
