// The direct download against real HTTP servers on 127.0.0.1: nginx for what a good server does,
// a server of the test's own for the faults (cut replies, ignored ranges, no lengths).
#include "QorInference/tests/ModelTestSupport.h"

#include "QorInference/FileSystemError.h"
#include "QorInference/ModelCatalog.h"
#include "QorInference/UserDefaults.h"

#include <tests/support/HttpFileServer.h>
#include <tests/support/NginxServer.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

extern char** environ;

namespace qor {
namespace {

using testing::directStore;
using ::testing::ElementsAre;
using testing::errorText;
using ::testing::HasSubstr;
using testing::HttpFileServer;
using testing::NginxServer;
using testing::readFile;
using testing::sha256Of;
using testing::TempFolder;
using ::testing::UnorderedElementsAre;
using testing::writeFile;

constexpr std::int64_t MiB = 1024 * 1024;

std::shared_ptr<const std::string> content(std::size_t size, std::uint64_t seed) {
    return std::make_shared<const std::string>(testing::randomBytes(size, seed));
}

// Whether the file holds exactly the bytes, compared by digest so nothing large is read twice.
bool holds(const std::filesystem::path& file, const std::string& bytes) {
    const UniqueFd handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return handle && ModelVerifier::sha256(handle.get()) == sha256Of(bytes);
}

std::vector<std::string> getRanges(const std::vector<HttpFileServer::Request>& requests) {
    std::vector<std::string> ranges;
    for (const auto& request : requests) {
        if (request.method == "GET") ranges.push_back(request.range);
    }
    return ranges;
}

std::string rangeOf(std::int64_t start, std::int64_t length) {
    return "bytes=" + std::to_string(start) + "-" + std::to_string(start + length - 1);
}

// The GET lines of an nginx access log, from the given line on.
std::vector<std::string> loggedGets(const NginxServer& server, std::size_t from = 0) {
    std::vector<std::string> gets;
    const auto lines = server.accessLog();
    for (std::size_t index = from; index < lines.size(); ++index) {
        if (lines[index].starts_with("GET ")) gets.push_back(lines[index]);
    }
    return gets;
}

class DirectDownloadTest : public ::testing::Test {
protected:
    ModelStore store(std::map<std::string, std::string> digests = {}) const {
        return directStore(folder.path(), server.url(), std::move(digests));
    }
    void download(const ModelStore& modelStore, const std::string& name) const {
        DirectDownload(modelStore)
            .download(
                name, [&](double fraction) { progress.push_back(fraction); }, 0,
                static_cast<double>(served.at(name)->size()));
    }
    void serve(const std::string& name, std::shared_ptr<const std::string> bytes) {
        served[name] = bytes;
        server.put(name, std::move(bytes));
    }

