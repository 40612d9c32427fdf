/*
 * Sends page requests for one open document to a page service and brings the answers back to the
 * GUI thread. A request waits in pending while a pool job sends it; the reply callback decodes the
 * answer and posts it to finish, which hands it to the caller. Two counters decide what still
 * counts: generation moves on when the document changes, so older replies are dropped, and epoch
 * moves on when this viewer ends the service, so a request cut off by that can be sent once more.
 * Shared holds what the jobs need and can outlive the viewer.
 */
#include "documentpage/PageViewer.h"

#include "appcore/AppTasks.h"

#include <QorPages/PagesClient.h>
#include <services/PageMessages.h>
#include <services/SharedBytes.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace qor {

namespace {

// A full compute pool answers busy: the request is sent again after this.
constexpr int sendAgainMilliseconds = 50;

QRectF thousandths(const Box& box) {
    // A box without four numbers, or with no width or height, becomes an empty rectangle.
    if (box.size() != 4 || box[2] <= box[0] || box[3] <= box[1]) return {};
    return QRectF(QPointF(double(box[0]), double(box[1])), QPointF(double(box[2]), double(box[3])));
}

// The page's text as Qt holds it, each UTF-16 unit with the box of its character.
void addText(const PageText& text, ViewAnswer& answer) {
    const QString shown = QString::fromStdString(text.text);
    std::vector<QRectF> boxes;
    boxes.reserve(std::size_t(shown.size()));
    std::size_t character = 0;
    // Boxes go by character, the string by UTF-16 unit. For "a", an emoji and "b", the four units
    // take boxes 0, 1, 1 and 2, since the first half of a surrogate pair doesn't move the count
    // on. Missing boxes become empty rectangles, so both lists keep one length.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF box = character < text.boxes.size() ? thousandths(text.boxes[character]) : QRectF();
        boxes.push_back(box);
        if (!shown.at(i).isHighSurrogate()) ++character;
    }
    answer.texts.push_back(shown);
    answer.boxes.push_back(std::move(boxes));
}

