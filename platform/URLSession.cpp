/*
 * Runs one blocking HTTP transfer for each call of data(), and parses or extends addresses,
 * through function pointers taken from libcurl at run time. data() keeps the handle, the headers
 * and a Transfer on its own stack, and configure() gives libcurl pointers to them, so they must
 * outlive easy_perform. Meanwhile receive() fills the body and progress() decides whether to
 * abort; the flags they leave in the Transfer tell data() what the result code means.
 */
#include "platform/URLSession.h"

#include "platform/OpenedLibrary.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace qor {

namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl_free)>;

// libcurl, and the two dozen libraries it brings, are loaded with the first address parsed or the
// first transfer rather than with the program: its first screen needs none of them.
struct Curl {
    // decltype reads the header's declaration without referring to the symbol, so these members
    // need no libcurl at link time. A member added here needs its resolve line in curl().
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_escape) easy_escape;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_free) free;
};

// The static keeps a failed load too: later calls throw the same failure without opening the
// library again.
const Curl& curl() {
    static const auto loaded = OpenedLibrary::open<Curl>("libcurl.so.4", [](OpenedLibrary& library, Curl& c) {
        library.resolve("curl_global_init", c.global_init);
        library.resolve("curl_easy_init", c.easy_init);
        library.resolve("curl_easy_setopt", c.easy_setopt);
        library.resolve("curl_easy_perform", c.easy_perform);
        library.resolve("curl_easy_getinfo", c.easy_getinfo);
        library.resolve("curl_easy_strerror", c.easy_strerror);
        library.resolve("curl_easy_escape", c.easy_escape);
        library.resolve("curl_easy_cleanup", c.easy_cleanup);
        library.resolve("curl_slist_append", c.slist_append);
        library.resolve("curl_slist_free_all", c.slist_free_all);
        library.resolve("curl_url", c.url);
        library.resolve("curl_url_set", c.url_set);
        library.resolve("curl_url_get", c.url_get);
        library.resolve("curl_url_cleanup", c.url_cleanup);
        library.resolve("curl_free", c.free);
    });
    if (!loaded.failure.empty()) throw URLError("The network library couldn't be loaded: " + loaded.failure, false);
    return loaded.functions;
}

// Large reads cost fewer calls per byte; the library's own default is 16 KiB.
constexpr long kReceiveBufferBytes = 512 * 1024;

// Asks for huge pages under a large body's memory: filling 64 MiB then costs a few dozen page
// faults instead of sixteen thousand, which on a virtual machine is most of the time it takes.
void preferHugePages(std::string& body) {
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    // madvise needs an aligned start, and rounding inward keeps the advice off neighbouring
    // memory. A body from 3 MiB to 9 MiB gives first = 4 MiB and last = 8 MiB, so two huge pages
    // are asked for.
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + body.capacity()) & ~(hugePage - 1);
    // A body that holds no whole huge page ends with last at or below first, where the unsigned
    // length would be zero or wrap. The result is ignored because the advice changes speed, not
    // contents.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Must run before easy_init, which would otherwise do the global setup itself, possibly on several
// threads at once. Threads that arrive during the first call wait for it.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// data() fills the leading members by position, so their order matters. The callbacks run on the
// thread inside easy_perform and need no lock; the count behind arrived is atomic because another
// thread reads it.
struct Transfer {
    URLReply reply;
    std::optional<std::size_t> limit;
    std::stop_token stop;
    std::atomic<std::size_t>* arrived = nullptr;
    // The least rate's check: from the start of the stretch under way and the bytes by then.
    std::size_t leastBytesPerSecond = 0;
    std::chrono::steady_clock::duration slowSpan{};
    std::optional<std::chrono::steady_clock::time_point> stretchStart{};
    curl_off_t stretchBytes = 0;
    bool slow = false;
};

// libcurl's write callback. Returning less than was offered ends the transfer with
// CURLE_WRITE_ERROR, which data() accepts when overlong is set.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    std::string& body = transfer.reply.body;
    // The body never grows past the limit, so the subtraction can't wrap. With a limit of 100 and
    // 90 bytes held, 20 more exceed the room of 10: ten are kept and the reply is overlong. Ten
    // more would fit exactly and not be.
    if (transfer.limit && bytes > *transfer.limit - body.size()) {
        body.append(data, *transfer.limit - body.size());
        transfer.reply.overlong = true;
        return 0; // ends the transfer
    }
    body.append(data, bytes);
    // Relaxed is enough for a bare count; it gives the reading thread no right to look at the body
    // itself.
    if (transfer.arrived) transfer.arrived->store(body.size(), std::memory_order_relaxed);
    return bytes;
}

