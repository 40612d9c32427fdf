#pragma once

#include "services/PageMessages.h"
#include "services/ServiceProcess.h"
#include "services/SharedBytes.h"
#include "services/ServiceInterfaces.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace qor {

struct ArchiveRequest;
struct CopyRequest;
struct CopyReply;
struct SampleRequest;
class MemoryWaits;

// A call that outlived its deadline; that of a page read names its page and the deadline, "page N
// took longer than S seconds".
struct PagesTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit PagesTimeout(const PageFailure& failure) : std::runtime_error(text(failure)), failure(failure) {}
    std::optional<PageFailure> failure;
};

// The connection failed under a call: the service crashed, quit or could not be reached.
struct PagesConnectionError : std::runtime_error {
    explicit PagesConnectionError(ConnectionError e) : std::runtime_error(e.message), error(std::move(e)) {}
    ConnectionError error;
};

// The application's side of the page service. The service starts on the first read;
// several reads may be in flight at once from different threads. Each client has a service process
// of its own, whose memory and its readers' come from the application's budget (PageMemory): its
// start takes its own share and room for its first reader, so that a service that runs can read,
// and a request that can't have any is answered with ErrorCode::memoryInUse, never thrown. While the
// budget is short, a service that nothing is asked of may be ended for others, and starts again
// with the next request.
class PagesClient {
public:
    explicit PagesClient(std::string serviceName);
    // The application's own page service.
    PagesClient();
    ~PagesClient();
    PagesClient(const PagesClient&) = delete;
    PagesClient& operator=(const PagesClient&) = delete;

    const std::string& serviceName() const { return serviceName_; }
    // One page read. A reply whose error is set is returned, not thrown, with the fields of its
    // failure read from its text where a service of an earlier build sent none; transport and
    // decoding failures are thrown.
    PageReply read(const PageRequest& request, const SharedBytes& pdf);
    // The same with a deadline; when it passes the service is ended and PagesTimeout thrown.
    PageReply read(const PageRequest& request, const SharedBytes& pdf, std::chrono::duration<double> timeout);
    // The same, given up once stop is requested: none then, and the service's reply is dropped
    // when it comes.
    std::optional<PageReply> read(const PageRequest& request, const SharedBytes& pdf,
                                  std::chrono::duration<double> timeout, std::stop_token stop);
    // The same without waiting and without a deadline of its own: done runs once, on a thread of
    // the connection, with the reply or the failure that took its place. Starting the service
    // may take a moment, so this too is for threads other than the GUI's.
    void read(const PageRequest& request, const SharedBytes& pdf, std::function<void(Result<PageReply>)> done);
    // Writes the picture's PDF into `pdf`, an open and empty file, in the service. A reply whose
    // refusal or error is set is returned, not thrown; transport and decoding failures are thrown,
    // and when the deadline passes the service is ended and PagesTimeout thrown.
    PictureReply convert(const PictureRequest& request, const SharedBytes& picture, UniqueFd pdf,
                         std::chrono::duration<double> timeout);
    // Writes the PDF's searchable copy into `copy`, an open and empty file, in the service. A reply
    // whose error is set is returned, not thrown; transport and decoding failures are thrown, and
    // when the deadline passes the service is ended and PagesTimeout thrown.
    CopyReply copy(const CopyRequest& request, const SharedBytes& pdf, UniqueFd copy,
                   std::chrono::duration<double> timeout);
    // The same of the archive copy of a searchable copy, written into `archive`.
    CopyReply archive(const ArchiveRequest& request, const SharedBytes& copy, UniqueFd archive,
                      std::chrono::duration<double> timeout);
    // The same of a PDF printed as one tall page, cut into Letter pages written into `pages`.
    CopyReply letters(const SharedBytes& printed, UniqueFd pages, std::chrono::duration<double> timeout);
    // The same of a sample written from lines of text into `pdf`.
    CopyReply samples(const SampleRequest& request, UniqueFd pdf, std::chrono::duration<double> timeout);
    // The reply with its failure's fields read from its text where its service, of an earlier
    // build, sent none.
    static PageReply withFailureFields(PageReply reply);
    // How long this client's asks for memory (its service's own share, its readers') have waited
    // so far, overlapping asks counted once and one still waiting included. No deadline here
    // counts that time: a read that waits for others to give memory back is not a slow read.
    std::chrono::steady_clock::duration memoryWaited() const;
    // Asks the service to exit and drops the connection; the next read starts a fresh one.
    void quit();
    // Quits the service of every client in the process, whichever part of the application made it:
    // at a lock, each may hold what it read of the library's documents.
    static void quitEvery();

private:
    class Holder;

    std::future<Result<Message>> send(const PageRequest& request, const SharedBytes& pdf);
    // The reply of a call that writes a file, made by `call` and waited for until the deadline;
    // `what` names it in the timeout, and `refused` is the reply when no memory can be had.
    Blob awaited(const std::function<void(BlobReply)>& call, std::chrono::duration<double> timeout,
                 const std::string& what, const Blob& refused);
    static PageReply decoded(Result<Message> reply);
    // Waits for `reply` until `timeout` has passed since `since` beside the time waited for memory
    // meanwhile (`waitedBefore` then); false when it passed first. A stop ends the wait at once.
    template <class Future>
    bool answeredWithin(const Future& reply, std::chrono::duration<double> timeout,
                        std::chrono::steady_clock::time_point since, std::chrono::steady_clock::duration waitedBefore,
                        std::stop_token stop = {}) const;

    std::string serviceName_;
    std::shared_ptr<MemoryWaits> waits_;
    std::shared_ptr<ServiceConnection> service_;
    std::shared_ptr<Holder> holder_;
    PagesProxy proxy_;
};

} // namespace qor
