#include "QorPages/ReaderProcesses.h"

#include "QorPages/Gate.h"
#include "QorPages/PageMemory.h"
#include "QorPages/ServiceMemory.h"
#include "services/Connection.h"
#include "services/MessageCoding.h"
#include "services/ServiceInterfaces.h"

#include <leptonica/allheaders.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <type_traits>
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

// Whether a read's reply is that memory ran out. Only a failure names its kind, and it carries no
// picture: other replies are not decoded again.
bool ranOutOfMemory(const Message& reply) {
    if (reply.bytes || reply.blob.find("\"errorCode\"") == std::string::npos) return false;
    try {
        return MessageCoding::decode<PageReply>(reply.blob).errorCode == ErrorCode::outOfMemory;
    } catch (const std::exception&) {
        return false;
    }
}

// Waits for a reader's reply until `deadline`, receiving it on this thread, which spares the
// hand-off from the connection's reader on every page. A call that failed before it was sent is
// answered from a task thread, which wakes no one here: in short turns, it is seen at a turn's end.
template <class Value>
bool receivedHere(Connection& connection, const std::future<Value>& reply,
                  std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono_literals;
    const auto ready = [&] { return reply.wait_for(0s) == std::future_status::ready; };
    while (!ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        connection.receiveUntil(ready, std::min(deadline, now + 20ms));
    }
    return true;
}

// The files whose next reads go to the large reader at once.
constexpr std::size_t largeFilesKept = 16;

} // namespace

ReaderProcesses::Pool::Pool(int count, std::size_t dataLimit, ServiceLaunch program) : places(count), limit(dataLimit) {
    program.arguments.push_back(ReaderProcess::option);
    program.arguments.push_back(ReaderProcess::dataLimitOption);
    program.arguments.push_back(std::to_string(dataLimit));
    program.dataLimit = dataLimit;
    for (int i = 0; i < count; ++i)
        readers.push_back({std::make_shared<ServiceConnection>("reader", program), std::nullopt, false});
}

ReaderProcesses::ReaderProcesses(ServiceMemory::ReaderShares shares, ServiceLaunch program, Budgets budgets,
                                 std::shared_ptr<Leases> leases)
    : budgets_(budgets), leases_(std::move(leases)), small_(shares.small, shares.smallLimit, program),
      large_(1, shares.largeLimit, program) {
    for (Pool* pool : {&small_, &large_})
        for (Reader& reader : pool->readers)
            reader.service->setStarting([this, &reader, limit = pool->limit] { return starting(reader, limit); });
}

namespace {

// A reader's lease, given back once its process has ended.
struct Lent {
    Lent(std::shared_ptr<ReaderProcesses::Leases> leases, std::size_t bytes)
        : leases(std::move(leases)), bytes(bytes) {}
    ~Lent() { leases->ended(bytes); }
    std::shared_ptr<ReaderProcesses::Leases> leases;
    std::size_t bytes;
};

} // namespace

Result<ServiceStart> ReaderProcesses::starting(Reader& reader, std::size_t limit) {
    if (!leases_) return ServiceStart{};
    // Only the read that took the reader starts it, on its own thread.
    if (!std::exchange(reader.lent, false) && !leases_->take(limit, true))
        return ConnectionError::invalid(PageMemory::refusal);
    ServiceStart start;
    start.held = std::make_shared<Lent>(leases_, limit);
    return start;
}

