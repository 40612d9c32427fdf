#include <filesystem>
#include <functional>
#include <memory>

#include "QorPages/PageReader.h"
#include "QorPages/PagesServiceHost.h"
#include "QorPages/ReaderProcesses.h"
#include "services/ServiceHost.h"
#include "QorPages/ServiceMemory.h"
#include "services/ServiceInterfaces.h"
#include "services/ThreadSlice.h"

namespace {

int serve(int argc, char** argv, std::shared_ptr<qor::ReaderProcesses> readers,
          qor::XPCInterfaces::TaskRunner run = qor::XPCInterfaces::runTask) {
    return qor::runServiceHost(argc, argv, [&](const std::shared_ptr<qor::Connection>& connection) {
        connection->setIncomingHandler(
            qor::XPCInterfaces::pages(std::make_shared<qor::PagesServiceHost>(readers), run));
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
// reader processes of this same program, each under its own limits.
int main(int argc, char** argv) {
    qor::ServiceMemory::keepFreedMemory();
    if (const auto limit = qor::ReaderProcess::dataLimit(argc, argv)) {
        qor::ReaderProcess::become(*limit);
        return serve(argc, argv, nullptr, runHere);
    }
    qor::ServiceMemory::limit(qor::ServiceMemory::defaultLimit());
    std::error_code unknown;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown) return serve(argc, argv, nullptr);
    auto readers = std::make_shared<qor::ReaderProcesses>(
        qor::ServiceMemory::readerShares(qor::usableCores()), qor::ServiceLaunch{self, {}, {}},
        qor::ReaderProcesses::Budgets{qor::PageReader::readBudget, qor::PageReader::recognitionBudget});
    return serve(argc, argv, std::move(readers));
}