// libcurl calls this even while no data moves, so a stop is noticed on a silent connection too. A
// nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int progress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.stop.stop_requested()) return 1;
    if (transfer.leastBytesPerSecond == 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (!transfer.stretchStart) {
        transfer.stretchStart = now;
        transfer.stretchBytes = received;
        return 0;
    }
    if (now - *transfer.stretchStart < transfer.slowSpan) return 0;
    // Calls come at uneven times, so the time really passed counts, not slowSpan. At 1000 bytes a
    // second and a call after 61 s, 61000 bytes are needed and 60000 abort.
    const double seconds = std::chrono::duration<double>(now - *transfer.stretchStart).count();
    if (static_cast<double>(received - transfer.stretchBytes) <
        seconds * static_cast<double>(transfer.leastBytesPerSecond)) {
        transfer.slow = true;
        return 1;
    }
    // The next stretch starts from here, so an earlier burst can't make up for a later crawl.
    transfer.stretchStart = now;
    transfer.stretchBytes = received;
    return 0;
}

// Ignores case, as HTTP header names do. The name must end in a null byte, as a literal does,
// because strcasecmp is given no length.
bool hasHeader(const URLRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [&](const auto& header) { return strcasecmp(header.first.c_str(), name.data()) == 0; });
}

HeaderList headerList(const URLRequest& request) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : request.headers) lines.push_back(name + ": " + value);
    // libcurl would label a POST body as a form and ask the server to confirm large ones; a
    // header named with nothing after the colon is one it leaves out.
    if (request.method == URLRequest::Method::post) {
        if (!hasHeader(request, "Content-Type")) lines.emplace_back("Content-Type:");
        lines.emplace_back("Expect:");
    }
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        // A failed append returns null and leaves the old list as it was, so the result goes into
        // a second variable and the old list can still be freed. The strings are copied, so lines
        // may go afterwards.
        curl_slist* longer = curl().slist_append(list, line.c_str());
        if (!longer) {
            curl().slist_free_all(list);
            throw std::bad_alloc();
        }
        list = longer;
    }
    return HeaderList(list, curl().slist_free_all);
}

// The body, the header list, the transfer and the error buffer are borrowed, not copied, until
// easy_perform returns. easy_setopt is variadic and converts nothing, so numbers must already be
// the long or curl_off_t that the option expects.
void configure(CURL* easy, const URLRequest& request, Transfer& transfer, curl_slist* headers, char* errors) {
    const Curl& lib = curl();
    const long seconds = static_cast<long>(request.timeout.count());
    lib.easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
    // Together these two are the silence time-out: less than one byte a second for that many
    // seconds fails the transfer, however long it has run.
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
    if (request.deadline) lib.easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(request.deadline->count()));
    lib.easy_setopt(easy, CURLOPT_NOBODY, request.method == URLRequest::Method::head ? 1L : 0L);
    if (request.method == URLRequest::Method::post) {
        // The explicit size lets the body hold null bytes; without it libcurl would measure the
        // body as a C string.
        lib.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        lib.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    lib.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, receive);
    lib.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line neither a stop request nor the least
    // rate would be noticed.
    lib.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
    lib.easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    lib.easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
}

// The parsed address, when it is an absolute HTTP or HTTPS one.
URLHandle parsed(std::string_view text) {
    URLHandle url(curl().url(), curl().url_cleanup);
    if (!url) throw std::bad_alloc();
    // With no flags, libcurl guesses no scheme, so a bare host name is refused here.
    if (curl().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
        return URLHandle(nullptr, curl().url_cleanup);
    char* scheme = nullptr;
    if (curl().url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return URLHandle(nullptr, curl().url_cleanup);
    const CurlText name(scheme, curl().free);
    // url_set also accepts other schemes that libcurl supports, such as ftp, so the scheme is
    // checked separately.
    if (std::string_view(name.get()) != "http" && std::string_view(name.get()) != "https") {
        return URLHandle(nullptr, curl().url_cleanup);
    }
    return url;
}

std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl().url_get(url, which, &text, 0) != CURLUE_OK) return {};
    // The temporary frees libcurl's text after the returned string has been built from it.
    return CurlText(text, curl().free).get();
}

} // namespace

