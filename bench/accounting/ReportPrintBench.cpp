// A two-page trial balance printed:
//   bench_report_print [accounts]  (75 by default, two Letter pages) the time the window's thread
//                                  spends on a print (gathering the report's texts), the pages laid
//                                  out and painted as text into a PDF (on the compute pool in the
//                                  application), and, as the references, the same rows drawn into
//                                  a PDF as bare lines of text, and the screen's card rendered onto
//                                  a 1,200-dpi printer as a widget, which Qt does through a picture
//                                  a page
#include "bench/BenchMedian.h"

#include <accounting/ledgerreports/LedgerStatements.h>
#include <helpers/PaperReport.h>

#include <base/HomeCurrency.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

double millis(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

TrialBalanceStatement statement(int accounts) {
    TrialBalance balance;
    balance.asOf = "2026-03-31";
    for (int i = 0; i < accounts; ++i) {
        AccountBalance b;
        b.account.id = i + 1;
        b.account.code = std::to_string(1000 + i);
        b.account.name = "Rücklage Nr. " + std::to_string(i) + (i % 7 ? "" : " für ungewisse Verbindlichkeiten");
        b.account.type = i % 3 ? AccountType::asset : AccountType::expense;
        b.debit = 100'000 + i * 1'234;
        balance.accounts.push_back(b);
    }
    AccountBalance equity;
    equity.account = {accounts + 1, "3000", "Owner's Equity", AccountType::equity, true, std::nullopt, std::nullopt};
    equity.credit = balance.totalDebit();
    balance.accounts.push_back(equity);
    return TrialBalanceStatement(std::move(balance));
}

// The rows' texts drawn one line each, with no layout: what painting text into a PDF costs at least.
void bareText(const QString& path, const PaperReport& report) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Inter"), 9));
    const int line = writer.resolution() * 14 / 72, bottom = writer.height();
    int y = line;
    for (const PaperBlock& block : report.blocks)
        for (const PaperRow& row : block.rows) {
            if (y > bottom) {
                writer.newPage();
                y = line;
            }
            painter.drawText(QPoint(0, y), row.cells.join(QStringLiteral("    ")));
            y += line;
        }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    HomeCurrency::setCachedCode(std::string("USD"));
    const int accounts = argc > 1 ? std::atoi(argv[1]) : 75;
    const auto shown = std::make_shared<const TrialBalanceStatement>(statement(accounts));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("paper.pdf"));
    std::vector<double> gather, paint, bare, widget;
    int pages = 0;
    for (int run = 0; run < 7; ++run) {
        auto timer = Clock::now();
        const PaperReport report = trialBalancePaper(*shown);
        gather.push_back(millis(timer));
        timer = Clock::now();
        writePaperPdf(pdf, report);
        paint.push_back(millis(timer));
        pages = paperPageCount(report);
        timer = Clock::now();
        bareText(folder.filePath(QStringLiteral("bare.pdf")), report);
        bare.push_back(millis(timer));
        if (run >= 3) continue; // the widget's pictures take seconds: three runs are enough
        std::unique_ptr<QWidget> card(makeTrialBalanceCard(*shown));
        timer = Clock::now();
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->resize(540, card->sizeHint().height());
        card->show();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("widget.pdf")));
        QPainter painter(&printer);
        painter.scale(printer.logicalDpiX() / 72.0, printer.logicalDpiY() / 72.0);
        card->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        widget.push_back(millis(timer));
    }
    std::cout << "trial balance of " << accounts << " accounts, " << pages << " pages:\n"
              << "  on the window's thread (the report's texts gathered) " << median(gather) << " ms\n"
              << "  laid out and painted as text, off that thread " << median(paint) << " ms, "
              << QFileInfo(pdf).size() / 1024 << " KiB\n"
              << "  reference, the rows as bare lines of text " << median(bare) << " ms: ratio "
              << median(paint) / median(bare) << "\n"
              << "  reference, the screen's card rendered onto a 1200-dpi printer " << median(widget) << " ms, "
              << QFileInfo(folder.filePath(QStringLiteral("widget.pdf"))).size() / 1024 << " KiB: ratio "
              << median(paint) / median(widget) << "\n";
    return 0;
}
