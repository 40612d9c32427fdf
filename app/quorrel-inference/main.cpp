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
    // The decode threads have the cores. The classifier's products are small: OpenBLAS threads of
    // their own would only compete with decoding, and spin on sched_yield for a while after each.
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
    auto engine = std::make_shared<qor::LlamaEngine>();
    return qor::runServiceHost(argc, argv, [engine](const std::shared_ptr<qor::Connection>& connection) {
        auto client = std::make_shared<qor::InferenceClientProxy>(connection);
        connection->setIncomingHandler(
            qor::ServiceInterfaces::inference(std::make_shared<qor::InferenceConnection>(engine, client)));
    });
}
