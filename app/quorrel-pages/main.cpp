#include <memory>

#include "QorPages/PagesServiceHost.h"
#include "services/ServiceHost.h"
#include "QorPages/ServiceMemory.h"
#include "services/ServiceInterfaces.h"

// The page service: serves the application that started it, then ends.
int main(int argc, char** argv) {
    qor::ServiceMemory::limit(qor::ServiceMemory::defaultLimit());
    qor::ServiceMemory::keepFreedMemory();
    return qor::runServiceHost(argc, argv, [](const std::shared_ptr<qor::Connection>& connection) {
        connection->setIncomingHandler(qor::XPCInterfaces::pages(std::make_shared<qor::PagesServiceHost>()));
    });
}