// The picture, when the service kept to the size asked for.
std::optional<QImage> decoded(const Bytes& png, const PageReply& reply) {
    if (reply.pixelWidth < 1 || reply.pixelHeight < 1 || reply.pixelWidth * reply.pixelHeight > PageViewer::mostPixels)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The limit is in megabytes: four bytes a pixel, shifted down to megabytes, plus one for the
    // part cut off. 16,777,216 pixels would give 64 + 1 = 65.
    reader.setAllocationLimit(int(PageViewer::mostPixels * 4 >> 20) + 1);
    // The reader takes the size from the PNG's header, so a picture that differs from the reply is
    // refused before it is decoded.
    if (reader.size() != QSize(int(reply.pixelWidth), int(reply.pixelHeight))) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

ViewAnswer viewAnswer(Result<PageReply> result) {
    ViewAnswer answer;
    if (!result) {
        answer.failure = PageViewer::stoppedText;
        return answer;
    }
    const PageReply& reply = result.value();
    // Taken before the error check: a failed answer keeps its page count, which DrawnPages uses to
    // fall back to the last page.
    answer.pageCount = reply.pageCount;
    if (reply.error) {
        answer.failure = PageViewer::failureText(reply.errorCode.value_or(ErrorCode::failed), reply.failure);
        return answer;
    }
    if (reply.sizes)
        for (const PageSize& size : *reply.sizes) answer.sizes.emplace_back(size.width, size.height);
    if (reply.texts)
        for (const PageText& text : *reply.texts) addText(text, answer);
    if (reply.png) {
        auto image = decoded(*reply.png, reply);
        if (!image) {
            answer.failure = PageViewer::damagedText;
            return answer;
        }
        answer.picture = std::move(*image);
    }
    return answer;
}

const QString PageViewer::damagedText = QStringLiteral("This file can't be shown as a PDF. Export a copy to check it.");
const QString PageViewer::lockedText = QStringLiteral("This PDF is locked with a password, so it can't be shown here.");
const QString PageViewer::noPagesText = QStringLiteral("This PDF has no pages that can be shown.");
const QString PageViewer::tooLongText =
    QStringLiteral("This PDF took longer than a minute to open, so it isn't shown. Export a copy to check it.");
const QString PageViewer::memoryText =
    QStringLiteral("This PDF needs more memory to show than a document may take. Export a copy to check it.");
const QString PageViewer::stoppedText =
    QStringLiteral("Showing this PDF stopped the page reader, so it isn't shown. Export a copy to check it.");
const QString PageViewer::memoryInUseText =
    QStringLiteral("This PDF isn't shown now: the memory set aside for showing and reading documents is taken by "
                   "others being shown, printed or read. Close a document window or wait for a print, then open it "
                   "again.");
const QString PageViewer::tooLargeText =
    QStringLiteral("This PDF declares more than a document may hold, so it isn't shown. Export a copy to check it.");

// Just tooLarge leaves the switch, as its sentence depends on the failure's details; a code not
// named here reads as a damaged file.
QString PageViewer::failureText(ErrorCode code, const std::optional<PageFailure>& failure) {
    switch (code) {
    case ErrorCode::locked:
        return lockedText;
    case ErrorCode::noPages:
        return noPagesText;
    case ErrorCode::timedOut:
        return tooLongText;
    case ErrorCode::outOfMemory:
        return memoryText;
    case ErrorCode::serviceEnded:
        return stoppedText;
    case ErrorCode::memoryInUse:
        return memoryInUseText;
    case ErrorCode::tooLarge:
        break;
    default:
        return damagedText;
    }
    if (failure && failure->refusesPageTree())
        return QStringLiteral("This PDF can't be shown: its ") + QString::fromStdString(pageTreeWords(*failure)) +
               QLatin1Char('.');
    return tooLargeText;
}

// What the pool's jobs share with the viewer: the service and the bytes it is sent.
struct PageViewer::Shared {
    PagesClient client;
    std::mutex mutex;
    quint64 generation = 0;
    QByteArray bytes;
    std::optional<SharedBytes> sealed; // made on the first request of a generation
    // Quits this viewer asked, counted as they begin and as they end: the quit runs on a task, so
    // a read sent after the epoch moved on can still be ended by it.
    std::atomic<quint64> quitsBegun = 0;
    std::atomic<quint64> quitsDone = 0;
    // Held by each send, alone by the end for good: once that has begun, nothing more is sent, so
    // its quit leaves no read on the way.
    std::shared_mutex sending;
    bool ended = false; // under sending

    // Counting on both sides of the call leaves begun ahead of done for as long as the quit runs;
    // send relies on that order.
    void quit() {
        ++quitsBegun;
        client.quit();
        ++quitsDone;
    }

    void end() {
        {
            // Waits for sends under way; the lock is let go before the quit, and later sends see
            // ended and return.
            const std::unique_lock lock(sending);
            ended = true;
        }
        quit();
    }

    bool wants(quint64 wanted) {
        const std::lock_guard lock(mutex);
        return wanted == generation;
    }

    // The bytes of that generation as the service is sent them; none once another is shown.
    std::optional<SharedBytes> bytesOf(quint64 wanted) {
        const std::lock_guard lock(mutex);
        if (wanted != generation) return std::nullopt;
        if (!sealed) sealed = SharedBytes(std::string(bytes.constData(), std::size_t(bytes.size())));
        return sealed;
    }
};

PageViewer::PageViewer(QObject* parent) : QObject(parent), shared(std::make_shared<Shared>()) {
    // Deadlines are looked at once a second, so a request can run about a second past its own.
    clock.setInterval(1000);
    connect(&clock, &QTimer::timeout, this, &PageViewer::checkDeadlines);
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, &PageViewer::close);
    connect(&AppTasks::shared(), &AppTasks::finishing, this, &PageViewer::end);
}

