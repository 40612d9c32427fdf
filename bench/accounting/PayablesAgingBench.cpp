// Unpaid bills by age at size:
//   bench_payables_aging [bills]  the report redrawn over that many bills (5,000 by default) when its
//                                 day changes: the rows worked out, the table built, laid out and
//                                 painted, against summing what is open on the same bills alone
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"

#include <helpers/InfoText.h>
#include <controls/PageBody.h>
#include <accounting/reports/PayablesAgingReport.h>

#include <base/HomeCurrency.h>

#include <QApplication>
#include <QPixmap>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

// Bills of a few hundred vendors over two years: some paid in part, some settled, some
// rescheduled, a few without a due day or with one that is no day.
std::vector<PayablesBill> makeBills(std::size_t count, std::size_t vendors) {
    const char* names[] = {"Stadtwerke München",
                           "Office Depot",
                           "Atelier Lumière",
                           "Deutsche Telekom",
                           "Hausverwaltung Schröder & Söhne GmbH",
                           "acme supplies",
                           "Łódź Print Sp. z o.o."};
    std::vector<PayablesBill> bills;
    bills.reserve(count);
    const QDate start(2024, 1, 1);
    for (std::size_t i = 0; i < count; ++i) {
        PayablesBill b;
        b.id = std::int64_t(i) + 1;
        b.vendor = std::string(names[i % 7]) + " " + std::to_string(i % vendors);
        b.totalCents = std::int64_t(i % 9973) * 37 + 1;
        const QDate dated = start.addDays(int(i % 730));
        b.date = InfoText::calendarDayString(dated);
        if (i % 13 != 0) b.dueDate = InfoText::calendarDayString(dated.addDays(30));
        if (i % 29 == 0) b.termsDue = InfoText::calendarDayString(dated.addDays(45));
        if (i % 31 == 0) b.rescheduledTo = i % 62 == 0 ? std::string("soon") : *b.dueDate;
        if (i % 5 == 0) b.recorded = EventPayment{"Check", InfoText::calendarDayString(dated.addDays(20)), 500};
        if (i % 3 == 0) {
            StatementMatch line;
            line.date = InfoText::calendarDayString(dated.addDays(40));
            line.cents = b.totalCents / 2;
            b.payments.push_back(line);
        }
        b.settled = i % 17 == 0;
        b.dismissed = i % 41 == 0;
        bills.push_back(std::move(b));
    }
    return bills;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
    const std::size_t vendors = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
    const auto bills = std::make_shared<const std::vector<PayablesBill>>(makeBills(count, vendors));
    // On its page, as the reports page holds it: a scrolling column in a window.
    PageBody page(1280, 24, true);
    auto* report = new PayablesAgingReport(QDate(2025, 12, 31));
    page.addSection(report);
    page.resize(1280, 900);
    report->setBills(bills);
    page.show();
    QApplication::processEvents();

    const int runs = 9;
    std::vector<double> redraws, sums, rowTimes;
    std::int64_t sink = 0;
    std::size_t shownVendors = 0;
    for (int run = 0; run < runs + 1; ++run) {
        const QDate day = QDate(2025, 12, 31).addDays(-run - 1);
        auto start = Clock::now();
        report->setAsOf(day);
        const QPixmap painted = page.grab(); // laid out and what is in the window painted
        const double redraw = millisecondsSince(start);
        sink += painted.width();
        shownVendors = report->rows().size();
        start = Clock::now();
        const std::string text = InfoText::calendarDayString(day);
        for (const PayablesBill& bill : *bills) sink += bill.balanceCents(text);
        const double sum = millisecondsSince(start);
        start = Clock::now();
        sink += std::int64_t(PayablesAgingReport::agingRows(*bills, text).size());
        const double rows = millisecondsSince(start);
        if (run == 0) continue; // the first run warms the caches for both
        redraws.push_back(redraw);
        sums.push_back(sum);
        rowTimes.push_back(rows);
    }
    if (sink == 42) std::cout << "";
    const double redraw = median(redraws), sum = median(sums);
    std::cout << "aging redraw over " << count << " bills, " << shownVendors << " vendors (median of " << runs
              << "): " << redraw << " ms; their open amounts summed alone " << sum << " ms; ratio " << redraw / sum
              << "; the rows alone " << median(rowTimes) << " ms\n";
    return 0;
}
