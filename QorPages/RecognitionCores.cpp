#include "QorPages/RecognitionCores.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qor {

namespace {

// An abstract socket's name: no file is left behind, and the kernel frees it when its holder's
// last descriptor closes, so a reader ended at its budget leaves no claim.
socklen_t coreAddress(const std::string& scope, int core, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string name = "qor-recognition/" + scope + "/" + std::to_string(core);
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// A socket bound to the core's name, or -1 when another holds it (or no socket could be made).
int bound(const std::string& scope, int core, bool& taken) {
    taken = false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address;
    const socklen_t length = coreAddress(scope, core, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    taken = errno == EADDRINUSE;
    ::close(fd);
    return -1;
}

} // namespace

RecognitionCores::RecognitionCores(std::string scope, std::chrono::milliseconds every)
    : scope_(std::move(scope)), every_(every) {
    CPU_ZERO(&allowed_);
    spread_ = pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) == 0 && CPU_COUNT(&allowed_) > 1;
    kept_ = allowed_;
    lookNow();
}

RecognitionCores::~RecognitionCores() {
    release();
    if (spread_ && !CPU_EQUAL(&kept_, &allowed_)) pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
}

void RecognitionCores::look() {
    if (std::chrono::steady_clock::now() - lastLook_ < every_) return;
    lookNow();
}

std::optional<int> RecognitionCores::claimed() const {
    if (claimedCore_ < 0) return std::nullopt;
    return claimedCore_;
}

std::string RecognitionCores::userScope() { return std::to_string(::getuid()); }

void RecognitionCores::lookNow() {
    lastLook_ = std::chrono::steady_clock::now();
    if (!spread_) return;
    // A second round claims the core that keeping off the others' moved this thread to.
    for (int round = 0; round < 2; ++round) {
        const int here = sched_getcpu();
        if (here != claimedCore_) {
            release();
            if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &allowed_)) claim(here);
        }
        cpu_set_t keep = allowed_;
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &allowed_) && core != claimedCore_ && claimedElsewhere(core)) CPU_CLR(core, &keep);
        if (CPU_COUNT(&keep) == 0) keep = allowed_;
        if (CPU_EQUAL(&keep, &kept_)) return;
        // Refused, the thread stays where it may run already.
        if (pthread_setaffinity_np(pthread_self(), sizeof keep, &keep) != 0) return;
        kept_ = keep;
    }
}

void RecognitionCores::claim(int core) {
    bool taken = false;
    claim_ = bound(scope_, core, taken);
    claimedCore_ = claim_ >= 0 ? core : -1;
}

void RecognitionCores::release() {
    if (claim_ >= 0) ::close(claim_);
    claim_ = -1;
    claimedCore_ = -1;
}

bool RecognitionCores::claimedElsewhere(int core) const {
    bool taken = false;
    const int fd = bound(scope_, core, taken);
    if (fd >= 0) ::close(fd);
    return taken;
}

} // namespace qor
