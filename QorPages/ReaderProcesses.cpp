#include "QorPages/ReaderProcesses.h"

#include "QorPages/Gate.h"
#include "QorPages/ServiceMemory.h"
#include "services/MessageCoding.h"
#include "services/ServiceInterfaces.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <unistd.h>

namespace qor {

namespace {

std::string seconds(std::chrono::milliseconds budget) {
    const auto count = budget.count();
    if (count % 1000 == 0) return std::to_string(count / 1000);
    return std::to_string(double(count) / 1000);
}

bool ranOutOfMemory(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == ReaderProcesses::outOfMemory;
}

} // namespace

ReaderProcesses::ReaderProcesses(Gate& places, ServiceLaunch program, std::size_t dataLimit, Budgets budgets)
    : places_(places), budgets_(budgets) {
    program.arguments.push_back(ReaderProcess::option);
    program.arguments.push_back(ReaderProcess::dataLimitOption);
    program.arguments.push_back(std::to_string(dataLimit));
    for (int i = 0; i < places.limit(); ++i)
        readers_.push_back({std::make_shared<ServiceConnection>("reader", program), std::nullopt, false});
}

// A read of the file a reader read last finds it open there.
ReaderProcesses::Reader& ReaderProcesses::take(const SharedBytes& pdf) {
    const std::lock_guard lock(mutex_);
    Reader* idle = nullptr;
    for (auto& reader : readers_) {
        if (reader.busy) continue;
        if (pdf.mappedFile() && reader.lastFile == pdf.mappedFile()) {
            idle = &reader;
            break;
        }
        if (!idle) idle = &reader;
    }
    // The gate lets in no more reads than there are readers, so one is always idle.
    idle->busy = true;
    return *idle;
}

void ReaderProcesses::giveBack(Reader& reader, const SharedBytes& pdf) {
    const std::lock_guard lock(mutex_);
    reader.busy = false;
    reader.lastFile = pdf.mappedFile();
}

template <class Value, class Start, class Fail>
Value ReaderProcesses::onReader(const SharedBytes& pdf, std::chrono::milliseconds budget, const Failures& failures,
                                Start start, Fail fail) {
    return places_.run([&]() -> Value {
        Reader& reader = take(pdf);
        struct Back {
            ReaderProcesses& readers;
            Reader& reader;
            const SharedBytes& pdf;
            ~Back() { readers.giveBack(reader, pdf); }
        } back{*this, reader, pdf};
        auto connection = reader.service->connection();
        if (!connection) return fail(connection.error().message, ErrorCode::failed);
        auto answer = std::make_shared<std::promise<Result<Value>>>();
        auto future = answer->get_future();
        start(PagesXPCProxy(reader.service), [answer](Result<Value> reply) { answer->set_value(std::move(reply)); });
        if (future.wait_for(budget + budgets_.grace) == std::future_status::timeout) {
            // Ending the connection ends the reader, whatever it is doing.
            reader.service->invalidate();
            future.wait();
            return fail(failures.tooLong + seconds(budget) + " seconds", ErrorCode::timedOut);
        }
        auto reply = future.get();
        if (reply) return std::move(reply.value());
        if (reply.error().kind == ConnectionError::Kind::invalid) return fail(reply.error().message, ErrorCode::failed);
        if (ranOutOfMemory(connection.value()->exitStatus())) return fail(failures.outOfMemory, ErrorCode::outOfMemory);
        return fail(failures.ended, failures.endedAs);
    });
}

Message ReaderProcesses::read(const Blob& request, const PageRequest& decoded, const SharedBytes& pdf) {
    const bool recognizes = (decoded.recognize || decoded.lineBoxes) && !decoded.view;
    const std::string page = std::to_string(decoded.page + 1);
    const Failures failures{"page " + page + " took longer than ",
                            "not enough memory to read page " + std::to_string(decoded.page),
                            "reading page " + page + " ended the page reader", ErrorCode::failed};
    return onReader<Message>(
        pdf, recognizes ? budgets_.recognizing : budgets_.read, failures,
        [&](PagesXPCProxy proxy, MessageReply reply) { proxy.read(request, pdf, std::move(reply)); },
        [](const std::string& text, ErrorCode code) { return ReaderProcess::failure(text, code); });
}

Blob ReaderProcesses::copy(const Blob& request, const CopyRequest& decoded, const SharedBytes& pdf, UniqueFd file) {
    static const Failures failures{"the copy took longer than ", "not enough memory to make the copy",
                                   "making the copy ended the page reader", ErrorCode::serviceEnded};
    return onReader<Blob>(
        pdf, decoded.budget(), failures,
        [&](PagesXPCProxy proxy, BlobReply reply) { proxy.copy(request, pdf, std::move(file), std::move(reply)); },
        [](const std::string& text, ErrorCode code) { return ReaderProcess::copyFailure(text, code); });
}

std::vector<pid_t> ReaderProcesses::running() {
    std::vector<pid_t> out;
    const std::lock_guard lock(mutex_);
    for (auto& reader : readers_)
        if (auto connection = reader.service->runningConnection()) out.push_back(connection->processId());
    return out;
}

namespace ReaderProcess {

Message failure(const std::string& description, ErrorCode code) {
    PageReply reply;
    reply.error = description;
    reply.errorCode = code;
    return {XPCCoding::encode(reply)};
}

Blob copyFailure(const std::string& description, ErrorCode code) {
    CopyReply reply;
    reply.error = description;
    reply.errorCode = code;
    return XPCCoding::encode(reply);
}

namespace {

// An engine that finds no memory says so and aborts (poppler's allocator), or throws what nobody
// catches; either way the allocation that failed left ENOMEM behind on the aborting thread.
void aborted(int) {
    if (errno == ENOMEM) ::_exit(ReaderProcesses::outOfMemory);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

} // namespace

std::optional<std::size_t> dataLimit(int argc, char** argv) {
    bool reader = false;
    std::optional<std::size_t> limit;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == option) reader = true;
        if (argument == dataLimitOption && i + 1 < argc) limit = std::strtoull(argv[i + 1], nullptr, 10);
    }
    if (!reader) return std::nullopt;
    return limit.value_or(ServiceMemory::defaultLimit());
}

void become(std::size_t dataLimit) {
    ServiceMemory::limit(dataLimit);
    std::signal(SIGABRT, aborted);
}

} // namespace ReaderProcess

} // namespace qor
