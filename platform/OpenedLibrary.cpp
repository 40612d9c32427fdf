/*
 * Loads a library through dlopen and looks names up in its handle.
 */
#include "platform/OpenedLibrary.h"

#include <dlfcn.h>

namespace qor {

OpenedLibrary::OpenedLibrary(const char* name) : soname(name), handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) failure_ = ::dlerror();
}

void* OpenedLibrary::symbol(const char* name) {
    if (!handle) return nullptr;
    void* found = ::dlsym(handle, name);
    // The first missing name stays as the failure; later ones don't replace it.
    if (!found && failure_.empty()) failure_ = std::string(soname) + " has no " + name;
    return found;
}

} // namespace qor
