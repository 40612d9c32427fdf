#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/Connection.h"
#include "services/ServiceProcess.h"
#include "services/SharedBytes.h"
#include "services/UniqueFd.h"
#include "services/Message.h"

namespace qor {

// Receives exactly one reply blob, or, on the calling side, the connection error in its place;
// on the calling side it never runs on the caller's thread inside the call.
using BlobReply = std::function<void(Result<Blob>)>;
// The same for a reply that may carry bytes beside its blob.
using MessageReply = std::function<void(Result<Message>)>;

// Calls of the inference service, exported by it and called by the application. Blobs are the
// encoded records: load takes a LoadRequest (with the model files, which the service reads as
// "/dev/fd/N") and answers a LoadReply; unload takes "all" or a role's raw value and answers a
// ServiceStatus; generate, embed, rerank, classify and count answer their reply records, generate
// and classify taking their request's image beside its blob; statusWithReply answers a
// ServiceStatus; cancel and quit get no reply.
class QorInferenceInterface {
public:
    virtual ~QorInferenceInterface() = default;
    virtual void load(Blob request, std::vector<UniqueFd> files, BlobReply reply) = 0;
    virtual void unload(std::string role, BlobReply reply) = 0;
    virtual void generate(Message request, BlobReply reply) = 0;
    virtual void cancel(std::string id) = 0;
    virtual void embed(Blob request, BlobReply reply) = 0;
    virtual void rerank(Blob request, BlobReply reply) = 0;
    virtual void classify(Message request, BlobReply reply) = 0;
    virtual void count(Blob request, BlobReply reply) = 0;
    virtual void statusWithReply(BlobReply reply) = 0;
    virtual void quit() = 0;
};

// Exported by the application on the inference connection: the pieces of a running generation.
class QorInferenceClientInterface {
public:
    virtual ~QorInferenceClientInterface() = default;
    virtual void token(std::string id, std::string piece) = 0;
};

// Calls of the page service: read takes a PageRequest blob and the whole PDF, answers a PageReply
// with its rendered page beside the blob; convert takes a PictureRequest blob, the whole picture
// file and an open, empty file into which it writes the picture's PDF, and answers a PictureReply;
// copy takes a CopyRequest blob, the whole PDF and an open, empty file into which it writes the
// PDF's searchable copy, and answers a CopyReply; archive takes an ArchiveRequest blob, a searchable
// copy and a file into which it writes the copy's archive copy, and letters an empty blob, a PDF
// printed as one tall page and a file into which it writes that page cut into Letter pages, and
// samples a SampleRequest blob, no bytes and a file into which it writes the sample's PDF, each
// answering a CopyReply.
class QorPagesInterface {
public:
    virtual ~QorPagesInterface() = default;
    virtual void read(Blob request, SharedBytes pdf, MessageReply reply) = 0;
    virtual void convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) = 0;
    virtual void copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) = 0;
    virtual void archive(Blob request, SharedBytes copy, UniqueFd archive, BlobReply reply) = 0;
    virtual void letters(Blob request, SharedBytes printed, UniqueFd pages, BlobReply reply) = 0;
    virtual void samples(Blob request, SharedBytes none, UniqueFd pdf, BlobReply reply) = 0;
    // Ends the readers that no read uses now, so that their memory goes back to the application.
    virtual void giveBack() = 0;
    virtual void quit() = 0;
};

// Exported by the application on a page service's connection, when the service's readers take
// their memory from the application's: reader takes a ReaderMemory blob and answers a
// ReaderMemoryReply; readerEnded takes a ReaderMemory blob, without reply.
class QorPagesClientInterface {
public:
    virtual ~QorPagesClientInterface() = default;
    virtual void reader(Blob request, BlobReply reply) = 0;
    virtual void readerEnded(Blob ended) = 0;
};

