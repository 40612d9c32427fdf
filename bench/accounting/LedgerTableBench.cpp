// Frame time while scrolling a kit table of 5,000 rows, against a plain table view with the
// default delegates over the same model; offscreen:
//   QT_QPA_PLATFORM=offscreen bench_ledger_table [rows]
// Each frame moves the scroll bar by a third of a row's height and repaints the viewport at once.
#include <appearance/AppStyle.h>
#include <accounting/ledgerkit/LedgerTable.h>
#include <appcore/LedgerText.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <iostream>

namespace {

using namespace qor;

QStandardItemModel* makeModel(int rows, QObject* parent) {
    auto* model = new QStandardItemModel(0, 6, parent);
    for (int i = 0; i < rows; ++i) {
        auto* date = new QStandardItem(QStringLiteral("Mar %1, 2026").arg(1 + i % 28));
        date->setData(i, LedgerTable::idRole);
        model->appendRow({date, new QStandardItem(QStringLiteral("Corner Market #%1").arg(i)),
                          new QStandardItem(QStringLiteral("Visa \u2022\u20224242")),
                          new QStandardItem(ledgerMoneyText((i % 7 ? 1 : -1) * (i * 1111 + 5), false, "USD", "en_US")),
                          new QStandardItem(QStringLiteral("Groceries")), new QStandardItem()});
    }
    return model;
}

// Milliseconds per frame, the median of the frames.
double scroll(QTableView& view) {
    view.resize(1100, 800);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int step = 0; step < 600 && bar->value() < bar->maximum(); ++step) {
        timer.start();
        bar->setValue(bar->value() + 16);
        view.viewport()->repaint();
        frames.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    registerAppFonts();
    AppAppearances::apply(AppAppearance::light);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    QStandardItemModel* model = makeModel(rows, &app);
    const std::vector<LedgerColumn> columns = {{"Date", 114, {}, false},     {"Description", {}, 160, false},
                                               {"Account", {}, 116, false},  {"Amount", 124, {}, true},
                                               {"Category", 248, {}, false}, {"", 76, {}, false}};
    LedgerTable kit(columns, true);
    kit.setModel(model);
    const double kitFrame = scroll(kit);
    QTableView plain;
    plain.setModel(model);
    plain.verticalHeader()->setDefaultSectionSize(48);
    const double plainFrame = scroll(plain);
    std::cout << rows << " rows: kit table " << kitFrame << " ms a frame, plain table view " << plainFrame
              << " ms a frame, ratio " << kitFrame / plainFrame << "\n";
}