    TempFolder folder;
    HttpFileServer server;
    std::map<std::string, std::shared_ptr<const std::string>> served;
    mutable std::vector<double> progress;
};

// Both cases on one 300 MiB file: it takes a while to make.
TEST_F(DirectDownloadTest, FetchesAtMostFourRangesAtOnceAndResumesAPartFile) {
    const std::string name = "Qwen3-Embedding-4B-Q8_0.gguf";
    serve(name, content(300 * MiB + 5, 1));
    const std::string& bytes = *served.at(name);
    const ModelStore modelStore = store({{name, sha256Of(bytes)}});
    writeFile(folder / (name + ".part"), bytes.substr(0, 100 * MiB));
    download(modelStore, name);
    EXPECT_THAT(getRanges(server.requests()),
                UnorderedElementsAre(rangeOf(100 * MiB, 64 * MiB), rangeOf(164 * MiB, 64 * MiB),
                                     rangeOf(228 * MiB, 64 * MiB), rangeOf(292 * MiB, 8 * MiB + 5)));
    EXPECT_EQ(server.requests().front().method, "HEAD");
    EXPECT_TRUE(holds(folder / name, bytes));
    EXPECT_FALSE(std::filesystem::exists(folder / (name + ".part")));
    const double total = static_cast<double>(bytes.size());
    // Each range written is told with the bytes of the ranges still in flight: the count never falls back,
    // and starts from the part file. On a loaded machine the first count may come while the first range
    // is still arriving.
    ASSERT_GE(progress.size(), 4U);
    EXPECT_TRUE(std::ranges::is_sorted(progress)) << ::testing::PrintToString(progress);
    EXPECT_GE(progress.front(), 100 * MiB / total);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    // From nothing: five ranges, the fifth once the first is written.
    std::filesystem::remove(folder / name);
    const std::size_t before = server.requests().size();
    download(modelStore, name);
    const auto requests = server.requests();
    EXPECT_THAT(getRanges({requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()}),
                UnorderedElementsAre(rangeOf(0, 64 * MiB), rangeOf(64 * MiB, 64 * MiB), rangeOf(128 * MiB, 64 * MiB),
                                     rangeOf(192 * MiB, 64 * MiB), rangeOf(256 * MiB, 44 * MiB + 5)));
    EXPECT_TRUE(holds(folder / name, bytes));
}

TEST_F(DirectDownloadTest, RetriesACutRangeWithGrowingWaits) {
    const std::string name = "small.gguf";
    serve(name, content(MiB, 3));
    server.setFaults({.cutReplies = 3, .cutAfter = 1000});
    const auto started = std::chrono::steady_clock::now();
    download(store(), name);
    // Waits of one, two and three steps of 20 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));
    EXPECT_EQ(getRanges(server.requests()).size(), 4u);
    EXPECT_TRUE(readFile(folder / name) == *served.at(name));
}

TEST_F(DirectDownloadTest, SixFailedTriesEndTheCallAndTheNextCallStartsAfresh) {
    const std::string name = "small.gguf";
    serve(name, content(MiB, 4));
    server.setFaults({.cutReplies = 6, .cutAfter = 1000});
    EXPECT_EQ(errorText<ModelStoreError>([&] { download(store(), name); }),
              "The model server couldn't be reached, or the connection to it broke.");
    EXPECT_EQ(getRanges(server.requests()).size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    EXPECT_EQ(std::filesystem::file_size(folder / (name + ".part")), 0u);
    download(store(), name);
    EXPECT_TRUE(readFile(folder / name) == *served.at(name));
}

// A server that sends a byte now and then is never silent: a range that comes slower than the least
// rate fails its tries and ends the download with a sentence, and a later call starts again.
TEST_F(DirectDownloadTest, ARangeSlowerThanTheLeastRateEndsTheDownload) {
    const std::string name = "small.gguf";
    serve(name, content(5000, 7));
    server.setFaults({.trickle = std::chrono::milliseconds(10)});
    ModelStore slow = store();
    slow.slowSpan = std::chrono::seconds(1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorText<ModelStoreError>([&] { download(slow, name); }),
              "The model server sent a model file too slowly, so the download stopped. Try again later: what came "
              "down is kept.");
    // At 100 bytes a second the whole range would have come in 50 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    EXPECT_EQ(getRanges(server.requests()).size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    server.setFaults({});
    download(slow, name);
    EXPECT_TRUE(readFile(folder / name) == *served.at(name));
}

TEST_F(DirectDownloadTest, AServerThatIgnoresRangesServesOnlyAWholeFileRange) {
    serve("big.gguf", content(100 * MiB, 5));
    serve("small.gguf", content(3 * MiB, 6));
    server.setFaults({.ignoreRange = true});
    EXPECT_EQ(errorText<ModelStoreError>([&] { download(store(), "big.gguf"); }), "A model file came down short.");
    EXPECT_EQ(std::filesystem::file_size(folder / "big.gguf.part"), 0u);
    download(store(), "small.gguf");
    EXPECT_TRUE(readFile(folder / "small.gguf") == *served.at("small.gguf"));
}

// Without a length nothing can be confirmed, so the empty part file never becomes the model.
TEST_F(DirectDownloadTest, AServerWithoutLengthsGetsNoFileInstalled) {
    const std::string name = "Qwen3-Reranker-4B-Q8_0.gguf";
    serve(name, content(MiB, 7));
    server.setFaults({.omitLength = true});
    const std::string refusal =
        "The model server didn't give the size of a file of the Search ranking model, so it couldn't be downloaded "
        "whole.";
    const ModelStore modelStore = store();
    EXPECT_EQ(errorText<ModelStoreError>([&] { modelStore.ensure({"qwen3-reranker-4b"}, {}); }), refusal);
    EXPECT_EQ(errorText<ModelStoreError>([&] { modelStore.downloadSize({"qwen3-reranker-4b"}); }), refusal);
    EXPECT_EQ(errorText<ModelStoreError>([&] { download(modelStore, name); }), refusal);
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    EXPECT_TRUE(modelStore.isPresent("qwen3-reranker-4b") == false);
}

// A part file longer than the remote file is no prefix of it.
TEST_F(DirectDownloadTest, APartFileLongerThanTheFileIsDiscarded) {
    const std::string name = "small.gguf";
    serve(name, content(MiB, 8));
    writeFile(folder / (name + ".part"), *served.at(name) + "and more");
    EXPECT_EQ(errorText<ModelStoreError>([&] { download(store(), name); }), "A model file arrived damaged. Try again.");
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    EXPECT_FALSE(std::filesystem::exists(folder / (name + ".part")));
    download(store(), name);
    EXPECT_TRUE(readFile(folder / name) == *served.at(name));
}

TEST_F(DirectDownloadTest, AWholePartFileIsVerifiedAndMovedWithoutRanges) {
    const std::string name = "small.gguf";
    serve(name, content(MiB, 9));
    writeFile(folder / (name + ".part"), *served.at(name));
    download(store({{name, sha256Of(*served.at(name))}}), name);
    EXPECT_TRUE(getRanges(server.requests()).empty());
    EXPECT_TRUE(std::filesystem::exists(folder / name));
    EXPECT_TRUE(progress.empty());
}

// The digest is taken as the bytes come in, with what an earlier run left read once, and the
// check that follows finds the file confirmed; a part file replaced after it was hashed is read
// again and caught.
TEST_F(DirectDownloadTest, AFileIsHashedOnItsWayInAndTheCheckAfterNeedsNoRead) {
    const std::string name = "small.gguf";
    serve(name, content(3 * MiB + 7, 13));
    const std::string& bytes = *served.at(name);
    const ModelStore modelStore = store({{name, sha256Of(bytes)}});
    const DirectDownload direct(modelStore);
    const auto part = folder / (name + ".part");
    const std::string damaged = bytes.substr(0, 1000) + "x" + bytes.substr(1001);
    struct Case {
        const char* what;
        std::string leftBefore;
        std::string replacedBy; // the part file's bytes after the download, under a new inode
        bool installed;
    };
    const Case cases[] = {
        {"from nothing", "", "", true},
        {"resumed from a good prefix", bytes.substr(0, MiB + 3), "", true},
        {"resumed from a prefix an earlier run got wrong", damaged.substr(0, 2000), "", false},
        {"replaced after it was hashed, by the same bytes", "", bytes, true},
        {"replaced after it was hashed, by other bytes", "", damaged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder / name);
        std::filesystem::remove(part);
        UserDefaults::standard()->setValue(ModelVerifier::cacheKey, nullptr);
        if (!c.leftBefore.empty()) writeFile(part, c.leftBefore);
        const DirectDownload::Part fetched = direct.fetchPart(name, {}, 0, 1);
        {
            // The digest is of the whole file as it lies on the disk, with the stamp it has there.
            const UniqueFd written(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
            EXPECT_EQ(fetched.hashed, sha256Of(readFile(part)) + " " + ModelVerifier::fileStamp(written.get()));
        }
        if (!c.replacedBy.empty()) {
            writeFile(folder / "replacement", c.replacedBy);
            std::filesystem::rename(folder / "replacement", part);
        }
        if (!c.installed) {
            EXPECT_EQ(errorText<ModelStoreError>([&] { direct.installPart(name, fetched); }),
                      "A model file arrived damaged. Try again.");
            EXPECT_FALSE(std::filesystem::exists(folder / name));
            EXPECT_FALSE(std::filesystem::exists(part));
            continue;
        }
        direct.installPart(name, fetched);
        EXPECT_TRUE(holds(folder / name, bytes));
        const UniqueFd file(::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(UserDefaults::standard()->value(ModelVerifier::cacheKey).value(name, ""),
                  sha256Of(bytes) + " " + ModelVerifier::fileStamp(file.get()));
    }
}

TEST_F(DirectDownloadTest, PacksComeDownInOrderWithProgressOverAllTheirBytes) {
    // The model file and the projector of "qwen35-9b-q4" in a 3 : 1 ratio; "qwen35-9b-q8" shares the projector.
    const auto files = ModelCatalog::files("qwen35-9b-q4");
    serve(files[0], content(3 * MiB, 10));
    serve(files[1], content(MiB, 11));
    serve(ModelCatalog::files("qwen35-9b-q8")[0], content(2 * MiB, 12));
    const ModelStore modelStore = store({{files[1], sha256Of(*served.at(files[1]))}});
    EXPECT_EQ(modelStore.downloadSize({}), 0);
    EXPECT_EQ(modelStore.downloadSize({"qwen35-9b-q4", "qwen35-9b-q8"}), 7 * MiB);
    // Lengths a server makes up add up to the largest value, never past it.
    server.setFaults({.headLength = std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(modelStore.downloadSize({"qwen35-9b-q4"}), std::numeric_limits<std::int64_t>::max());
    server.setFaults({});

    const auto record = [&](double fraction) { progress.push_back(fraction); };
    modelStore.ensure({"qwen35-9b-q4"}, record);
    EXPECT_THAT(progress, ElementsAre(0.75, 0.75, 1.0, 1.0));
    EXPECT_TRUE(modelStore.missingPacks({"qwen35-9b-q4"}).empty());
    EXPECT_TRUE(readFile(folder / files[0]) == *served.at(files[0]));

    // Files in place send no range request and still count.
    const std::size_t requestsBefore = getRanges(server.requests()).size();
    progress.clear();
    modelStore.ensure({"qwen35-9b-q4"}, record);
    EXPECT_THAT(progress, ElementsAre(0.75, 1.0));
    EXPECT_EQ(getRanges(server.requests()).size(), requestsBefore);
    progress.clear();
    modelStore.ensure({}, record);
    EXPECT_TRUE(progress.empty());
}

// nginx, serving a folder of model files.
class NginxDownloadTest : public ::testing::Test {
protected:
    std::string put(const std::string& name, std::size_t size, std::uint64_t seed) {
        const std::string bytes = testing::randomBytes(size, seed);
        writeFile(served / name, bytes);
        return bytes;
    }

    TempFolder served;
    TempFolder folder;
};

TEST_F(NginxDownloadTest, AMissingFileIsReportedWithItsStatus) {
    const NginxServer server(served.path());
    const ModelStore store = directStore(folder.path(), server.url());
    const std::string missing = ModelCatalog::files("qwen3-reranker-600m").front();
    const std::string refusal = "The model server doesn't have a file of the Search ranking model.";
    EXPECT_EQ(errorText<ModelStoreError>([&] { store.downloadSize({"qwen3-reranker-600m"}); }), refusal);
    EXPECT_EQ(errorText<ModelStoreError>([&] { store.ensure({"qwen3-reranker-600m"}, {}); }), refusal);
    // The part file is made before the length is asked; it stays, empty, for the next call.
    EXPECT_EQ(errorText<ModelStoreError>([&] { DirectDownload(store).download(missing, {}, 0, 1); }), refusal);
    EXPECT_EQ(std::filesystem::file_size(folder / (missing + ".part")), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / missing));
}

// The person reads what went wrong in a sentence about the model: never the file's name, nor
// libcurl's words about hosts and ports.
TEST_F(NginxDownloadTest, EveryFailureIsToldAsASentenceAboutTheModel) {
    const NginxServer server(served.path());
    const std::string pack = "qwen3-reranker-600m";
    const std::string name = ModelCatalog::files(pack).front();
    // A folder in the file's place: nginx answers 403 for a folder it does not list.
    std::filesystem::create_directories(served / "refused" / name);
    std::string closedPort;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
        closedPort = std::to_string(ntohs(address.sin_port));
        ::close(probe);
    }
    struct Case {
        const char* what;
        std::string url;
        std::string sentence;
    };
    const Case cases[] = {
        {"no server", "http://127.0.0.1:" + closedPort + "/",
         "The model server couldn't be reached, or the connection to it broke."},
        {"no such file", server.url(), "The model server doesn't have a file of the Search ranking model."},
        {"refused", server.url() + "refused/",
         "The model server refused a file of the Search ranking model (HTTP 403)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModelStore store = directStore(folder.path(), c.url);
        const auto sizeText = errorText<ModelStoreError>([&] { store.downloadSize({pack}); });
        const auto downloadText = errorText<ModelStoreError>([&] { store.ensure({pack}, {}); });
        EXPECT_EQ(sizeText, c.sentence);
        EXPECT_EQ(downloadText, c.sentence);
        for (const std::string& text : {sizeText, downloadText}) {
            EXPECT_THAT(text, ::testing::Not(HasSubstr(name)));
            EXPECT_THAT(text, ::testing::Not(HasSubstr("127.0.0.1")));
        }
    }
}

TEST_F(NginxDownloadTest, AWrongDigestDiscardsTheFileAndTheNextTryStartsOver) {
    const NginxServer server(served.path());
    const std::string name = "embeddinggemma-2-BF16.gguf";
    const std::string bytes = put(name, 5 * MiB, 20);
    ModelStore store = directStore(folder.path(), server.url(), {{name, sha256Of(std::string("other bytes"))}});
    EXPECT_EQ(errorText<ModelStoreError>([&] { store.ensure({"embeddinggemma-2"}, {}); }),
              "A file of the Search model arrived damaged. Try again.");
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    EXPECT_FALSE(std::filesystem::exists(folder / (name + ".part")));

    const std::size_t logged = server.accessLog().size();
    store.digests[name] = sha256Of(bytes);
    store.ensure({"embeddinggemma-2"}, {});
    EXPECT_THAT(loggedGets(server, logged), ElementsAre("GET /" + name + " " + rangeOf(0, 5 * MiB) + " 206"));
    EXPECT_TRUE(readFile(folder / name) == bytes);
    EXPECT_TRUE(ModelVerifier::verify(store, {"embeddinggemma-2"}).empty());
}

// A file-size limit stands in for a full disk: writes past it fail as they would on one.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit old_{};
    sighandler_t previousHandler_;
};

TEST_F(NginxDownloadTest, AFullDiskKeepsTheWrittenPrefixForTheNextCall) {
    const NginxServer server(served.path());
    const std::string name = "Qwen3-Reranker-0.6B-Q8_0.gguf";
    const std::string bytes = put(name, 20 * MiB, 21);
    const ModelStore store = directStore(folder.path(), server.url(), {{name, sha256Of(bytes)}});
    {
        const FileSizeLimit limit(12 * MiB);
        EXPECT_THAT(errorText<FileSystemError>([&] { store.ensure({"qwen3-reranker-600m"}, {}); }),
                    HasSubstr("Couldn't write a file of the Search ranking model: File too large"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / name));
    const std::string part = readFile(folder / (name + ".part"));
    EXPECT_EQ(part.size(), static_cast<std::size_t>(12 * MiB));
    EXPECT_TRUE(bytes.compare(0, part.size(), part) == 0);

    const std::size_t logged = server.accessLog().size();
    store.ensure({"qwen3-reranker-600m"}, {});
    EXPECT_THAT(loggedGets(server, logged), ElementsAre("GET /" + name + " " + rangeOf(12 * MiB, 8 * MiB) + " 206"));
    EXPECT_TRUE(readFile(folder / name) == bytes);
}

TEST_F(NginxDownloadTest, StoppingEndsTheRangesInFlight) {
    const NginxServer server(served.path(), "limit_rate 256k;");
    const std::string name = "slow.gguf";
    put(name, 20 * MiB, 22);
    const ModelStore store = directStore(folder.path(), server.url());
    std::stop_source stop;
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    std::jthread worker([&] {
        error = errorText<URLError>([&] { DirectDownload(store).download(name, {}, 0, 1, stop.get_token()); });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
    worker.join();
    EXPECT_EQ(error, "The request was cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40))
        << "the cancel waited for the download";
    EXPECT_FALSE(std::filesystem::exists(folder / name));
}

// The download runs in a process of its own, killed mid-file; the next download resumes it.
TEST_F(NginxDownloadTest, AKilledDownloadResumesFromItsPartFile) {
    // The restarted download comes through /again/, so its requests stand apart in the log from
    // those of the killed one, which nginx may log late.
    const NginxServer server(served.path(),
                             "limit_rate 100m; location /again/ { alias " + served.path().string() + "/; }");
    const std::string name = "Qwen3-Embedding-0.6B-Q8_0.gguf";
    const std::string bytes = put(name, 300 * MiB, 23);
    const std::string digest = sha256Of(bytes);
    std::vector<std::string> arguments{QOR_MODEL_DOWNLOAD_TOOL, server.url(), folder.path().string(), name, digest};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const auto part = folder / (name + ".part");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto partLength = [&] {
        std::error_code missing;
        const auto length = std::filesystem::file_size(part, missing);
        return missing ? 0 : length;
    };
    while (partLength() < static_cast<std::uintmax_t>(64 * MiB) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the download ended before it was killed";
    ASSERT_FALSE(std::filesystem::exists(folder / name));
    const std::string kept = readFile(part);
    ASSERT_GE(kept.size(), static_cast<std::size_t>(64 * MiB));
    ASSERT_LT(kept.size(), bytes.size());
    EXPECT_TRUE(bytes.compare(0, kept.size(), kept) == 0);

    DirectDownload(directStore(folder.path(), server.url() + "again/", {{name, digest}})).download(name, {}, 0, 1);
    std::int64_t firstStart = -1;
    for (const auto& line : loggedGets(server)) {
        const auto at = line.find("/again/" + name + " bytes=");
        if (at == std::string::npos) continue;
        const std::int64_t start = std::stoll(line.substr(line.find("bytes=") + 6));
        if (firstStart < 0 || start < firstStart) firstStart = start;
    }
    EXPECT_EQ(firstStart, static_cast<std::int64_t>(kept.size()));
    EXPECT_TRUE(holds(folder / name, bytes));
}

} // namespace
} // namespace qor
