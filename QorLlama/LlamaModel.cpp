/*
 * Loads model files from open descriptors and converts between text and tokens, and holds the
 * helpers for log capture, thread counts and UTF-8 that the engine relies on. The libraries write
 * their messages through one callback into a shared, locked text; a load report or a load error
 * takes that text out and leaves it empty. Thread counts are derived from the physical cores the
 * process may use. Text cuts and repairs work on character boundaries, so messages stay readable.
 */
#include "QorLlama/LlamaModel.h"

#include "QorLlama/EngineError.h"

#include "llama.h"
#include "mtmd-helper.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <mutex>
#include <utility>

namespace qor {

namespace {

// Bytes inside a UTF-8 character have the form 10xxxxxx: A9 masked with C0 gives 80, while the
// lead byte C3 gives C0.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The last `count` UTF-8 characters of a text.
std::string lastCharacters(const std::string& text, size_t count) {
    // Walks back from the end and counts lead bytes, so the cut falls before a whole character.
    // For "aé" (61 C3 A9) and a count of 1 it passes A9, counts C3 and returns two bytes. A
    // shorter text is returned whole.
    size_t seen = 0;
    size_t index = text.size();
    while (index > 0 && seen < count) {
        --index;
        if (!isContinuation(static_cast<unsigned char>(text[index]))) {
            ++seen;
        }
    }
    return text.substr(index);
}

std::mutex logLock;
std::string logText;

void captureLog(enum lm_ggml_log_level level, const char* text, void*) {
    if (text == nullptr || level == LM_GGML_LOG_LEVEL_DEBUG) {
        return;
    }
    engineLog::append(text);
}

} // namespace

// Keeps the end of a long message and drops its beginning.
std::string EngineError::tail(const std::string& message) { return lastCharacters(message, 2000); }

std::string failureText(const char* step, const std::exception& error) {
    // The engine's own errors already carry their text. Others are wrapped with the step's name,
    // after repair, since their bytes may not be valid UTF-8.
    if (dynamic_cast<const EngineError*>(&error) != nullptr) {
        return error.what();
    }
    return EngineError::failed(step, repairUTF8(error.what())).what();
}

namespace engineLog {

void append(const char* text) {
    std::lock_guard lock(logLock);
    logText += text;
    // The limit counts bytes and the kept tail counts characters: 70000 ASCII bytes shrink to the
    // last 32768. Cutting to half the limit avoids trimming again on each message.
    if (logText.size() > 65536) {
        logText = lastCharacters(logText, 32768);
    }
}

std::string take() {
    std::lock_guard lock(logLock);
    // Hands out the text and empties it, so a load reports what was written since the previous
    // take.
    return std::exchange(logText, {});
}

void install() {
    static std::once_flag once;
    // Both the engine's constructor and LlamaModel::load call this; the first call does the work.
    // The callbacks are set before the backend starts, so its first messages are captured too.
    std::call_once(once, [] {
        llama_log_set(captureLog, nullptr);
        mtmd_helper_log_set(captureLog, nullptr);
        llama_backend_init();
    });
}

} // namespace engineLog

namespace {

// The physical cores among the ones this process may run on: hyperthread siblings share one
// core's units and its path to memory, so a second thread there adds nothing to a decode.
int allowedPhysicalCores(const cpu_set_t& allowed) {
    // Core numbers can repeat between processor packages, so a core is known by both ids. Eight
    // logical CPUs on four cores with two threads each give four entries.
    std::set<std::pair<std::string, std::string>> cores;
    int unknown = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        std::ifstream package(topology + "physical_package_id");
        std::ifstream core(topology + "core_id");
        std::string packageId;
        std::string coreId;
        if (package >> packageId && core >> coreId) {
            cores.emplace(packageId, coreId);
        } else {
            // A CPU whose topology cannot be read counts as a core of its own, so missing files do
            // not bring the result to zero.
            ++unknown;
        }
    }
    return static_cast<int>(cores.size()) + unknown;
}

// The physical cores this process may run on.
int usableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return 4; // llama.cpp's own default
    }
    return std::max(allowedPhysicalCores(allowed), 1);
}