PageViewer::~PageViewer() { end(); }

void PageViewer::open(QByteArray next) {
    // The requests dropped here get no answer. With none waiting, the service is kept for the next
    // document.
    if (!pending.empty()) {
        pending.clear();
        endService(Ending::forNow);
    }
    bytes = std::move(next);
    const std::lock_guard lock(shared->mutex);
    // Set together with the bytes under the mutex, so a job never pairs one document's generation
    // with another's bytes.
    shared->generation = ++generation;
    shared->bytes = bytes;
    shared->sealed.reset();
}

void PageViewer::close() {
    // Dropped first, so that replies cut off by the quit find no entry and aren't sent again.
    drop();
    endService(Ending::forNow);
}

void PageViewer::end() {
    drop();
    endService(Ending::forGood);
}

void PageViewer::drop() {
    bytes.clear();
    pending.clear();
    clock.stop();
    const std::lock_guard lock(shared->mutex);
    shared->generation = ++generation;
    shared->bytes.clear();
    shared->sealed.reset();
}

void PageViewer::sizes(int first, int count, Answered answered) {
    PageRequest request;
    request.page = first;
    request.view = PageView{PageView::sizes, count, 0, 0};
    send(request, std::move(answered));
}

void PageViewer::picture(int page, QSize pixels, Answered answered, std::optional<std::vector<std::int64_t>> crop) {
    PageRequest request;
    request.page = page;
    request.crop = std::move(crop);
    request.view = PageView{PageView::picture, 1, pixels.width(), pixels.height()};
    send(request, std::move(answered));
}

void PageViewer::text(int first, int count, Answered answered) {
    PageRequest request;
    request.page = first;
    request.view = PageView{PageView::text, count, 0, 0};
    send(request, std::move(answered));
}

void PageViewer::send(const PageRequest& request, Answered answered) {
    // With no document open the request is dropped and its callback never called.
    if (bytes.isEmpty()) return;
    const quint64 id = ++nextId;
    // The deadline runs from now until a job begins it anew, so a request the pool keeps turning
    // away still runs out.
    Pending entry{generation,
                  std::chrono::steady_clock::now() + deadline,
                  shared->client.memoryWaited(),
                  std::move(answered),
                  {}};
    QPointer<PageViewer> self(this);
    entry.resend = [self, id, request, shared = shared, wanted = generation] {
        if (!self) return;
        const quint64 sentIn = self->epoch;
        const bool taken = AppTasks::shared().tryCompute([self, id, request, shared, wanted, sentIn] {
            // Held until read returns, so an end for good can't slip in between the check of ended
            // and the send.
            const std::shared_lock sendingLock(shared->sending);
            if (shared->ended) return;
            const auto pdf = shared->bytesOf(wanted);
            if (!pdf) return;
            // Taken from quitsDone, not quitsBegun: with 4 begun and 3 done a quit is still
            // running, and 4 > 3 counts a cut-off read as ours. With both at 3 and no quit after,
            // it isn't.
            const quint64 quitsBefore = shared->quitsDone;
            // Posted to the application, not the viewer, which may be destroyed meanwhile; the
            // pointer is tested on the GUI thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, id, at = std::chrono::steady_clock::now(), waited = shared->client.memoryWaited()] {
                    if (self) self->begun(id, at, waited);
                },
                Qt::QueuedConnection);
            auto replied = [self, id, sentIn, shared, wanted, quitsBefore](Result<PageReply> result) {
                // Dropped unread once no one waits for it: its viewer may be gone, the process ending.
                if (!shared->wants(wanted)) return;
                // Ended while one of this viewer's own quits was under way: not this read's doing.
                const bool ours = !result && shared->quitsBegun > quitsBefore;
                const bool interrupted = !result;
                ViewAnswer answer = viewAnswer(std::move(result));
                QMetaObject::invokeMethod(
                    qApp,
                    [self, id, sentIn, answer = std::move(answer), interrupted, ours]() mutable {
                        if (self) self->finish(id, sentIn, std::move(answer), interrupted, ours);
                    },
                    Qt::QueuedConnection);
            };
            shared->client.read(request, *pdf, std::move(replied));
        });
        // Tried again through dispatch, which does nothing if the request has gone by then.
        if (!taken)
            QTimer::singleShot(sendAgainMilliseconds, self, [self, id] {
                if (self) self->dispatch(id);
            });
    };
    pending.emplace(id, std::move(entry));
    if (!clock.isActive()) clock.start();
    dispatch(id);
}

