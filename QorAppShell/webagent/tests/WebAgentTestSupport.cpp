#include "WebAgentTestSupport.h"

#include <cstdlib>
#include <stdexcept>

#include <stdlib.h>

namespace qor::test {

const std::filesystem::path& webAgentDataHome() {
    static const std::filesystem::path home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-webagent-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(webAgentDataHome(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return home;
}

} // namespace qor::test
