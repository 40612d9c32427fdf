// A service with scripted behaviour for the connection tests: slow replies, streamed pieces,
// dropped and doubled replies, files read back, bytes echoed, hanging on demand.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <vector>

#include "services/ServiceHost.h"
#include "services/ServiceProcess.h"
#include "services/ServiceInterfaces.h"

namespace {

using qor::Blob;
using qor::BlobReply;
using Json = nlohmann::json;

void sleepMs(std::int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScriptedInference final : public qor::QorInferenceInterface {
public:
    explicit ScriptedInference(std::shared_ptr<qor::QorInferenceClientInterface> client) : client_(std::move(client)) {}

    // Reads every file through /dev/fd/N, as the real service reads models; answers each file's
    // size, a colon and its bytes.
    void load(Blob, std::vector<qor::UniqueFd> files, BlobReply reply) override {
        std::string contents;
        for (const qor::UniqueFd& file : files) {
            const std::string bytes = readAll("/dev/fd/" + std::to_string(file.get()));
            contents += std::to_string(bytes.size()) + ":" + bytes;
        }
        reply(contents);
    }
    // "spawn": starts another service and answers its pid (the parent-death test).
    void unload(std::string role, BlobReply reply) override {
        if (role != "spawn") return reply(role);
        const qor::ServiceLaunch launch{std::filesystem::read_symlink("/proc/self/exe"), {}, {}};
        auto started = qor::startService(launch);
        if (!started) return reply(started.error().message);
        spawned_.push_back(std::move(started.value().socket));
        reply(std::to_string(started.value().pid));
    }
    // {"id", "pieces", "delayMs"}: streams the pieces, then answers the whole text.
    void generate(qor::Message request, BlobReply reply) override {
        const Json json = Json::parse(request.blob);
        const std::string id = json.at("id");
        std::string text;
        for (int i = 0; i < json.at("pieces").get<int>(); ++i) {
            const std::string piece = "<" + std::to_string(i) + ">";
            client_->token(id, piece);
            text += piece;
            sleepMs(json.value("delayMs", 0));
        }
        reply(Json{{"id", id}, {"text", text}}.dump());
    }
    void cancel(std::string id) override {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(std::move(id));
    }
    // {"sleepMs"}: answers the request itself after a while.
    void embed(Blob request, BlobReply reply) override {
        sleepMs(Json::parse(request).value("sleepMs", 0));
        reply(std::move(request));
    }
    // "hang", "drop", "twice", "error", "throw": misbehaviours.
    void rerank(Blob request, BlobReply reply) override {
        if (request == "hang") sleepMs(3'600'000);
        if (request == "throw") throw std::runtime_error("scripted exception");
        if (request == "drop") return;
        if (request == "twice") reply(std::string("first"));
        if (request == "error") return reply(qor::ConnectionError::invalid("scripted failure"));
        reply(std::string("second"));
    }
    // Answers this many bytes: {"bytes"}; with bytes beside the request, those bytes.
    void classify(qor::Message request, BlobReply reply) override {
        if (request.bytes) return reply(std::move(*request.bytes));
        reply(std::string(Json::parse(request.blob).at("bytes").get<std::size_t>(), 'x'));
    }
    void count(Blob request, BlobReply reply) override { reply(std::move(request)); }
    void statusWithReply(BlobReply reply) override {
        std::lock_guard lock(mutex_);
        reply(Json{{"pid", ::getpid()}, {"cancelled", cancelled_}}.dump());
    }
    void quit() override { ::_exit(0); }

private:
    std::shared_ptr<qor::QorInferenceClientInterface> client_;
    std::mutex mutex_;
    std::vector<std::string> cancelled_;
    std::vector<qor::UniqueFd> spawned_;
};

// Answers the PDF's or picture's bytes themselves; a read whose request is "beside" answers them
// beside an empty blob.
class EchoPages final : public qor::QorPagesInterface {
public:
    void read(Blob request, qor::SharedBytes pdf, qor::MessageReply reply) override {
        if (request == "beside") return reply(qor::Message{"{}", std::string(pdf.view())});
        reply(qor::Message{std::string(pdf.view())});
    }
    void convert(Blob, qor::SharedBytes picture, qor::UniqueFd, BlobReply reply) override {
        reply(std::string(picture.view()));
    }
    void copy(Blob, qor::SharedBytes pdf, qor::UniqueFd, BlobReply reply) override { reply(std::string(pdf.view())); }
    void archive(Blob, qor::SharedBytes copy, qor::UniqueFd, BlobReply reply) override {
        reply(std::string(copy.view()));
    }
    void letters(Blob, qor::SharedBytes printed, qor::UniqueFd, BlobReply reply) override {
        reply(std::string(printed.view()));
    }
    void samples(Blob, qor::SharedBytes none, qor::UniqueFd, BlobReply reply) override {
        reply(std::string(none.view()));
    }
    void giveBack() override {}
    void quit() override { ::_exit(0); }
};

} // namespace

int main(int argc, char** argv) {
    const bool pages = argc > 3 && std::string_view(argv[3]) == "--pages";
    return qor::runServiceHost(argc, argv, [pages](const std::shared_ptr<qor::Connection>& connection) {
        if (pages) return connection->setIncomingHandler(qor::ServiceInterfaces::pages(std::make_shared<EchoPages>()));
        auto client = std::make_shared<qor::InferenceClientProxy>(connection);
        connection->setIncomingHandler(qor::ServiceInterfaces::inference(std::make_shared<ScriptedInference>(client)));
    });
}
