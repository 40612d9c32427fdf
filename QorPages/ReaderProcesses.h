#pragma once

#include "QorPages/Gate.h"
#include "QorPages/ServiceMemory.h"
#include "services/Message.h"
#include "services/CopyMessages.h"
#include "services/PageMessages.h"
#include "services/ServiceProcess.h"
#include "services/SharedBytes.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// The page service reads no PDF itself: each read runs in a reader process of its own program,
// one read at a time, under its own memory limit. Whatever a PDF makes the engines do there (run
// on past every deadline they check, abort when memory runs out, overflow the stack), it ends that
// read alone: a reader that gives no answer within the read's budget is ended, and one that ended
// is started again for the next read. The other readers' reads go on.
//
// Most reads take a few megabytes, and run in small readers, one a core and one more; what needs
// more than a small reader may hold runs in the one large reader, which has as much memory as all
// the small ones together. A read that runs out of memory in a small reader is read again in the large one,
// and so are the next reads of its file, whose document the large reader then keeps open.
class ReaderProcesses {
public:
    // The exit status of a reader that ran out of memory.
    static constexpr int outOfMemory = 75;

    struct Budgets {
        std::chrono::milliseconds read;
        std::chrono::milliseconds recognizing; // for a read that recognises its page
        // How long past its budget a read is still waited for, so that a reader that noticed the
        // budget answers with the step it was at.
        std::chrono::milliseconds grace{std::chrono::seconds(5)};
    };

    // Where the readers' memory comes from when the application lends it: a reader's data limit
    // is asked for before the reader starts, and given back once it has ended.
    class Leases {
    public:
        virtual ~Leases() = default;
        // Whether a reader may start under `bytes`; with `wait` the answer may wait until others
        // give memory back.
        virtual bool take(std::size_t bytes, bool wait) = 0;
        virtual void ended(std::size_t bytes) = 0;
    };

    // Each reader is started on first need, with the reader's option and its data limit after
    // `program`'s own arguments. With leases, a read that finds no memory for another reader at
    // once waits for one of those busy; where none is, its reader's start waits for memory,
    // and a read that gets none is answered as ErrorCode::memoryInUse.
    ReaderProcesses(ServiceMemory::ReaderShares shares, ServiceLaunch program, Budgets budgets,
                    std::shared_ptr<Leases> leases = nullptr);
    ReaderProcesses(const ReaderProcesses&) = delete;
    ReaderProcesses& operator=(const ReaderProcesses&) = delete;

    // The reader's reply to an encoded request, or that read's failure.
    Message read(const Blob& request, const PageRequest& decoded, const SharedBytes& pdf);
    // The reader's encoded CopyReply to an encoded request, having written the copy into the file,
    // or the copy's failure; its budget is the request's. A copy may draw every page as a picture:
    // it is made by the large reader.
    Blob copy(const Blob& request, const CopyRequest& decoded, const SharedBytes& pdf, UniqueFd file);
    // The same of an archive copy made of a searchable copy, and of a printed page cut into Letter
    // pages, each under a read's budget.
    Blob archive(const Blob& request, const SharedBytes& copy, UniqueFd file);
    Blob letters(const Blob& request, const SharedBytes& printed, UniqueFd file);
    // The same of a sample written from lines of text, under a read's budget.
    Blob samples(const Blob& request, UniqueFd file);
    // The reader's encoded PictureReply, having written the picture's PDF into the file, under a
    // read's budget: a picture that runs past it or out of the reader's memory is refused, one that
    // ends the reader otherwise is damaged.
    Blob convert(const Blob& request, const SharedBytes& picture, UniqueFd file);

    // Ends the readers that no read uses now.
    void endIdle();
    // Ends every reader and waits until each has ended: a service that quits leaves none behind to
    // hold the memory it was lent.
    void endAll();

    // The readers running now, the large one last when it runs.
    std::vector<pid_t> running();
    // The large reader while it runs.
    std::optional<pid_t> runningLarge();

    // A read that draws a picture of more pixels than a letter page has at 300 dpi, which the large
    // reader makes at once. Others may still meet a page larger than they expect; a small reader's
    // limit bounds them, and the large reader reads them again.
    static bool large(const PageRequest& request);

private:
    struct Reader {
        std::shared_ptr<ServiceConnection> service;
        std::optional<SharedBytes::FileIdentity> lastFile;
        bool busy = false;
        bool lent = false; // its next start has its memory already
    };

    // Readers under one data limit, and the gate that lets in as many reads as there are readers.
    struct Pool {
        Pool(int readers, std::size_t dataLimit, ServiceLaunch program);
        Gate places;
        std::size_t limit;
        std::vector<Reader> readers;
    };

    // What a failed call of a reader is answered with, in that call's words.
    struct Failures {
        std::string tooLong;     // past the budget
        std::string outOfMemory; // the reader ran out of memory
        std::string ended;       // the reader ended otherwise
        ErrorCode endedAs;
    };

    Reader& take(Pool& pool, const SharedBytes& pdf);
    // What a reader's start asks for first: its memory, when the application lends it.
    Result<ServiceStart> starting(Reader& reader, std::size_t limit);
    void giveBack(Reader& reader, const SharedBytes& pdf);
    // A call that writes one file, answered by an encoded CopyReply, made by the large reader.
    template <class Start>
    Blob writing(const SharedBytes& bytes, std::chrono::milliseconds budget, const Failures& failures, Start start);
    // Runs one call on an idle reader of the pool: `start` sends it over the reader's proxy with the callback
    // that takes its reply, `fail` makes a failure's answer of a text and a kind.
    template <class Value, class Start, class Fail>
    Value onReader(Pool& pool, const SharedBytes& pdf, std::chrono::milliseconds budget, const Failures& failures,
                   Start start, Fail fail);
    // Whether the file ran out of memory in a small reader lately; `remember` makes it so.
    bool needsLarge(const SharedBytes& pdf);
    void remember(const SharedBytes& pdf);

    const Budgets budgets_;
    const std::shared_ptr<Leases> leases_;
    Pool small_;
    Pool large_;
    std::mutex mutex_;
    std::condition_variable readerFree_;
    std::deque<SharedBytes::FileIdentity> largeFiles_; // the most recent first
};

namespace ReaderProcess {
// The option that makes the page service's program a reader, and the one that gives its data limit.
inline constexpr const char* option = "--reader";
inline constexpr const char* dataLimitOption = "--data-limit";
// A read's reply that is its failure alone.
Message failure(const std::string& description, ErrorCode code = ErrorCode::failed);
// The same of a failure that names its numbers.
Message failure(const PageFailure& named, ErrorCode code);
// The same of a copy: an encoded CopyReply.
Blob copyFailure(const std::string& description, ErrorCode code = ErrorCode::failed);
// The data limit the arguments give a reader, or nothing when they don't make the program one.
std::optional<std::size_t> dataLimit(int argc, char** argv);
// Makes this process a reader under that limit: an engine that aborts for want of memory ends it
// with `ReaderProcesses::outOfMemory`, so that its read is answered as such, and so does a
// recognition picture that finds no memory.
void become(std::size_t dataLimit);
} // namespace ReaderProcess

} // namespace qor