void PageViewer::dispatch(quint64 id) {
    const auto found = pending.find(id);
    if (found == pending.end()) return;
    // A copy, so the function outlives its entry if that is erased while it runs.
    const auto resend = found->second.resend;
    resend();
}

void PageViewer::begun(quint64 id, std::chrono::steady_clock::time_point at,
                       std::chrono::steady_clock::duration waited) {
    const auto found = pending.find(id);
    if (found == pending.end()) return;
    // The time was taken in the job, so a busy GUI thread doesn't lengthen the deadline.
    found->second.due = at + deadline;
    found->second.waitedBefore = waited;
}

void PageViewer::finish(quint64 id, quint64 sentIn, ViewAnswer answer, bool interrupted, bool endedByThisViewer) {
    const auto found = pending.find(id);
    if (found == pending.end()) return;
    Pending& entry = found->second;
    // Sent in epoch 5 and cut off once the epoch is 6, a request goes out once more with a fresh
    // deadline; a second cut-off is reported as a failure.
    if (interrupted && (sentIn != epoch || endedByThisViewer) && !entry.resent) {
        // This viewer ended the service for another request meanwhile: this one was not the cause.
        // A service that ended by itself was ended by whatever it was asked, so nothing is sent again.
        entry.resent = true;
        entry.due = std::chrono::steady_clock::now() + deadline;
        entry.waitedBefore = shared->client.memoryWaited();
        return dispatch(id);
    }
    // Moved out and erased before the call, since the callback may open another document or send
    // again.
    Answered answered = std::move(entry.answered);
    const bool current = entry.generation == generation;
    pending.erase(found);
    if (pending.empty()) clock.stop();
    if (current && answered) answered(answer);
}

void PageViewer::checkDeadlines() {
    const auto now = std::chrono::steady_clock::now();
    const auto waited = shared->client.memoryWaited();
    std::vector<Answered> late;
    for (auto it = pending.begin(); it != pending.end();) {
        // Time spent waiting for memory is added: a request due at 60 s whose client has waited 10
        // s since is late from 70 s.
        if (it->second.due + (waited - it->second.waitedBefore) > now) {
            ++it;
            continue;
        }
        if (it->second.generation == generation) late.push_back(std::move(it->second.answered));
        it = pending.erase(it);
    }
    if (late.empty()) return;
    if (pending.empty()) clock.stop();
    // Ending the service can cut off other requests too; finish sends those still pending once
    // more. The callbacks come last, when pending is settled, as they may change it.
    endService(Ending::forNow);
    ViewAnswer answer;
    answer.failure = tooLongText;
    for (const Answered& answered : late)
        if (answered) answered(answer);
}

void PageViewer::endService(Ending ending) {
    // Moved on before the quit, so that a read it cuts off is seen as sent in an older epoch.
    ++epoch;
    // Holds Shared, not the viewer, as the destructor also comes here and the job may run after
    // it.
    const auto job = [shared = shared, ending] {
        if (ending == Ending::forGood) return shared->end();
        shared->quit();
    };
    // Run even at quit, which waits for it: no read of this viewer is still on its way at exit.
    if (AppTasks::shared().tryEnd(job)) return;
    job();
}

} // namespace qor

#include "moc_PageViewer.cpp"
