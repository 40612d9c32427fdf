// The restart of FreedMemory::overwriteFromNowOn, made before the program's libraries are loaded.
// A program names this module as its audit module (the linker's --audit): the dynamic loader loads
// it, and runs its start, before any library the program needs, so starting once more without
// glibc's per-thread caches costs one load of those libraries, not two. It sets the environment
// exactly as overwriteFromNowOn does, which then finds the process started so and gives the
// environment back. Once started so, the module asks the loader to leave it out, and is unloaded.
// It uses only the C library, and the loader gives it its own copy of that: nothing it does here
// touches the program's own state.
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char tunables[] = "GLIBC_TUNABLES=";
constexpr char noCache[] = "glibc.malloc.tcache_count=0";
constexpr char before[] = "QOR_TUNABLES_BEFORE=";

bool named(const char* entry, const char* name) { return std::strncmp(entry, name, std::strlen(name)) == 0; }

char* joined(const char* a, const char* b, const char* c = "", const char* d = "") {
    const std::size_t size = std::strlen(a) + std::strlen(b) + std::strlen(c) + std::strlen(d) + 1;
    char* text = static_cast<char*>(std::malloc(size));
    if (text) {
        std::strcpy(text, a);
        std::strcat(text, b);
        std::strcat(text, c);
        std::strcat(text, d);
    }
    return text;
}

// The loader calls a module's start with the program's arguments and environment.
__attribute__((constructor)) void restartBeforeLoading(int, char** argv, char** envp) {
    const char* current = nullptr;
    std::size_t count = 0;
    for (char** entry = envp; *entry; ++entry, ++count) {
        if (named(*entry, before)) return; // started again already
        if (named(*entry, tunables)) current = *entry + std::strlen(tunables);
    }
    if (current && std::strstr(current, noCache)) return;
    char** environment = static_cast<char**>(std::calloc(count + 3, sizeof(char*)));
    if (!environment) return;
    std::size_t at = 0;
    for (char** entry = envp; *entry; ++entry)
        if (!named(*entry, tunables)) environment[at++] = *entry;
    // "=" and the tunables as they were, or empty when there were none.
    environment[at++] = current ? joined(before, "=", current) : joined(before, "");
    environment[at++] = current && *current ? joined(tunables, current, ":", noCache) : joined(tunables, noCache);
    if (!environment[at - 1] || !environment[at - 2]) return;
    // By its path, so that the process keeps its name.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        execve(path, argv, environment);
    }
    execve("/proc/self/exe", argv, environment);
    // Not started again: the program's own call restarts it, libraries and all.
}

} // namespace

// Zero: the loader leaves the module out as an audit module, and unloads it.
extern "C" unsigned int la_version(unsigned int) { return 0; }
