// The chat pane while an answer streams: a conversation of 100 saved turns is open and the model
// writes a 5,000-token answer at 50 pieces a second. Measured: the GUI frame time (taking what
// arrived, laying it out and painting the pane, one frame every 16 ms) and the latency from a
// piece leaving the model to the first painted frame that shows it; the reference is the frame
// time of the same pane with no answer being written. Offscreen.

#include "appcore/AppTasks.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchMedian.h"
#include "chat/ChatModel.h"
#include "chat/ChatPane.h"

#include <store/ImportStore.h>
#include <store/records/ChatStore.h>
#include <reading/TokenBudget.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace qor;
using Clock = std::chrono::steady_clock;

constexpr int savedTurns = 100;
constexpr int pieces = 5000;
constexpr auto pieceGap = std::chrono::milliseconds(20); // 50 pieces a second
constexpr auto frameGap = std::chrono::milliseconds(16);

Answer savedAnswer(int n) {
    Answer answer;
    answer.answer = "Turn " + std::to_string(n) + ": the rent of 900.00 was paid on 2024-03-01 [1], and the water " +
                    "bill of 45.50 on 2024-03-05 [2]. Both came from your bank statement.";
    for (int c = 1; c <= 2; ++c) {
        Citation citation;
        citation.number = c;
        citation.documentID = c;
        citation.name = "Statement " + std::to_string(c) + ".pdf";
        answer.citations.push_back(citation);
    }
    return answer;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// One frame: what the event loop has (the pieces that arrived), then a full paint of the pane.
double frame(ChatPane& pane) {
    QElapsedTimer timer;
    timer.start();
    QApplication::processEvents();
    pane.repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchLibrary library("chat-stream");
    std::shared_ptr<ImportStore> store(std::move(library.store));
    std::optional<std::int64_t> chat;
    for (int n = 0; n < savedTurns; ++n)
        chat = store->chats().saveTurn("Question " + std::to_string(n) + "?", savedAnswer(n), chat, std::nullopt,
                                       std::nullopt, true);
    AppTasks::shared().openLibrary(store);

    std::vector<Clock::time_point> sent(pieces);
    Asker asker;
    asker.store = store;
    asker.count = TokenBudget::byteCounts;
    asker.stream = [&sent](const GenerateRequest&, const Asker::Pieces& onPiece, std::stop_token) {
        GenerateReply reply;
        auto next = Clock::now();
        for (int i = 0; i < pieces; ++i) {
            std::this_thread::sleep_until(next);
            next += pieceGap;
            sent[i] = Clock::now();
            onPiece(i % 12 == 11 ? "word\n\n" : "word ");
            reply.text += i % 12 == 11 ? "word\n\n" : "word ";
        }
        reply.stop = StopReason::endOfText;
        return reply;
    };
    ChatModel model(store, [&] { return std::optional<Asker>(asker); });
    model.setSearchesDocuments(false);
    ChatPane pane(&model, {}, nullptr);
    pane.resize(1000, 760);
    pane.show();
    model.open(chat);
    while (model.turns().size() != savedTurns || model.loadingTurns()) QApplication::processEvents();

    // The reference: the same pane, idle, for as many frames as five seconds hold.
    std::vector<double> idle;
    for (int f = 0; f < 300; ++f) {
        const auto start = Clock::now();
        idle.push_back(frame(pane));
        std::this_thread::sleep_until(start + frameGap);
    }

    // Lengths of the partial text after each piece, to find the frame that first shows it.
    std::vector<qsizetype> reach(pieces);
    qsizetype length = 0;
    for (int i = 0; i < pieces; ++i) reach[i] = length += (i % 12 == 11 ? 6 : 5);

    std::vector<double> busy;
    std::vector<double> latency;
    int shown = 0;
    model.ask(QStringLiteral("Tell me everything"), false);
    while (model.pending()) {
        const auto start = Clock::now();
        busy.push_back(frame(pane));
        const auto painted = Clock::now();
        const qsizetype onScreen = model.partial().size();
        while (shown < pieces && reach[shown] <= onScreen) {
            latency.push_back(std::chrono::duration<double, std::milli>(painted - sent[shown]).count());
            ++shown;
        }
        std::this_thread::sleep_until(start + frameGap);
    }

    const double idleMedian = median(idle);
    const double busyMedian = median(busy);
    std::printf("chat pane, %d saved turns, %d pieces at 50 a second (%d frames):\n", savedTurns, pieces,
                static_cast<int>(busy.size()));
    std::printf("  frame time while streaming: median %.2f ms, p99 %.2f ms, worst %.2f ms\n", busyMedian,
                percentile(busy, 0.99), percentile(busy, 1.0));
    std::printf("  frame time idle (reference): median %.2f ms, p99 %.2f ms\n", idleMedian, percentile(idle, 0.99));
    std::printf("  ratio streaming / idle (medians): %.2f\n", idleMedian > 0 ? busyMedian / idleMedian : 0.0);
    std::printf("  token-to-glyph latency over %d pieces: median %.1f ms, p99 %.1f ms, worst %.1f ms\n",
                static_cast<int>(latency.size()), median(latency), percentile(latency, 0.99), percentile(latency, 1.0));
    std::printf("  saved turns after the answer: %d\n", static_cast<int>(model.turns().size()));
    bool closed = false;
    QObject::connect(&AppTasks::shared(), &AppTasks::libraryClosed, [&] { closed = true; });
    AppTasks::shared().closeLibrary();
    while (!closed) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return 0;
}
