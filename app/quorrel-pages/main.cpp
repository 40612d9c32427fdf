#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "QorPages/PageMemory.h"
#include "QorPages/PageReader.h"
#include "QorPages/PagesServiceHost.h"
#include "QorPages/ReaderProcesses.h"
#include "services/MessageCoding.h"
#include "services/PageMessages.h"
#include "services/ServiceHost.h"
#include "QorPages/ServiceMemory.h"
#include "services/ServiceInterfaces.h"
#include "services/ThreadSlice.h"

namespace {

// The readers' memory, asked of the application that started this service.
class ApplicationLeases final : public qor::ReaderProcesses::Leases {
public:
    void connect(const std::shared_ptr<qor::Connection>& connection) {
        const std::lock_guard lock(mutex_);
        application_ = connection;
    }

    bool take(std::size_t bytes, bool wait) override {
        auto granted = std::make_shared<std::promise<bool>>();
        auto answer = granted->get_future();
        proxy().reader(qor::MessageCoding::encode(qor::ReaderMemory{std::int64_t(bytes), wait}),
                       [granted](qor::Result<qor::Blob> reply) {
                           bool yes = false;
                           try {
                               yes = reply && qor::MessageCoding::decode<qor::ReaderMemoryReply>(reply.value()).granted;
                           } catch (const std::exception&) {}
                           granted->set_value(yes);
                       });
        return answer.get();
    }

    void ended(std::size_t bytes) override {
        proxy().readerEnded(qor::MessageCoding::encode(qor::ReaderMemory{std::int64_t(bytes), false}));
    }

private:
    qor::PagesClientProxy proxy() {
        const std::lock_guard lock(mutex_);
        return qor::PagesClientProxy(application_);
    }

    std::mutex mutex_;
    std::weak_ptr<qor::Connection> application_;
};

std::optional<std::size_t> leasedMemory(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == qor::PageMemory::leasedOption) return std::strtoull(argv[i + 1], nullptr, 10);
    return std::nullopt;
}

int serve(int argc, char** argv, std::shared_ptr<qor::ReaderProcesses> readers,
          qor::ServiceInterfaces::TaskRunner run = qor::ServiceInterfaces::runTask,
          std::shared_ptr<ApplicationLeases> leases = nullptr) {
    return qor::runServiceHost(argc, argv, [&](const std::shared_ptr<qor::Connection>& connection) {
        if (leases) leases->connect(connection);
        connection->setIncomingHandler(
            qor::ServiceInterfaces::pages(std::make_shared<qor::PagesServiceHost>(readers), run));
    });
}

// A reader is given one call at a time and ended when it runs past its budget, so its calls run
// where they arrive: handing each to another thread would cost a wake-up and a switch of core on
// every page. The connection's reader wakes with short turns; a read computes with the default.
void runHere(std::function<void()> task) {
    const qor::DefaultSlicesHere computes;
    task();
}

} // namespace

// The page service: serves the application that started it, then ends. Its pages are read by
// reader processes of this same program, each under its own limits. Started with its share of the
// application's memory, it holds no more itself and asks the application for each reader's.
int main(int argc, char** argv) {
    qor::ServiceMemory::keepFreedMemory();
    if (const auto limit = qor::ReaderProcess::dataLimit(argc, argv)) {
        qor::ReaderProcess::become(*limit);
        return serve(argc, argv, nullptr, runHere);
    }
    const auto leased = leasedMemory(argc, argv);
    if (leased)
        qor::ServiceMemory::limit(*leased, true);
    else
        qor::ServiceMemory::limit(qor::ServiceMemory::defaultLimit());
    std::error_code unknown;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown) return serve(argc, argv, nullptr);
    auto leases = leased ? std::make_shared<ApplicationLeases>() : nullptr;
    auto readers = std::make_shared<qor::ReaderProcesses>(
        qor::ServiceMemory::readerShares(qor::usableCores()), qor::ServiceLaunch{self, {}, {}},
        qor::ReaderProcesses::Budgets{qor::PageReader::readBudget, qor::PageReader::recognitionBudget}, leases);
    return serve(argc, argv, std::move(readers), qor::ServiceInterfaces::runTask, std::move(leases));
}
