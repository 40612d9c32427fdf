#include "QorPages/PagesClient.h"

#include "QorPages/PageMemory.h"
#include "QorPages/ServiceMemory.h"
#include "services/CopyMessages.h"
#include "services/ServiceName.h"
#include "services/MessageCoding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace qor {

// The time a client's asks for memory waited, overlapping asks counted once.
class MemoryWaits {
public:
    // Held by an ask while it may wait.
    std::shared_ptr<void> waiting() {
        const std::lock_guard lock(mutex_);
        if (asks_++ == 0) since_ = std::chrono::steady_clock::now();
        return std::shared_ptr<void>(static_cast<void*>(this), [this](void*) {
            const std::lock_guard ended(mutex_);
            if (--asks_ == 0) total_ += std::chrono::steady_clock::now() - since_;
        });
    }

    std::chrono::steady_clock::duration total() const {
        const std::lock_guard lock(mutex_);
        return total_ + (asks_ > 0 ? std::chrono::steady_clock::now() - since_ : std::chrono::steady_clock::duration{});
    }

private:
    mutable std::mutex mutex_;
    int asks_ = 0;
    std::chrono::steady_clock::time_point since_;
    std::chrono::steady_clock::duration total_{};
};

namespace {

// A deadline in the words a page read's deadline is said in.
std::string durationText(std::chrono::duration<double> timeout) {
    PageFailure deadline{PageFailure::Kind::deadline};
    deadline.seconds = timeout.count();
    return secondsText(deadline) + " seconds";
}

PagesTimeout pageTimeout(const PageRequest& request, std::chrono::duration<double> timeout) {
    PageFailure failure{PageFailure::Kind::deadline, request.page + 1};
    failure.seconds = timeout.count();
    return PagesTimeout(failure);
}

// Every client alive in the process, so that a lock reaches the services of all of them.
struct Clients {
    std::mutex mutex;
    std::vector<PagesClient*> all;
};

Clients& clients() {
    static auto* registry = new Clients; // never destroyed: clients may be static too
    return *registry;
}

bool refused(const ConnectionError& error) { return error.message == PageMemory::refusal; }

Blob refusedCopy() {
    CopyReply reply;
    reply.error = PageMemory::refusal;
    reply.errorCode = ErrorCode::memoryInUse;
    return MessageCoding::encode(reply);
}

// What one start of the service was lent: its own share with room for one small reader, and a
// lease for each further reader it started. A service that started can so always read: were its
// first reader to wait for memory, services that each hold their share while their readers wait
// could hold the whole budget, none of them idle, and nothing would come back.
struct Lent {
    Lent(PageMemory::Lease own, std::size_t ownBytes, std::size_t reserved)
        : own(std::move(own)), ownBytes(ownBytes), reserved(reserved) {}
    struct Reader {
        std::int64_t bytes;
        PageMemory::Lease lease; // none for the reader in the reserved room
    };
    PageMemory::Lease own;
    const std::size_t ownBytes;
    const std::size_t reserved;
    std::mutex mutex;
    bool reservedTaken = false;
    std::vector<Reader> readers;
};

// The room a service's start takes for its first reader: a small reader's limit, as the service
// shares its memory on this computer's cores.
std::size_t readerRoom() { return ServiceMemory::readerShares(usableCores()).smallLimit; }

// The service's asks for its readers' memory, answered from the budget.
class ReaderAsks final : public QorPagesClientInterface {
public:
    ReaderAsks(std::weak_ptr<Lent> lent, std::weak_ptr<PageMemory::Holder> holder, std::shared_ptr<MemoryWaits> waits)
        : lent_(std::move(lent)), holder_(std::move(holder)), waits_(std::move(waits)) {}

