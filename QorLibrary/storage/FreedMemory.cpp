#include "storage/FreedMemory.h"

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace qor::FreedMemory {
namespace {

constexpr const char* tunables = "GLIBC_TUNABLES";
constexpr std::string_view noCache = "glibc.malloc.tcache_count=0";
// Set for the second start: "=" and the tunables as they were, or empty when there were none.
constexpr const char* before = "QOR_TUNABLES_BEFORE";

void restore(const char* saved) {
    if (*saved == '=')
        setenv(tunables, saved + 1, 1);
    else
        unsetenv(tunables);
}

// No core file, and no other process of this user reads this one's memory or traces it. A start
// resets both, so they are set in the process that runs on. Under a sanitizer the process stays
// traceable: LeakSanitizer stops its threads by tracing them.
void keepFromOthers() {
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace

void overwriteFromNowOn(char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)argv;
#else
    mallopt(M_PERTURB, 0xA5);
    if (const char* saved = std::getenv(before)) {
        const std::string was = saved;
        unsetenv(before);
        restore(was.c_str());
        return keepFromOthers();
    }
    const char* current = std::getenv(tunables);
    const std::string was = current ? std::string(current) : std::string();
    if (was.find(noCache) != std::string::npos) return keepFromOthers();
    const std::string saved = current ? "=" + was : std::string();
    setenv(before, saved.c_str(), 1);
    setenv(tunables, (was.empty() ? std::string(noCache) : was + ":" + std::string(noCache)).c_str(), 1);
    // By its path, so that the process keeps its name.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        execv(path, argv);
    }
    execv("/proc/self/exe", argv);
    // Not started again: on as it is, its freed small blocks kept as they were.
    unsetenv(before);
    restore(saved.c_str());
#endif
    keepFromOthers();
}

} // namespace qor::FreedMemory