// A read of the file a reader read last finds it open there; otherwise a running reader spares a
// start. Where the application lends the memory and none is free for another reader at once, the
// read waits for a busy one, which each read leaves within its budget; with none busy, the start
// of the one it takes waits for memory.
ReaderProcesses::Reader& ReaderProcesses::take(Pool& pool, const SharedBytes& pdf) {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    for (;;) {
        Reader* running = nullptr;
        Reader* stopped = nullptr;
        bool othersRun = false;
        for (auto& reader : pool.readers) {
            // A busy reader still starting runs soon, or is given back at once when it can't.
            if (reader.busy) {
                othersRun = true;
                continue;
            }
            const bool up = reader.service->runningConnection() != nullptr;
            if (up && pdf.mappedFile() && reader.lastFile == pdf.mappedFile()) {
                running = &reader;
                break;
            }
            if (up && !running) running = &reader;
            if (!up && !stopped) stopped = &reader;
        }
        if (running) {
            running->busy = true;
            return *running;
        }
        // The gate lets in no more reads than there are readers, so one is always idle.
        stopped->busy = true;
        if (!leases_ || !othersRun) return *stopped;
        lock.unlock();
        const bool lent = leases_->take(pool.limit, false);
        lock.lock();
        if (lent) {
            stopped->lent = true;
            return *stopped;
        }
        stopped->busy = false;
        readerFree_.wait_for(lock, 50ms);
    }
}

void ReaderProcesses::giveBack(Reader& reader, const SharedBytes& pdf) {
    {
        const std::lock_guard lock(mutex_);
        reader.busy = false;
        reader.lastFile = pdf.mappedFile();
    }
    readerFree_.notify_all();
}

void ReaderProcesses::endIdle() {
    std::vector<Reader*> idle;
    {
        const std::lock_guard lock(mutex_);
        for (Pool* pool : {&small_, &large_})
            for (Reader& reader : pool->readers)
                if (!reader.busy && reader.service->runningConnection()) {
                    reader.busy = true;
                    idle.push_back(&reader);
                }
    }
    for (Reader* reader : idle) reader->service->invalidate();
    {
        const std::lock_guard lock(mutex_);
        for (Reader* reader : idle) reader->busy = false;
    }
    readerFree_.notify_all();
}

bool ReaderProcesses::large(const PageRequest& request) {
    constexpr double letterAt300 = 8.5 * 300 * 11 * 300;
    if (request.view)
        return request.view->kind == PageView::picture &&
               double(request.view->width) * double(request.view->height) > letterAt300;
    return request.dpi > 300 && (request.wantsImage || request.recognize || request.lineBoxes);
}

bool ReaderProcesses::needsLarge(const SharedBytes& pdf) {
    const auto file = pdf.mappedFile();
    if (!file) return false;
    const std::lock_guard lock(mutex_);
    return std::find(largeFiles_.begin(), largeFiles_.end(), *file) != largeFiles_.end();
}

void ReaderProcesses::remember(const SharedBytes& pdf) {
    const auto file = pdf.mappedFile();
    if (!file) return;
    const std::lock_guard lock(mutex_);
    std::erase(largeFiles_, *file);
    largeFiles_.push_front(*file);
    if (largeFiles_.size() > largeFilesKept) largeFiles_.pop_back();
}

template <class Value, class Start, class Fail>
Value ReaderProcesses::onReader(Pool& pool, const SharedBytes& pdf, std::chrono::milliseconds budget,
                                const Failures& failures, Start start, Fail fail) {
    return pool.places.run([&]() -> Value {
        Reader& reader = take(pool, pdf);
        struct Back {
            ReaderProcesses& readers;
            Reader& reader;
            const SharedBytes& pdf;
            ~Back() { readers.giveBack(reader, pdf); }
        } back{*this, reader, pdf};
        auto connection = reader.service->connection();
        // Memory lent for a start that didn't happen goes back.
        if (std::exchange(reader.lent, false)) leases_->ended(pool.limit);
        if (!connection && connection.error().message == PageMemory::refusal)
            return fail(PageMemory::refusal, ErrorCode::memoryInUse);
        if (!connection) return fail(connection.error().message, ErrorCode::failed);
        auto answer = std::make_shared<std::promise<Result<Value>>>();
        auto future = answer->get_future();
        start(PagesProxy(reader.service), [answer](Result<Value> reply) { answer->set_value(std::move(reply)); });
        if (!receivedHere(*connection.value(), future, std::chrono::steady_clock::now() + budget + budgets_.grace)) {
            // Ending the connection ends the reader, whatever it is doing.
            reader.service->invalidate();
            future.wait();
            return fail(failures.tooLong + seconds(budget) + " seconds", ErrorCode::timedOut);
        }
        auto reply = future.get();
        if (reply) {
            // A reader whose memory ran out inside a read may still hold what it could not free (the
            // documents it keeps open, a heap cut up to its limit), and the next read given to it
            // ran out too: it is ended, and the next read starts a new one.
            if constexpr (std::is_same_v<Value, Message>)
                if (ranOutOfMemory(reply.value())) reader.service->invalidate();
            return std::move(reply.value());
        }
        if (reply.error().kind == ConnectionError::Kind::invalid) return fail(reply.error().message, ErrorCode::failed);
        if (ranOutOfMemory(connection.value()->exitStatus())) return fail(failures.outOfMemory, ErrorCode::outOfMemory);
        return fail(failures.ended, failures.endedAs);
    });
}

