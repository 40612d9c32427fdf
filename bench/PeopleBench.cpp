// The people pages' figures, each against its reference measured in the same run: scrolling
// 5,000 entity cards against a plain icon-mode list of the same names in the same scrolling page,
// and the review's match step (suggestions, groups and the 50 rows shown) against the matcher
// alone, over 5,000 names. Offscreen.

#include "bench/BenchMedian.h"

#include <people/EntityCardGrid.h>
#include <people/EntityReviewRow.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using namespace qor;

// A made-up word for each number, so that names differ as a library's do; every tenth name is
// written a second way, which the matcher should find.
std::string word(std::size_t n) {
    const char* syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "vo", "ri", "an", "el", "zu", "po"};
    std::string w;
    for (int i = 0; i < 3; ++i, n /= 12) w += syllables[n % 12];
    w[0] = char(w[0] - 'a' + 'A');
    return w;
}

std::vector<EntityItem> names(std::size_t count) {
    std::vector<EntityItem> items;
    for (std::size_t i = 0; i < count; ++i) {
        EntityItem item;
        item.kind = i % 3 ? EntityKind::organization : EntityKind::person;
        const std::size_t n = i % 10 == 9 ? i - 1 : i;
        item.name = word(n * 7 + 3) + " " + word(n * 13 + 5) + (i % 10 == 9 ? " Services" : "");
        const std::string key = (item.kind == EntityKind::person ? "person:" : "") + EntityName::key(item.name);
        item.keys = {key};
        item.readKey = key;
        LibraryRow row;
        row.id = std::int64_t(i + 1);
        row.date = "2025-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 9);
        item.documents.push_back(row);
        items.push_back(item);
    }
    return items;
}

// Milliseconds to page through the whole list, one painted viewport at a time.
double scrollThrough(QScrollArea& area) {
    QScrollBar* bar = area.verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    for (int at = 0; at <= bar->maximum(); at += area.viewport()->height()) {
        bar->setValue(at);
        area.viewport()->repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

QScrollArea* page(QWidget* list) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->addWidget(list);
    area->setWidget(inner);
    area->resize(1000, 800);
    area->show();
    QCoreApplication::processEvents();
    return area;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<EntityItem> items = names(5000);

    std::vector<double> cards, plain;
    for (int run = 0; run < 5; ++run) {
        auto* grid = new EntityCardGrid;
        grid->setItems(items);
        std::unique_ptr<QScrollArea> gridPage(page(grid));
        grid->setItems(items); // laid out at the page's width
        QCoreApplication::processEvents();
        cards.push_back(scrollThrough(*gridPage));

        QStringList texts;
        for (const EntityItem& i : items) texts << QString::fromStdString(i.name);
        auto* list = new QListView;
        list->setViewMode(QListView::IconMode);
        list->setUniformItemSizes(true);
        list->setResizeMode(QListView::Adjust);
        list->setGridSize(QSize(238, 120));
        list->setModel(new QStringListModel(texts, list));
        list->setFixedHeight(gridPage->widget()->height());
        std::unique_ptr<QScrollArea> listPage(page(list));
        plain.push_back(scrollThrough(*listPage));
    }
    std::printf("scrolling 5,000 cards: %.1f ms, plain icon list %.1f ms, ratio %.2f\n", median(cards), median(plain),
                median(cards) / median(plain));

    std::vector<double> page, matcher;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto alone = EntityMatch::suggestions(items, {}, nullptr);
        matcher.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const auto found = EntityMatch::suggestions(items, {}, nullptr);
        auto groups = EntityMatch::groups(found, {});
        if (groups.size() > 50) groups.resize(50);
        QWidget holder;
        for (const EntityMatchGroup& g : groups)
            if (!g.pairs.empty()) new EntityReviewRow({g.pairs.front(), {}, [](std::int64_t) {}, {}, {}}, &holder);
        page.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == 0)
            std::printf("%zu suggestions in %zu groups\n", alone.size(), EntityMatch::groups(found, {}).size());
    }
    std::printf("review match over 5,000 names: %.1f ms, matcher alone %.1f ms, ratio %.2f\n", median(page),
                median(matcher), median(page) / median(matcher));
    return 0;
}
