#include "QorPages/PagesClient.h"

#include "services/CopyMessages.h"
#include "services/ServiceName.h"
#include "services/MessageCoding.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace qor {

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

} // namespace

PagesClient::PagesClient(std::string serviceName)
    : serviceName_(std::move(serviceName)), service_(std::make_shared<ServiceConnection>(serviceName_)),
      proxy_(service_) {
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
    proxy_.read(XPCCoding::encode(request), pdf,
                [answer](Result<Message> reply) { answer->set_value(std::move(reply)); });
    return future;
}

PageReply PagesClient::withFailureFields(PageReply reply) {
    if (reply.error && (!reply.failure || reply.failure->kind == PageFailure::Kind::other))
        reply.failure = pageFailure(*reply.error);
    return reply;
}

PageReply PagesClient::decoded(Result<Message> reply) {
    if (!reply) throw PagesConnectionError(reply.error());
    return withFailureFields(XPCCoding::decodeMessage<PageReply>(std::move(reply.value())));
}

PageReply PagesClient::read(const PageRequest& request, const SharedBytes& pdf) {
    return decoded(send(request, pdf).get());
}

PageReply PagesClient::read(const PageRequest& request, const SharedBytes& pdf, std::chrono::duration<double> timeout) {
    auto future = send(request, pdf);
    if (future.wait_for(timeout) == std::future_status::timeout) {
        quit();
        future.wait();
        throw pageTimeout(request, timeout);
    }
    return decoded(future.get());
}

std::optional<PageReply> PagesClient::read(const PageRequest& request, const SharedBytes& pdf,
                                           std::chrono::duration<double> timeout, std::stop_token stop) {
    using namespace std::chrono_literals;
    auto future = send(request, pdf);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (future.wait_for(20ms) != std::future_status::ready) {
        if (stop.stop_requested()) return std::nullopt;
        if (std::chrono::steady_clock::now() < deadline) continue;
        quit();
        future.wait();
        throw pageTimeout(request, timeout);
    }
    return decoded(future.get());
}

void PagesClient::read(const PageRequest& request, const SharedBytes& pdf,
                       std::function<void(Result<PageReply>)> done) {
    proxy_.read(XPCCoding::encode(request), pdf, [done = std::move(done)](Result<Message> reply) {
        if (!reply) return done(reply.error());
        std::optional<PageReply> decodedReply;
        try {
            decodedReply = withFailureFields(XPCCoding::decodeMessage<PageReply>(std::move(reply.value())));
        } catch (const std::exception& error) {
            return done(ConnectionError::invalid(error.what()));
        }
        done(std::move(*decodedReply));
    });
}

Blob PagesClient::awaited(const std::function<void(BlobReply)>& call, std::chrono::duration<double> timeout,
                          const std::string& what) {
    auto answer = std::make_shared<std::promise<Result<Blob>>>();
    auto future = answer->get_future();
    call([answer](Result<Blob> reply) { answer->set_value(std::move(reply)); });
    if (future.wait_for(timeout) == std::future_status::timeout) {
        quit();
        future.wait();
        throw PagesTimeout(what + " took longer than " + durationText(timeout));
    }
    Result<Blob> reply = future.get();
    if (!reply) throw PagesConnectionError(reply.error());
    return std::move(reply.value());
}

PictureReply PagesClient::convert(const PictureRequest& request, const SharedBytes& picture, UniqueFd pdf,
                                  std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.convert(XPCCoding::encode(request), picture, std::move(pdf), std::move(reply));
    };
    return XPCCoding::decode<PictureReply>(awaited(call, timeout, "the picture"));
}

CopyReply PagesClient::copy(const CopyRequest& request, const SharedBytes& pdf, UniqueFd copy,
                            std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.copy(XPCCoding::encode(request), pdf, std::move(copy), std::move(reply));
    };
    return XPCCoding::decode<CopyReply>(awaited(call, timeout, "the copy"));
}

CopyReply PagesClient::archive(const ArchiveRequest& request, const SharedBytes& copy, UniqueFd archive,
                               std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.archive(XPCCoding::encode(request), copy, std::move(archive), std::move(reply));
    };
    return XPCCoding::decode<CopyReply>(awaited(call, timeout, "the archive copy"));
}

CopyReply PagesClient::letters(const SharedBytes& printed, UniqueFd pages, std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) { proxy_.letters("{}", printed, std::move(pages), std::move(reply)); };
    return XPCCoding::decode<CopyReply>(awaited(call, timeout, "cutting the pages"));
}

CopyReply PagesClient::samples(const SampleRequest& request, UniqueFd pdf, std::chrono::duration<double> timeout) {
    const auto call = [&](BlobReply reply) {
        proxy_.samples(XPCCoding::encode(request), SharedBytes(), std::move(pdf), std::move(reply));
    };
    return XPCCoding::decode<CopyReply>(awaited(call, timeout, "the sample"));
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