Message ReaderProcesses::read(const Blob& request, const PageRequest& decoded, const SharedBytes& pdf) {
    const bool recognizes = (decoded.recognize || decoded.lineBoxes) && !decoded.view;
    const std::chrono::milliseconds budget = recognizes ? budgets_.recognizing : budgets_.read;
    const std::string page = std::to_string(decoded.page + 1);
    const Failures failures{"page " + page + " took longer than ",
                            "not enough memory to read page " + std::to_string(decoded.page),
                            "reading page " + page + " ended the page reader", ErrorCode::failed};
    // A reader ended at its budget is said as the reader says its own budget's end, without a step.
    PageFailure overBudget{PageFailure::Kind::tooLong, decoded.page + 1};
    overBudget.seconds = std::chrono::duration<double>(budget).count();
    const auto readIn = [&](Pool& pool) {
        return onReader<Message>(
            pool, pdf, budget, failures,
            [&](PagesProxy proxy, MessageReply reply) { proxy.read(request, pdf, std::move(reply)); },
            [&](const std::string& text, ErrorCode code) {
                if (code == ErrorCode::timedOut) return ReaderProcess::failure(overBudget, code);
                return ReaderProcess::failure(text, code);
            });
    };
    if (large(decoded) || needsLarge(pdf)) return readIn(large_);
    Message reply = readIn(small_);
    if (!ranOutOfMemory(reply)) return reply;
    remember(pdf);
    return readIn(large_);
}

template <class Start>
Blob ReaderProcesses::writing(const SharedBytes& bytes, std::chrono::milliseconds budget, const Failures& failures,
                              Start start) {
    // A written file may draw or hold every page at once: it is made by the large reader.
    return onReader<Blob>(large_, bytes, budget, failures, start, [](const std::string& text, ErrorCode code) {
        return ReaderProcess::copyFailure(text, code);
    });
}

Blob ReaderProcesses::copy(const Blob& request, const CopyRequest& decoded, const SharedBytes& pdf, UniqueFd file) {
    static const Failures failures{"the copy took longer than ", "not enough memory to make the copy",
                                   "making the copy ended the page reader", ErrorCode::serviceEnded};
    return writing(pdf, decoded.budget(), failures, [&](PagesProxy proxy, BlobReply reply) {
        proxy.copy(request, pdf, std::move(file), std::move(reply));
    });
}

Blob ReaderProcesses::archive(const Blob& request, const SharedBytes& copy, UniqueFd file) {
    static const Failures failures{"the archive copy took longer than ", "not enough memory to make the archive copy",
                                   "making the archive copy ended the page reader", ErrorCode::serviceEnded};
    return writing(copy, budgets_.read, failures, [&](PagesProxy proxy, BlobReply reply) {
        proxy.archive(request, copy, std::move(file), std::move(reply));
    });
}