    void reader(Blob request, BlobReply reply) override {
        const auto ask = MessageCoding::decode<ReaderMemory>(request);
        ReaderMemoryReply answer;
        if (ask.bytes > 0 && fromReserved(ask.bytes)) {
            answer.granted = true;
        } else if (ask.bytes > 0) {
            const auto asker = holder_.lock();
            const auto waiting = waits_->waiting();
            // Taken before the service's record is held: a service that ends meanwhile lets its
            // share go at once, and the lease then goes back with this call.
            PageMemory::Lease lease = PageMemory::shared().take(std::size_t(ask.bytes), ask.wait, asker.get());
            if (const auto lent = lent_.lock(); lent && lease) {
                const std::lock_guard lock(lent->mutex);
                lent->readers.push_back({ask.bytes, std::move(lease)});
                answer.granted = true;
            }
        }
        reply(MessageCoding::encode(answer));
    }

    void readerEnded(Blob ended) override {
        ReaderMemory reader;
        try {
            reader = MessageCoding::decode<ReaderMemory>(ended);
        } catch (const std::exception&) {
            return;
        }
        const auto lent = lent_.lock();
        if (!lent) return;
        const std::lock_guard lock(lent->mutex);
        // Readers of one limit are alike: a lease from the budget goes back first.
        auto found = std::find_if(lent->readers.begin(), lent->readers.end(),
                                  [&](const auto& kept) { return kept.bytes == reader.bytes && kept.lease; });
        if (found == lent->readers.end())
            found = std::find_if(lent->readers.begin(), lent->readers.end(),
                                 [&](const auto& kept) { return kept.bytes == reader.bytes; });
        if (found == lent->readers.end()) return;
        if (!found->lease) lent->reservedTaken = false;
        lent->readers.erase(found);
    }

private:
    // A reader in the room its service's start took, when that is free and large enough.
    bool fromReserved(std::int64_t bytes) {
        const auto lent = lent_.lock();
        if (!lent) return false;
        const std::lock_guard lock(lent->mutex);
        if (lent->reservedTaken || std::size_t(bytes) > lent->reserved) return false;
        lent->reservedTaken = true;
        lent->readers.push_back({bytes, nullptr});
        return true;
    }

    std::weak_ptr<Lent> lent_;
    std::weak_ptr<PageMemory::Holder> holder_;
    std::shared_ptr<MemoryWaits> waits_;
};

} // namespace

// What the budget may ask of this client's service, and the calls under way, which keep it from
// being ended for others.
class PagesClient::Holder final : public PageMemory::Holder, public std::enable_shared_from_this<Holder> {
public:
    explicit Holder(std::weak_ptr<ServiceConnection> service) : service_(std::move(service)) {}

    // Held by a call from its start to its answer.
    std::shared_ptr<void> busy() {
        const std::lock_guard lock(ending_);
        ++calls_;
        return std::shared_ptr<void>(static_cast<void*>(this), [self = shared_from_this()](void*) {
            self->since_.store(std::chrono::steady_clock::now().time_since_epoch().count());
            --self->calls_;
        });
    }

    void giveBack() override {
        if (auto service = service_.lock()) PagesProxy(service).giveBack();
    }

    bool endIfIdle() override {
        const std::unique_lock lock(ending_, std::try_to_lock);
        if (!lock || calls_ > 0) return false;
        const auto service = service_.lock();
        if (!service || !service->runningConnection()) return false;
        PagesProxy(service).quit();
        service->endGracefully(std::chrono::seconds(2));
        return true;
    }

    std::chrono::steady_clock::time_point idleSince() const override {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since_.load()));
    }

    std::size_t holds() const override {
        const std::lock_guard lock(keptMutex_);
        const auto kept = kept_.lock();
        return kept ? *kept : 0;
    }

    // What the service's current start keeps while it runs.
    void keeps(std::weak_ptr<const std::size_t> bytes) {
        const std::lock_guard lock(keptMutex_);
        kept_ = std::move(bytes);
    }

private:
    std::weak_ptr<ServiceConnection> service_;
    mutable std::mutex keptMutex_;
    std::weak_ptr<const std::size_t> kept_;
    std::mutex ending_;
    std::atomic<int> calls_ = 0;
    std::atomic<std::chrono::steady_clock::rep> since_ = std::chrono::steady_clock::now().time_since_epoch().count();
};

