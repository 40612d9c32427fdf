/*
 * Computes round axis values and the grid pen for charts.
 */
#include "LedgerChartScale.h"

#include "Theme.h"

#include <cmath>

namespace qor {

// Needs a positive count. For 0 to 95 with count 5 the rough step 19 becomes 20, giving 0, 20, 40,
// 60, 80 and 100.
std::vector<double> niceTicks(double lo, double hi, int count) {
    if (hi - lo < 1e-9) hi = lo + 1;
    const double rough = (hi - lo) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    const double step = (residual < 1.5 ? 1 : residual < 3 ? 2 : residual < 7 ? 5 : 10) * magnitude;
    std::vector<double> ticks;
    for (double tick = std::floor(lo / step) * step;; tick += step) {
        // Repeated adding leaves rounding residue, which would otherwise show near zero or add a
        // tick past hi.
        ticks.push_back(std::abs(tick) < step * 1e-6 ? 0.0 : tick);
        if (tick >= hi - step * 1e-6) break;
    }
    return ticks;
}

QPen dashedChartGrid() {
    QPen pen(Theme::border(), 1);
    pen.setDashPattern({3, 3});
    return pen;
}

} // namespace qor
