#pragma once

// What the accounting charts share of their scales: round tick values and the dashed grid line.

#include <QPen>
#include <vector>

namespace qor {

// Round values from at or below lo up to the first one at or past hi, about count of them, in
// steps of 1, 2 or 5 times a power of ten; so the highest point stays inside the plot.
std::vector<double> niceTicks(double lo, double hi, int count);

// The grid line behind a chart: the border colour, dashed.
QPen dashedChartGrid();

} // namespace qor
