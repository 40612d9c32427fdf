#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include "QorLlama/InferenceConnection.h"
#include "QorLlama/LlamaEngine.h"
#include "services/ServiceHost.h"
#include "services/ServiceInterfaces.h"

// The inference service: serves the application that started it, then ends.
int main(int argc, char** argv) {
    std::signal(SIGTERM, [](int) { _exit(0); });
    // ggml would otherwise start a debugger on an abort.
    setenv("LM_GGML_NO_BACKTRACE", "1", 1);
    auto engine = std::make_shared<qor::LlamaEngine>();
    return qor::runServiceHost(argc, argv, [engine](const std::shared_ptr<qor::Connection>& connection) {
        auto client = std::make_shared<qor::InferenceClientXPCProxy>(connection);
        connection->setIncomingHandler(
            qor::XPCInterfaces::inference(std::make_shared<qor::InferenceConnection>(engine, client)));
    });
}