URLError::URLError(const std::string& description, bool cancelled, bool slow)
    : std::runtime_error(description), cancelled_(cancelled), slow_(slow) {}

URLError URLError::cancellation() { return URLError("The request was cancelled.", true); }

namespace URLSession {

URLReply data(const URLRequest& request, std::stop_token stop, std::string room) {
    initialiseOnce();
    Easy easy(curl().easy_init(), curl().easy_cleanup);
    if (!easy) throw std::bad_alloc();
    // clear() keeps the capacity, so the move hands the caller's memory on to the body.
    room.clear();
    Transfer transfer{{.body = std::move(room)}, request.bodyLimit,           std::move(stop),
                      request.arrived,           request.leastBytesPerSecond, request.slowSpan};
    if (request.arrived) request.arrived->store(0, std::memory_order_relaxed);
    // Room that is already large enough skips both steps. After the reserve, receive() can fill
    // the body to its limit without a reallocation.
    if (request.bodyLimit && transfer.reply.body.capacity() < *request.bodyLimit) {
        transfer.reply.body.reserve(*request.bodyLimit);
        preferHugePages(transfer.reply.body);
    }
    const HeaderList headers = headerList(request);
    char errors[CURL_ERROR_SIZE] = {};
    configure(easy.get(), request, transfer, headers.get(), errors);
    const CURLcode code = curl().easy_perform(easy.get());
    // The code alone doesn't say why progress() aborted, so the stop is looked at first and wins
    // over slowness. A stop that comes after the transfer is complete leaves the reply standing.
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.stop.stop_requested()) throw URLError::cancellation();
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.slow)
        throw URLError("The server sent its reply too slowly.", false, true);
    // A body cut at its limit counts as success. So does an HTTP error status such as 404, which
    // the caller finds in the reply.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.reply.overlong)) {
        throw URLError(errors[0] ? errors : curl().easy_strerror(code), false);
    }
    curl().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &transfer.reply.status);
    curl_off_t length = -1;
    curl().easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.reply.expectedContentLength = length;
    // A member isn't moved implicitly on return; without std::move the whole body would be copied.
    return std::move(transfer.reply);
}

// Returns the address as libcurl writes it out again, which can differ from the text, for instance
// by a "/" where the path was missing.
std::optional<std::string> parsedURL(std::string_view text) {
    const URLHandle url = parsed(text);
    if (!url) return std::nullopt;
    return part(url.get(), CURLUPART_URL);
}

std::optional<std::string> host(std::string_view text) {
    URLHandle url(curl().url(), curl().url_cleanup);
    if (!url) throw std::bad_alloc();
    // The flag admits schemes libcurl can't transfer, which parsed() would refuse.
    if (curl().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* name = nullptr;
    if (curl().url_get(url.get(), CURLUPART_HOST, &name, 0) != CURLUE_OK || !name) return std::nullopt;
    const CurlText owned(name, curl().free);
    if (!*name) return std::nullopt;
    return std::string(name);
}

std::string appendingPathComponent(const std::string& url, std::string_view component) {
    const URLHandle handle = parsed(url);
    if (!handle) throw std::invalid_argument("not an HTTP address: " + url);
    std::string path = part(handle.get(), CURLUPART_PATH);
    if (!path.ends_with('/')) path += '/';
    const std::string name(component);
    // Escaping covers "/" too, so the component stays a single level: "a b/c" after the path "/v1"
    // gives "/v1/a%20b%2Fc".
    const CurlText escaped(curl().easy_escape(nullptr, name.c_str(), static_cast<int>(name.size())), curl().free);
    if (!escaped) throw std::bad_alloc();
    path += escaped.get();
    // Without the encoding flag the path is taken as already escaped, so its percent signs aren't
    // escaped again. A query in the address stays behind the longer path.
    curl().url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    return part(handle.get(), CURLUPART_URL);
}

} // namespace URLSession

} // namespace qor