PagesClient::PagesClient(std::string serviceName)
    : serviceName_(std::move(serviceName)), waits_(std::make_shared<MemoryWaits>()),
      service_(std::make_shared<ServiceConnection>(serviceName_)), holder_(std::make_shared<Holder>(service_)),
      proxy_(service_) {
    service_->setStarting([holder = std::weak_ptr<Holder>(holder_), waits = waits_]() -> Result<ServiceStart> {
        const auto asker = holder.lock();
        const std::size_t room = readerRoom();
        PageMemory::Lease own = [&] {
            const auto waiting = waits->waiting();
            return PageMemory::shared().take(PageMemory::serviceShare + room, true, asker.get());
        }();
        if (!own) return ConnectionError::invalid(PageMemory::refusal);
        auto lent = std::make_shared<Lent>(std::move(own), PageMemory::serviceShare + room, room);
        if (asker) asker->keeps(std::shared_ptr<const std::size_t>(lent, &lent->ownBytes));
        ServiceStart start;
        start.arguments = {PageMemory::leasedOption, std::to_string(PageMemory::serviceShare)};
        start.dataLimit = PageMemory::serviceShare;
        start.exported = ServiceInterfaces::pagesClient(std::make_shared<ReaderAsks>(lent, holder, waits));
        start.held = std::move(lent);
        return start;
    });
    PageMemory::shared().add(holder_);
    const std::lock_guard lock(clients().mutex);
    clients().all.push_back(this);
}

PagesClient::~PagesClient() {
    const std::lock_guard lock(clients().mutex);
    std::erase(clients().all, this);
}

// There is no application bundle here, so the name is the suffix alone, as an empty bundle identifier gives.
PagesClient::PagesClient() : PagesClient(ServiceName::pages("")) {}

std::future<Result<Message>> PagesClient::send(const PageRequest& request, const SharedBytes& pdf) {
    auto answer = std::make_shared<std::promise<Result<Message>>>();
    auto future = answer->get_future();
    proxy_.read(MessageCoding::encode(request), pdf,
                [answer, busy = holder_->busy()](Result<Message> reply) { answer->set_value(std::move(reply)); });
    return future;
}

PageReply PagesClient::withFailureFields(PageReply reply) {
    if (reply.error && (!reply.failure || reply.failure->kind == PageFailure::Kind::other))
        reply.failure = pageFailure(*reply.error);
    return reply;
}

PageReply PagesClient::decoded(Result<Message> reply) {
    if (!reply && refused(reply.error())) {
        PageReply refusal;
        refusal.error = PageMemory::refusal;
        refusal.errorCode = ErrorCode::memoryInUse;
        return refusal;
    }
    if (!reply) throw PagesConnectionError(reply.error());
    return withFailureFields(MessageCoding::decodeMessage<PageReply>(std::move(reply.value())));
}

PageReply PagesClient::read(const PageRequest& request, const SharedBytes& pdf) {
    return decoded(send(request, pdf).get());
}

std::chrono::steady_clock::duration PagesClient::memoryWaited() const { return waits_->total(); }

template <class Future>
bool PagesClient::answeredWithin(const Future& reply, std::chrono::duration<double> timeout,
                                 std::chrono::steady_clock::time_point since,
                                 std::chrono::steady_clock::duration waitedBefore, std::stop_token stop) const {
    using namespace std::chrono_literals;
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    for (;;) {
        if (stop.stop_requested()) return true;
        const auto spent = std::chrono::steady_clock::now() - since - (memoryWaited() - waitedBefore);
        if (spent >= budget) return false;
        if (reply.wait_for(std::min<std::chrono::steady_clock::duration>(budget - spent, 20ms)) ==
            std::future_status::ready)
            return true;
    }
}

PageReply PagesClient::read(const PageRequest& request, const SharedBytes& pdf, std::chrono::duration<double> timeout) {
    const auto since = std::chrono::steady_clock::now();
    const auto waitedBefore = memoryWaited();
    auto future = send(request, pdf);
    if (!answeredWithin(future, timeout, since, waitedBefore)) {
        quit();
        future.wait();
        throw pageTimeout(request, timeout);
    }
    return decoded(future.get());
}

