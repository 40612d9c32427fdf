// The notebook studio's views against plain Qt doing the same drawing or sorting, offscreen:
//   - a pan step of a 500-box mind map at zoom 1 (scroll and repaint the viewport), against a
//     QGraphicsView of 500 plain rectangles scrolled by the same step;
//   - saving that map, every branch open, as a PNG at two pixels per point: time and the peak
//     resident memory it adds, against QImage::save of a blank image of the same size;
//   - sorting a 2,000-row table by a column through its sort model, against sorting the same texts
//     with QCollator alone.
// Each figure is the median of its runs. bench_studio [--quick]

#include "appearance/AppStyle.h"
#include "bench/BenchMedian.h"
#include "studio/MindMapView.h"
#include "studio/StudioTableView.h"

#include <QApplication>
#include <QBuffer>
#include <QCollator>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident and peak resident memory of this process, in KiB.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// 500 boxes: 10 themes of 7 sub-themes of 6 details, and the title.
MindMapNode bigMap() {
    MindMapNode root{0, "Household papers 2025", {}, {}};
    std::int64_t id = 1;
    for (int t = 0; t < 10; ++t) {
        MindMapNode theme{id++, "Theme " + std::to_string(t), root.text, {}};
        for (int s = 0; s < 7; ++s) {
            MindMapNode sub{id++, "Sub-theme " + std::to_string(s), theme.text, {}};
            for (int d = 0; d < 6 && id < 500; ++d)
                sub.children.push_back(
                    {id++, "**Detail " + std::to_string(d) + ":** 83,211 miles on the clock", sub.text, {}});
            theme.children.push_back(std::move(sub));
        }
        root.children.push_back(std::move(theme));
    }
    return root;
}

void repaint(QWidget* viewport) { viewport->repaint(); }

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppAppearances::apply(AppAppearance::light);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 25;

    const MindMapNode root = bigMap();
    const std::set<std::int64_t> open = MindMapNode::branchIDs(root);
    MindMapView map(root, "Household papers 2025", std::nullopt, {}, open, std::nullopt);
    map.resize(1000, 700);
    map.show();
    map.setZoom(1);
    QApplication::processEvents();
    std::printf("mind map: %zu boxes, %.0f x %.0f points\n", map.diagram()->boxes().size(),
                map.diagram()->naturalSize().width(), map.diagram()->naturalSize().height());

    QGraphicsScene scene;
    for (const MindMapDiagram::Box& box : map.diagram()->boxes()) scene.addRect(box.box);
    QGraphicsView plain(&scene);
    plain.resize(1000, 700);
    plain.show();
    QApplication::processEvents();

    // The median step, and the 95th percentile: the map draws a newly shown part of itself once.
    struct Steps {
        double median, slow;
    };
    const auto pan = [&](QScrollBar* bar, QWidget* viewport) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            for (int step = 0; step < 20; ++step) {
                const auto start = Clock::now();
                bar->setValue((bar->value() + 37) % std::max(1, bar->maximum()));
                repaint(viewport);
                times.push_back(msSince(start));
            }
        std::sort(times.begin(), times.end());
        return Steps{median(times), times[times.size() * 95 / 100]};
    };
    const Steps mapPan = pan(map.scrollArea()->verticalScrollBar(), map.scrollArea()->viewport());
    const Steps plainPan = pan(plain.verticalScrollBar(), plain.viewport());
    std::printf("pan step of the 500-box map at zoom 1: %.2f ms (95th percentile %.2f ms); QGraphicsView of 500 "
                "rectangles: %.2f ms (%.2f ms) (ratios %.2f, %.2f)\n",
                mapPan.median, mapPan.slow, plainPan.median, plainPan.slow, mapPan.median / plainPan.median,
                mapPan.slow / plainPan.slow);

    std::vector<double> saveTimes, blankTimes;
    long savePeak = 0, blankPeak = 0;
    QSize pixels;
    for (int run = 0; run < runs; ++run) {
        resetPeak();
        long before = statusKiB("VmRSS:");
        auto start = Clock::now();
        {
            const QImage picture = map.image();
            pixels = picture.size();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        saveTimes.push_back(msSince(start));
        savePeak = std::max(savePeak, statusKiB("VmHWM:") - before);
        resetPeak();
        before = statusKiB("VmRSS:");
        start = Clock::now();
        {
            QImage blank(pixels, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::white);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            blank.save(&buffer, "PNG");
        }
        blankTimes.push_back(msSince(start));
        blankPeak = std::max(blankPeak, statusKiB("VmHWM:") - before);
    }
    const double saveMs = median(saveTimes), blankMs = median(blankTimes);
    std::printf("PNG of the map at 2 px per point (%d x %d px): %.1f ms, +%ld KiB peak; QImage::save of a blank "
                "image of that size: %.1f ms, +%ld KiB peak (ratios %.2f, %.2f)\n",
                pixels.width(), pixels.height(), saveMs, savePeak, blankMs, blankPeak, saveMs / blankMs,
                blankPeak > 0 ? static_cast<double>(savePeak) / static_cast<double>(blankPeak) : 0.0);

    TableData table{{"Vendor", "Total", "Date"}, {}};
    QStringList texts;
    for (int i = 0; i < 2000; ++i) {
        const std::string vendor = (i % 3 ? "Stadtwerke " : "café ") + std::to_string((i * 7919) % 2000);
        table.rows.push_back({vendor, "$" + std::to_string((i * 31) % 5000) + ".00", "2025-01-01"});
        texts << QString::fromStdString(vendor);
    }
    StudioTableView view(table);
    std::vector<double> sortTimes, collatorTimes;
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int run = 0; run < runs; ++run) {
        view.sortByColumn(-1, Qt::AscendingOrder);
        auto start = Clock::now();
        view.sortByColumn(0, run % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
        sortTimes.push_back(msSince(start));
        QStringList copy = texts;
        start = Clock::now();
        std::stable_sort(copy.begin(), copy.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        collatorTimes.push_back(msSince(start));
    }
    const double sortMs = median(sortTimes), collatorMs = median(collatorTimes);
    std::printf("sorting 2,000 rows by a column: %.2f ms; the same texts with QCollator alone: %.2f ms (ratio %.2f)\n",
                sortMs, collatorMs, sortMs / collatorMs);
    return 0;
}