Blob ReaderProcesses::letters(const Blob& request, const SharedBytes& printed, UniqueFd file) {
    static const Failures failures{"cutting the pages took longer than ", "not enough memory to cut the pages",
                                   "cutting the pages ended the page reader", ErrorCode::serviceEnded};
    return writing(printed, budgets_.read, failures, [&](PagesProxy proxy, BlobReply reply) {
        proxy.letters(request, printed, std::move(file), std::move(reply));
    });
}

Blob ReaderProcesses::samples(const Blob& request, UniqueFd file) {
    static const Failures failures{"the sample took longer than ", "not enough memory to write the sample",
                                   "writing the sample ended the page reader", ErrorCode::serviceEnded};
    const SharedBytes none;
    return writing(none, budgets_.read, failures, [&](PagesProxy proxy, BlobReply reply) {
        proxy.samples(request, none, std::move(file), std::move(reply));
    });
}

Blob ReaderProcesses::convert(const Blob& request, const SharedBytes& picture, UniqueFd file) {
    static const Failures failures{"takes longer than ", "", "writing it as a PDF ended the page reader",
                                   ErrorCode::serviceEnded};
    return onReader<Blob>(
        large_, picture, budgets_.read, failures,
        [&](PagesProxy proxy, BlobReply reply) { proxy.convert(request, picture, std::move(file), std::move(reply)); },
        [](const std::string& text, ErrorCode code) {
            PictureReply reply;
            if (code == ErrorCode::timedOut)
                reply.refusal = text + " to decode";
            else if (code == ErrorCode::outOfMemory)
                reply.refusal = PictureReply::tooMuchMemory;
            else if (code == ErrorCode::memoryInUse)
                reply.refusal = PageMemory::pictureRefusal;
            else
                reply.error = text;
            return MessageCoding::encode(reply);
        });
}

void ReaderProcesses::endAll() {
    for (Pool* pool : {&small_, &large_})
        for (Reader& reader : pool->readers)
            if (auto connection = reader.service->runningConnection()) connection->endNow(std::chrono::seconds(1));
}

std::vector<pid_t> ReaderProcesses::running() {
    std::vector<pid_t> out;
    for (Pool* pool : {&small_, &large_})
        for (auto& reader : pool->readers)
            if (auto connection = reader.service->runningConnection()) out.push_back(connection->processId());
    return out;
}

std::optional<pid_t> ReaderProcesses::runningLarge() {
    if (auto connection = large_.readers.front().service->runningConnection()) return connection->processId();
    return std::nullopt;
}

namespace ReaderProcess {

Message failure(const std::string& description, ErrorCode code) {
    PageReply reply;
    reply.error = description;
    reply.errorCode = code;
    return {MessageCoding::encode(reply)};
}

Message failure(const PageFailure& named, ErrorCode code) {
    PageReply reply;
    reply.error = text(named);
    reply.errorCode = code;
    reply.failure = named;
    return {MessageCoding::encode(reply)};
}

Blob copyFailure(const std::string& description, ErrorCode code) {
    CopyReply reply;
    reply.error = description;
    reply.errorCode = code;
    return MessageCoding::encode(reply);
}

namespace {

// An engine that finds no memory says so and aborts (poppler's allocator), or throws what nobody
// catches; either way the allocation that failed left ENOMEM behind on the aborting thread.
void aborted(int) {
    if (errno == ENOMEM) ::_exit(ReaderProcesses::outOfMemory);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

// Leptonica takes a picture's memory for Tesseract, which writes into it unchecked: a picture that
// found no memory was written through a null pointer. It ends the reader as out of memory instead.
void* pictureMemory(std::size_t bytes) {
    void* room = std::malloc(bytes);
    if (room || bytes == 0) return room;
    errno = ENOMEM;
    std::abort();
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
    setPixMemoryManager(pictureMemory, std::free);
}

} // namespace ReaderProcess

} // namespace qor
