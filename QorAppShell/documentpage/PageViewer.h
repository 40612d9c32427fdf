#pragma once

// The pages of one shown document, read and drawn by a page service of its own: no PDF engine
// reads a document's bytes in the application, which holds only what the service answers (page
// sizes, pictures, texts with their boxes). The service has the page service's memory limit and
// budget; a request it hasn't answered within its deadline ends it, and so does a crash, and either
// is that document's failure alone. Requests and answers cross on the task layer's compute pool
// and the connection's thread; answers come back on the GUI thread.

#include <services/ErrorCode.h>
#include <services/PageFailure.h>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class PagesClient;
struct PageRequest;
struct PageReply;
template <typename T>
class Result;

// What the service answered, or the sentence that says why it didn't.
struct ViewAnswer {
    std::int64_t pageCount = 0;
    std::vector<QSizeF> sizes; // points, as shown
    QImage picture;
    std::vector<QString> texts;             // one per page asked for
    std::vector<std::vector<QRectF>> boxes; // per page, one box per UTF-16 unit of its text, in thousandths
    std::optional<QString> failure;
    bool ok() const { return !failure.has_value(); }
};

// A service's reply as the application holds it: the picture decoded (refused when it is larger
// than asked for), the texts with their boxes, or the failure in a sentence.
ViewAnswer viewAnswer(Result<PageReply> reply);

class PageViewer : public QObject {
    Q_OBJECT
public:
    // How long the service has for one answer: past its own minute for a read.
    static constexpr std::chrono::seconds deadline{75};
    // The most pixels one picture may have: a page at the largest zoom of a wide screen.
    static constexpr std::int64_t mostPixels = std::int64_t(1) << 24;

    // The sentences of a document that can't be shown.
    static const QString damagedText;
    static const QString lockedText;
    static const QString noPagesText;
    static const QString tooLongText;
    static const QString memoryText;
    static const QString stoppedText;
    static const QString tooLargeText;
    static const QString memoryInUseText;
    // The sentence for a failure of the service's kind; a page tree refused is named by its words.
    static QString failureText(ErrorCode code, const std::optional<PageFailure>& failure);

    explicit PageViewer(QObject* parent = nullptr);
    // Ends the service for good, off the GUI thread: answers still on their way are dropped, and
    // the application's quit waits for the end. The same happens at quit to a viewer still shown.
    ~PageViewer() override;

    // These bytes are the document from now on; answers about earlier ones are dropped. A service
    // still busy with them is ended, so that the new document doesn't wait behind an old page.
    void open(QByteArray bytes);
    // Drops the document and ends the service (the library locked).
    void close();
    bool hasDocument() const { return !bytes.isEmpty(); }

    using Answered = std::function<void(const ViewAnswer&)>;
    // The sizes of count pages from first (counted from 0), with the page count.
    void sizes(int first, int count, Answered answered);
    // The page drawn fitted into pixels, cut to crop (thousandths, left, top, right, bottom).
    void picture(int page, QSize pixels, Answered answered, std::optional<std::vector<std::int64_t>> crop = {});
    // The texts of count pages from first, with a box for each character.
    void text(int first, int count, Answered answered);
    // Requests not yet answered.
    std::size_t waiting() const { return pending.size(); }

private:
    struct Shared;
    // An end for good lets no request of this viewer reach a service again.
    enum class Ending { forNow, forGood };
    struct Pending {
        quint64 generation = 0;
        // Due a deadline after its task began, and later by the time its service has waited for
        // memory since, which others shown or printed hold: waiting for them is not a slow read.
        std::chrono::steady_clock::time_point due;
        std::chrono::steady_clock::duration waitedBefore{};
        Answered answered;
        std::function<void()> resend;
        bool resent = false;
    };

    void send(const PageRequest& request, Answered answered);
    void dispatch(quint64 id);
    // The request's task has begun: it is due from then, not while it waited for the pool.
    void begun(quint64 id, std::chrono::steady_clock::time_point at, std::chrono::steady_clock::duration waited);
    void finish(quint64 id, quint64 epoch, ViewAnswer answer, bool interrupted, bool endedByThisViewer);
    void checkDeadlines();
    void end();
    // Answers still on their way, the document and its bytes are dropped.
    void drop();
    void endService(Ending ending);

    std::shared_ptr<Shared> shared;
    QByteArray bytes;
    quint64 generation = 0;
    quint64 nextId = 0;
    quint64 epoch = 0; // moves on each time this viewer ends its service
    std::map<quint64, Pending> pending;
    QTimer clock;
};

} // namespace qor
