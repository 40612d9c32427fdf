#pragma once

#include "services/Message.h"
#include "services/CopyMessages.h"
#include "services/PageMessages.h"
#include "services/ServiceProcess.h"
#include "services/SharedBytes.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qor {

class Gate;

// The page service reads no PDF itself: each read runs in a reader process of its own program,
// one read at a time, under its own memory limit. Whatever a PDF makes the engines do there (run
// on past every deadline they check, abort when memory runs out, overflow the stack), it ends that
// read alone: a reader that gives no answer within the read's budget is ended, and one that ended
// is started again for the next read. The other readers' reads go on.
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

    // As many readers as the gate lets reads in at once; each is started on first need, with the
    // reader's option and its data limit after `program`'s own arguments.
    ReaderProcesses(Gate& places, ServiceLaunch program, std::size_t dataLimit, Budgets budgets);
    ReaderProcesses(const ReaderProcesses&) = delete;
    ReaderProcesses& operator=(const ReaderProcesses&) = delete;

    // The reader's reply to an encoded request, or that read's failure.
    Message read(const Blob& request, const PageRequest& decoded, const SharedBytes& pdf);
    // The reader's encoded CopyReply to an encoded request, having written the copy into the file,
    // or the copy's failure; its budget is the request's.
    Blob copy(const Blob& request, const CopyRequest& decoded, const SharedBytes& pdf, UniqueFd file);

    // The readers running now.
    std::vector<pid_t> running();

private:
    struct Reader {
        std::shared_ptr<ServiceConnection> service;
        std::optional<SharedBytes::FileIdentity> lastFile;
        bool busy = false;
    };

    // What a failed call of a reader is answered with, in that call's words.
    struct Failures {
        std::string tooLong;     // past the budget
        std::string outOfMemory; // the reader ran out of memory
        std::string ended;       // the reader ended otherwise
        ErrorCode endedAs;
    };

    Reader& take(const SharedBytes& pdf);
    void giveBack(Reader& reader, const SharedBytes& pdf);
    // Runs one call on an idle reader: `start` sends it over the reader's proxy with the callback
    // that takes its reply, `fail` makes a failure's answer of a text and a kind.
    template <class Value, class Start, class Fail>
    Value onReader(const SharedBytes& pdf, std::chrono::milliseconds budget, const Failures& failures, Start start,
                   Fail fail);

    Gate& places_;
    const Budgets budgets_;
    std::mutex mutex_;
    std::vector<Reader> readers_;
};

namespace ReaderProcess {
// The option that makes the page service's program a reader, and the one that gives its data limit.
inline constexpr const char* option = "--reader";
inline constexpr const char* dataLimitOption = "--data-limit";
// A read's reply that is its failure alone.
Message failure(const std::string& description, ErrorCode code = ErrorCode::failed);
// The same of a copy: an encoded CopyReply.
Blob copyFailure(const std::string& description, ErrorCode code = ErrorCode::failed);
// The data limit the arguments give a reader, or nothing when they don't make the program one.
std::optional<std::size_t> dataLimit(int argc, char** argv);
// Makes this process a reader under that limit: an engine that aborts for want of memory ends it
// with `ReaderProcesses::outOfMemory`, so that its read is answered as such.
void become(std::size_t dataLimit);
} // namespace ReaderProcess

} // namespace qor