namespace ServiceInterfaces {

namespace selector {
inline constexpr char load[] = "load:files:reply:";
inline constexpr char unload[] = "unload:reply:";
inline constexpr char generate[] = "generate:reply:";
inline constexpr char cancel[] = "cancel:";
inline constexpr char embed[] = "embed:reply:";
inline constexpr char rerank[] = "rerank:reply:";
inline constexpr char classify[] = "classify:reply:";
inline constexpr char count[] = "count:reply:";
inline constexpr char status[] = "statusWithReply:";
inline constexpr char quit[] = "quit";
inline constexpr char token[] = "token:piece:";
inline constexpr char read[] = "read:pdf:reply:";
inline constexpr char convert[] = "convert:picture:pdf:reply:";
inline constexpr char copy[] = "copy:pdf:file:reply:";
inline constexpr char archive[] = "archive:copy:file:reply:";
inline constexpr char letters[] = "letters:pdf:file:reply:";
inline constexpr char samples[] = "samples:none:file:reply:";
inline constexpr char giveBack[] = "giveBack";
inline constexpr char reader[] = "reader:reply:";
inline constexpr char readerEnded[] = "readerEnded:";
} // namespace selector

// PDFs from this size on cross as a sealed memory file rather than inside the message.
inline constexpr std::size_t kSealedBytesThreshold = 64 * 1024;

// Calls of one connection that may run at once, each on a task thread. The inference service's
// calls hand their work to the engine and return, so only a flood of calls comes near this; the
// page service's hold their thread for a whole page read, and the application reads a few pages
// at a time. 16 leaves honest callers well below it and holds a flooding peer to 16 threads.
inline constexpr std::size_t kMaxCallsAtOnce = 16;
// The refusal of a call beyond that.
inline constexpr char kBusy[] = "the service is busy: too many requests at once";

// Where an exported object's calls run.
using TaskRunner = std::function<void(std::function<void()>)>;
// Each call on a thread of its own (an idle one when there is one), as the services run them.
void runTask(std::function<void()> task);

// Incoming-call handlers that check each call's arguments and hand it to the exported object.
// A call that does not fit its interface (unknown name, wrong arguments, text that is not UTF-8, a
// PDF or picture file that is not sealed, other than one file to write into), or that comes while
// kMaxCallsAtOnce of the connection's calls are running, is refused with a clear `invalid` error and the connection goes on. Make one handler
// per connection.
// Every call with a reply is answered exactly once: a reply callback dropped without being called
// refuses the call, a second call of it is ignored, and a call whose handler throws is refused with
// "the service failed: " and the exception's text. `quit` and `statusWithReply` run at once, on
// the reader, so an exported object answers a status without waiting for anything.
Connection::IncomingHandler inference(std::shared_ptr<QorInferenceInterface> exported, TaskRunner run = runTask);
Connection::IncomingHandler pages(std::shared_ptr<QorPagesInterface> exported, TaskRunner run = runTask);
// Pieces run on the reader in arrival order, so a generation's pieces come in order and before
// its reply.
Connection::IncomingHandler inferenceClient(std::shared_ptr<QorInferenceClientInterface> exported);
Connection::IncomingHandler pagesClient(std::shared_ptr<QorPagesClientInterface> exported, TaskRunner run = runTask);

} // namespace ServiceInterfaces

// The application's view of the inference service. Every call goes to the current connection of
// `service` (starting the service when needed); reply callbacks run on the connection's reader,
// or on a task thread when the call failed before it reached a connection (the service could not
// be started), never inside the call.
class InferenceProxy final : public QorInferenceInterface {
public:
    explicit InferenceProxy(std::shared_ptr<ServiceConnection> service) : service_(std::move(service)) {}
    void load(Blob request, std::vector<UniqueFd> files, BlobReply reply) override;
    void unload(std::string role, BlobReply reply) override;
    void generate(Message request, BlobReply reply) override;
    void cancel(std::string id) override;
    void embed(Blob request, BlobReply reply) override;
    void rerank(Blob request, BlobReply reply) override;
    void classify(Message request, BlobReply reply) override;
    void count(Blob request, BlobReply reply) override;
    void statusWithReply(BlobReply reply) override;
    // The same, waited for on this thread, which takes the reply itself (see Connection::request).
    Result<Blob> status();
    void quit() override;

private:
    std::shared_ptr<ServiceConnection> service_;
};

// The application's view of the page service.
class PagesProxy final : public QorPagesInterface {
public:
    explicit PagesProxy(std::shared_ptr<ServiceConnection> service) : service_(std::move(service)) {}
    void read(Blob request, SharedBytes pdf, MessageReply reply) override;
    void convert(Blob request, SharedBytes picture, UniqueFd pdf, BlobReply reply) override;
    void copy(Blob request, SharedBytes pdf, UniqueFd copy, BlobReply reply) override;
    void archive(Blob request, SharedBytes copy, UniqueFd archive, BlobReply reply) override;
    void letters(Blob request, SharedBytes printed, UniqueFd pages, BlobReply reply) override;
    void samples(Blob request, SharedBytes none, UniqueFd pdf, BlobReply reply) override;
    void giveBack() override;
    void quit() override;

private:
    std::shared_ptr<ServiceConnection> service_;
};

// The page service's view of the application, on the connection it serves.
class PagesClientProxy final : public QorPagesClientInterface {
public:
    explicit PagesClientProxy(std::weak_ptr<Connection> connection) : connection_(std::move(connection)) {}
    void reader(Blob request, BlobReply reply) override;
    void readerEnded(Blob ended) override;

private:
    std::weak_ptr<Connection> connection_;
};

// The inference service's view of the application, on the connection the call came from.
class InferenceClientProxy final : public QorInferenceClientInterface {
public:
    explicit InferenceClientProxy(std::weak_ptr<Connection> connection) : connection_(std::move(connection)) {}
    void token(std::string id, std::string piece) override;

private:
    std::weak_ptr<Connection> connection_;
};

} // namespace qor
