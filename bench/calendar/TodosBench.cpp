// The todos' drawing and the reminder loop's cost, offscreen:
//   - one frame of the todo list showing 5,000 todos in their sections (the model set anew, then
//     painted), against a QListView with the default delegate painting the same model;
//   - an idle wake of the reminder loop (the count on the library lane, the pace, no refresh) on a
//     library of 2,000 documents, against the one count query made directly.
// Each figure is the median of its runs. bench_todos [--quick]

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "reminders/CalendarRemindersLoop.h"
#include "todos/CalendarTodoRows.h"

#include <store/documents/DocumentStore.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QListView>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace qor;

namespace {

using Clock = std::chrono::steady_clock;

void paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
}

std::vector<Todo> todos(int count, const QDate& today) {
    static const char* titles[] = {"Renew the passport",
                                   "Pay the parking fine",
                                   "Call the bank about the card",
                                   "Fix the dripping tap",
                                   "Send the tax return to the accountant",
                                   "Réserver le vol"};
    std::vector<Todo> made;
    for (int i = 0; i < count; ++i) {
        Todo todo;
        todo.id = i + 1;
        todo.title = std::string(titles[i % 6]) + " " + std::to_string(i);
        todo.priority = static_cast<Todo::Priority>(i % 4 + 1);
        if (i % 5 != 0) todo.dueDate = today.addDays(i % 90 - 20).toString(Qt::ISODate).toStdString();
        if (i % 9 == 0) todo.completedAt = 1.0e9;
        made.push_back(std::move(todo));
    }
    return made;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppAppearances::apply(AppAppearance::light);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 25;
    const QDateTime now = QDateTime::currentDateTime();

    const std::vector<Todo> all = todos(5000, now.date());
    CalendarTodoList list;
    list.resize(900, 700);
    list.show(all, std::nullopt, now);
    QListView plain;
    plain.setModel(list.entries());
    plain.resize(900, 700);
    paint(list);
    paint(plain);
    std::vector<double> frames, plainFrames;
    for (int run = 0; run < runs * 4; ++run) {
        auto start = Clock::now();
        list.show(all, std::nullopt, now);
        paint(list);
        frames.push_back(millisecondsSince(start));
        start = Clock::now();
        plain.reset();
        paint(plain);
        plainFrames.push_back(millisecondsSince(start));
    }
    const double frame = median(frames), reference = median(plainFrames);
    std::printf("todo list frame, 5,000 todos: %.2f ms; plain QListView with the default delegate on the same "
                "model: %.2f ms; ratio %.2f\n",
                frame, reference, reference > 0 ? frame / reference : 0);

    // An idle wake: the count has not changed since the first wake's refresh.
    BenchLibrary bench("todos");
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "Statement " + std::to_string(i) + ".pdf";
        bench.store->documents().addDocument(name + std::string(64 - name.size() % 64, 'f'), name, 1000, "saved",
                                             "bench", {});
    }
    auto shared = std::shared_ptr<ImportStore>(bench.store.get(), [](ImportStore*) {});
    AppTasks::shared().openLibrary(shared);
    CalendarRemindersLoop loop(AppTasks::shared(), [](std::function<void()> done) { done(); });
    QEventLoop waiting;
    QObject::connect(&loop, &CalendarRemindersLoop::passed, &waiting, &QEventLoop::quit);
    loop.follow(true);
    waiting.exec();
    std::vector<double> wakes, queries;
    for (int run = 0; run < runs * 8; ++run) {
        auto start = Clock::now();
        loop.wake();
        waiting.exec();
        wakes.push_back(millisecondsSince(start));
        start = Clock::now();
        volatile std::int64_t saved = bench.store->documents().counts().saved;
        (void)saved;
        queries.push_back(millisecondsSince(start));
    }
    loop.follow(false);
    const double wake = median(wakes), query = median(queries);
    std::printf("idle reminder loop wake, 2,000 documents: %.3f ms; its count query alone: %.3f ms; ratio %.1f\n", wake,
                query, query > 0 ? wake / query : 0);
    AppTasks::shared().closeLibrary();
    QEventLoop closing;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, &closing, &QEventLoop::quit);
    closing.exec();
    return 0;
}