std::optional<PageReply> PagesClient::read(const PageRequest& request, const SharedBytes& pdf,
                                           std::chrono::duration<double> timeout, std::stop_token stop) {
    const auto since = std::chrono::steady_clock::now();
    const auto waitedBefore = memoryWaited();
    auto future = send(request, pdf);
    if (!answeredWithin(future, timeout, since, waitedBefore, stop)) {
        quit();
        future.wait();
        throw pageTimeout(request, timeout);
    }
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return decoded(future.get());
}

void PagesClient::read(const PageRequest& request, const SharedBytes& pdf,
                       std::function<void(Result<PageReply>)> done) {
    proxy_.read(
        MessageCoding::encode(request), pdf, [done = std::move(done), busy = holder_->busy()](Result<Message> reply) {
            if (!reply && refused(reply.error())) return done(decoded(std::move(reply)));
            if (!reply) return done(reply.error());
            std::optional<PageReply> decodedReply;
            try {
                decodedReply = withFailureFields(MessageCoding::decodeMessage<PageReply>(std::move(reply.value())));
            } catch (const std::exception& error) {
                return done(ConnectionError::invalid(error.what()));
            }
            done(std::move(*decodedReply));
        });
}

Blob PagesClient::awaited(const std::function<void(BlobReply)>& call, std::chrono::duration<double> timeout,
                          const std::string& what, const Blob& refusedReply) {
    const auto since = std::chrono::steady_clock::now();
    const auto waitedBefore = memoryWaited();
    auto answer = std::make_shared<std::promise<Result<Blob>>>();
    auto future = answer->get_future();
    call([answer, busy = holder_->busy()](Result<Blob> reply) { answer->set_value(std::move(reply)); });
    if (!answeredWithin(future, timeout, since, waitedBefore)) {
        quit();
        future.wait();
        throw PagesTimeout(what + " took longer than " + durationText(timeout));
    }
    Result<Blob> reply = future.get();
    if (!reply && refused(reply.error())) return refusedReply;
    if (!reply) throw PagesConnectionError(reply.error());
    return std::move(reply.value());
}

PictureReply PagesClient::convert(const PictureRequest& request, const SharedBytes& picture, UniqueFd pdf,
                                  std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.convert(MessageCoding::encode(request), picture, std::move(pdf), std::move(reply));
    };
    PictureReply refusal;
    refusal.refusal = PageMemory::pictureRefusal;
    return MessageCoding::decode<PictureReply>(awaited(call, timeout, "the picture", MessageCoding::encode(refusal)));
}

CopyReply PagesClient::copy(const CopyRequest& request, const SharedBytes& pdf, UniqueFd copy,
                            std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.copy(MessageCoding::encode(request), pdf, std::move(copy), std::move(reply));
    };
    return MessageCoding::decode<CopyReply>(awaited(call, timeout, "the copy", refusedCopy()));
}

CopyReply PagesClient::archive(const ArchiveRequest& request, const SharedBytes& copy, UniqueFd archive,
                               std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.archive(MessageCoding::encode(request), copy, std::move(archive), std::move(reply));
    };
    return MessageCoding::decode<CopyReply>(awaited(call, timeout, "the archive copy", refusedCopy()));
}

CopyReply PagesClient::letters(const SharedBytes& printed, UniqueFd pages, std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) { proxy_.letters("{}", printed, std::move(pages), std::move(reply)); };
    return MessageCoding::decode<CopyReply>(awaited(call, timeout, "cutting the pages", refusedCopy()));
}

CopyReply PagesClient::samples(const SampleRequest& request, UniqueFd pdf, std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.samples(MessageCoding::encode(request), SharedBytes(), std::move(pdf), std::move(reply));
    };
    return MessageCoding::decode<CopyReply>(awaited(call, timeout, "the sample", refusedCopy()));
}

void PagesClient::quit() {
    proxy_.quit();
    // The service is given the time to read its quit and end itself.
    service_->endGracefully(std::chrono::seconds(2));
}

// Held throughout, so that no client goes while its service is being ended.
void PagesClient::quitEvery() {
    const std::lock_guard lock(clients().mutex);
    for (PagesClient* client : clients().all) client->quit();
}

} // namespace qor