// Cores for reading many tokens at once: with more than two, one is left to the service's own
// threads (connection reader and writer, the engine's sampling, the classifier).
int readingCores() {
    const int cores = usableCores();
    // With 8 cores 7 read; with 2 both do, as leaving one out would halve the work.
    return cores > 2 ? cores - 1 : cores;
}

} // namespace

// Single-token decoding has an upper limit on threads, while promptThreads grows with the cores.
int32_t decodeThreads() { return std::min(usableCores(), kMostDecodeThreads); }

int32_t promptThreads() { return readingCores(); }

// Gives a library that takes paths a way to an already open file. The descriptor has to stay open
// until the load has returned.
std::string fdPath(int fd) { return "/dev/fd/" + std::to_string(fd); }

std::shared_ptr<LlamaModel> LlamaModel::load(const std::vector<int>& fds, int32_t gpuLayers) {
    engineLog::install();
    if (fds.empty()) {
        throw EngineError::loadFailed("no model file");
    }
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = gpuLayers;
    std::vector<std::string> paths;
    for (int fd : fds) {
        paths.push_back(fdPath(fd));
    }
    std::vector<const char*> pointers;
    // Runs after paths is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    for (const auto& path : paths) {
        pointers.push_back(path.c_str());
    }
    llama_model* model = llama_model_load_from_splits(pointers.data(), pointers.size(), params);
    if (model == nullptr) {
        // The library reports failure just by a null pointer; the reason is in the captured log,
        // which becomes the error text.
        throw EngineError::loadFailed(engineLog::take());
    }
    std::shared_ptr<LlamaModel> result(new LlamaModel());
    result->pointer = model;
    // The vocabulary is part of the model and is valid as long as the model is, so it is not freed
    // separately.
    result->vocab = llama_model_get_vocab(model);
    return result;
}

LlamaModel::~LlamaModel() {
    if (pointer != nullptr) {
        llama_model_free(pointer);
    }
}

std::vector<int32_t> LlamaModel::tokenize(const std::string& text, bool addSpecial) const {
    // A token usually covers at least one byte, so the byte count plus 16 for special tokens is
    // normally enough: 5 bytes get room for 21.
    std::vector<int32_t> tokens(text.size() + 16);
    int32_t n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                               static_cast<int32_t>(tokens.size()), addSpecial, true);
    // A negative result is the needed count: -30 means room for 30, and the second call fills it.
    // The last argument lets control tokens written out in the text, as chat templates do, become
    // single tokens.
    if (n < 0) {
        tokens.resize(static_cast<size_t>(-n));
        n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                           static_cast<int32_t>(tokens.size()), addSpecial, true);
    }
    tokens.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return tokens;
}

std::string LlamaModel::piece(int32_t token) const { return tokenPiece(vocab, token); }

std::string tokenPiece(const llama_vocab* vocab, int32_t token) {
    // Most pieces fit in the buffer, which saves a second call. Control tokens are not written
    // out, so they give an empty string, and a piece may end inside a UTF-8 character.
    char buffer[64];
    const int32_t n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
    if (n >= 0) {
        return std::string(buffer, static_cast<size_t>(n));
    }
    // A negative count is the size the piece needs.
    std::string piece(static_cast<size_t>(-n), '\0');
    llama_token_to_piece(vocab, token, piece.data(), -n, 0, false);
    return piece;
}

// Copies valid UTF-8 unchanged and puts U+FFFD in place of broken sequences. E2 82 41 becomes one
// U+FFFD followed by "A".
std::string repairUTF8(const std::string& bytes) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        size_t length = 0;
        // The second byte has a narrower range after some lead bytes: E0 and F0 would otherwise
        // allow overlong forms, ED surrogates, and F4 values above U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        }
        // Lone continuation bytes, C0, C1 and F5 upward cannot begin a character, so each is
        // replaced by itself.
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Maximal subpart: replace the valid prefix of a broken sequence once.
        size_t j = 1;
        while (j < length && i + j < n) {
            const auto b = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char lo = j == 1 ? low : 0x80;
            const unsigned char hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                break;
            }
            ++j;
        }
        if (j == length) {
            out.append(bytes, i, length);
        } else {
            out += replacement;
        }
        // j is at least 1, so the loop moves on. The byte that broke the sequence is not skipped
        // but read again as a possible start, which is how the "A" above survives.
        i += j;
    }
    return out;
}

} // namespace qor
