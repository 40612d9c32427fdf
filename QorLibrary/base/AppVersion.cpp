/*
 * Puts the version text together from two optional build macros on the first call and returns that
 * same string from then on; an empty macro counts as undefined.
 */
#include "base/AppVersion.h"

namespace qor {

namespace {

std::string makeVersion() {
#ifdef QOR_APP_VERSION
    std::string version = QOR_APP_VERSION;
#else
    std::string version;
#endif
    if (version.empty()) return "dev";
#ifdef QOR_BUILD_NUMBER
    if (std::string build = QOR_BUILD_NUMBER; !build.empty()) return version + " (" + build + ")";
#endif
    return version;
}

} // namespace

const std::string& appVersion() {
    static const std::string version = makeVersion();
    return version;
}

} // namespace qor
