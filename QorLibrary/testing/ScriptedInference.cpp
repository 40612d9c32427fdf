// An inference service that answers from a script, for the reading tests that need one particular
// model reply. QOR_READING_SCRIPT names a JSON file holding a list of generation replies, used in
// order ({"text", "pieces", "stop", "generatedTokens", "error", "hang"}; the pieces are streamed
// before the reply, whose text is theirs joined when it has none; a hanging reply waits for its
// cancel); QOR_READING_RECORD names a file that gets one JSON line per call received;
// QOR_READING_LOAD_ERROR ("role:text") makes loads of that role fail. With QOR_SCRIPTED_PAGES=1 every
// reply is made from the text of its request instead (ScriptedPages.h), the script left unread, for
// walking through the application on a computer without real models.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "services/ServiceHost.h"
#include "services/GenerationMessages.h"
#include "services/ServiceInterfaces.h"

#include "ScriptedPages.h"

namespace {

using Json = nlohmann::json;
using qor::Blob;
using qor::BlobReply;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

const Json metal{{"allocated", 0}, {"recommendedMax", 0}};

// A generation request as the real service reads it, with its image back in place.
Json generateRequest(qor::Message request) {
    return Json::parse(
        qor::MessageCoding::encode(qor::MessageCoding::decodeMessage<qor::GenerateRequest>(std::move(request))));
}

class Scripted final : public qor::QorInferenceInterface {
public:
    explicit Scripted(std::shared_ptr<qor::QorInferenceClientInterface> client) : client_(std::move(client)) {
        std::ifstream in(environment("QOR_READING_SCRIPT"));
        if (in) script_ = Json::parse(in);
        fromPages_ = environment("QOR_SCRIPTED_PAGES") == "1";
    }

    void load(Blob request, std::vector<qor::UniqueFd>, BlobReply reply) override {
        const Json json = Json::parse(request);
        record({{"call", "load"}, {"request", json}});
        const std::string role = json.at("role");
        Json answer{{"seconds", 0}, {"warmupSeconds", 0}, {"modelBytes", 0}, {"metal", metal}, {"log", ""}};
        const std::string failing = environment("QOR_READING_LOAD_ERROR");
        if (failing.starts_with(role + ":")) {
            answer["error"] = failing.substr(role.size() + 1);
        } else {
            std::lock_guard guard(lock_);
            loaded_.insert(role);
        }
        reply(answer.dump());
    }
    void unload(std::string, BlobReply reply) override { reply(status().dump()); }
    void generate(qor::Message request, BlobReply reply) override {
        const Json json = generateRequest(std::move(request));
        record({{"call", "generate"}, {"request", json}});
        const std::string id = json.at("id");
        Json scripted;
        if (fromPages_) {
            scripted = Json{{"text", qor::ScriptedPages::generate(json)}, {"stop", "endOfText"}};
        } else {
            std::lock_guard guard(lock_);
            scripted = next_ < script_.size() ? script_[next_++] : Json{{"text", ""}, {"stop", "endOfText"}};
        }
        // A service that ends under the call, as one that is killed does.
        if (scripted.value("exit", false)) ::_exit(9);
        std::string stop = scripted.value("stop", "endOfText");
        std::string text = scripted.value("text", "");
        if (scripted.contains("pieces")) {
            std::string joined;
            for (const std::string piece : scripted["pieces"]) {
                client_->token(id, piece);
                joined += piece;
            }
            if (!scripted.contains("text")) text = joined;
        }
        if (scripted.value("hang", false)) {
            std::unique_lock guard(lock_);
            cancelledChanged_.wait_for(guard, std::chrono::seconds(30), [&] { return cancelled_.contains(id); });
            stop = "cancelled";
        }
        Json answer{
            {"id", id},           {"text", text},        {"stop", stop},
            {"promptTokens", 7},  {"cachedTokens", 0},   {"generatedTokens", scripted.value("generatedTokens", 5)},
            {"draftedTokens", 0}, {"acceptedTokens", 0}, {"timeToFirstToken", 0.1},
            {"totalSeconds", 0.5}};
        if (scripted.contains("error")) answer["error"] = scripted["error"];
        reply(answer.dump());
    }
    void cancel(std::string id) override {
        record({{"call", "cancel"}, {"id", id}});
        std::lock_guard guard(lock_);
        cancelled_.insert(std::move(id));
        cancelledChanged_.notify_all();
    }
    void embed(Blob request, BlobReply reply) override {
        Json vectors = Json::array();
        if (fromPages_) vectors = qor::ScriptedPages::embed(Json::parse(request).at("texts"));
        reply(Json{{"vectors", vectors}, {"seconds", 0}}.dump());
    }
    void rerank(Blob request, BlobReply reply) override {
        Json scores = Json::array();
        if (fromPages_) {
            const Json json = Json::parse(request);
            scores = qor::ScriptedPages::rerank(json.at("query"), json.at("documents"));
        }
        reply(Json{{"scores", scores}, {"seconds", 0}}.dump());
    }
    void classify(qor::Message, BlobReply reply) override {
        reply(Json{{"answers", Json::object()}, {"promptTokens", 0}, {"seconds", 0}}.dump());
    }
    void count(Blob request, BlobReply reply) override {
        Json tokens = Json::array();
        if (fromPages_) tokens = qor::ScriptedPages::count(Json::parse(request).at("texts"));
        reply(Json{{"tokens", tokens}}.dump());
    }
    void statusWithReply(BlobReply reply) override {
        record({{"call", "status"}});
        reply(status().dump());
    }
    void quit() override {
        record({{"call", "quit"}});
        ::_exit(0);
    }

private:
    Json status() {
        std::lock_guard guard(lock_);
        return Json{
            {"pid", ::getpid()}, {"bundleID", ""}, {"loaded", loaded_}, {"activeRequests", 0}, {"metal", metal}};
    }
    void record(const Json& line) {
        std::lock_guard guard(recordLock_);
        std::ofstream(environment("QOR_READING_RECORD"), std::ios::app) << line.dump() << "\n";
    }

    std::shared_ptr<qor::QorInferenceClientInterface> client_;
    std::mutex lock_;
    std::mutex recordLock_;
    std::condition_variable cancelledChanged_;
    Json script_ = Json::array();
    std::size_t next_ = 0;
    bool fromPages_ = false;
    std::set<std::string> loaded_;
    std::set<std::string> cancelled_;
};

} // namespace

int main(int argc, char** argv) {
    return qor::runServiceHost(argc, argv, [](const std::shared_ptr<qor::Connection>& connection) {
        connection->setIncomingHandler(qor::ServiceInterfaces::inference(
            std::make_shared<Scripted>(std::make_shared<qor::InferenceClientProxy>(connection))));
    });
}
