#include "ModelPageReader.h"

#include <InferenceClient.h>
#include <PagesClient.h>

namespace qor {

ModelPageReader ModelPageReader::library(std::shared_ptr<ModelSession> session, InferenceClient& inference,
                                         PagesClient& pages) {
    ModelPageReader reader;
    reader.readerClassifies = !session->models().classifierPack;
    reader.readerIs122B = session->models().isMaxLLM();
    reader.render = [&pages](const PageRequest& request, const SharedBytes& pdf) {
        using namespace std::chrono_literals;
        try {
            return pages.read(request, pdf, 120s);
        } catch (const PagesConnectionError&) {
            // The service went away under the read; a fresh one gets one more try.
            return pages.read(request, pdf, 120s);
        }
    };
    reader.generate = [session, &inference](const GenerateRequest& request, std::stop_token stop) {
        try {
            session->loadLanguageModel(stop);
        } catch (const PageReadError&) {
            // The service failed to load its model: the next request starts it afresh. One
            // request's own failure never does, as it would end every other generation in flight.
            inference.quit();
            throw;
        }
        auto reply = inference.generate(request, nullptr);
        GenerateReply generated = awaitReply(reply, stop);
        ModelSession::logGeneration(generated);
        return generated;
    };
    if (session->models().classifierPack) {
        reader.classify = [session, &inference](const Bytes& png) {
            session->ensureLoaded(ModelRole::classifier);
            return inference.classify(ClassifyRequest{png}).get();
        };
    }
    reader.cancel = [&inference](const std::string& id) { inference.cancel(id); };
    return reader;
}

} // namespace qor
