#pragma once

// A data home of the test program's own in the temporary folder ($TMPDIR), named in XDG_DATA_HOME
// on first use and removed with everything in it when the program exits.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qor::testing {

// `prefix` names the folder ("qor-staging" makes "qor-staging-XXXXXX"); the first call's counts.
inline const std::filesystem::path& scratchDataHome(const std::string& prefix) {
    // The folder is removed by the owner's destructor: a removal left to std::atexit would run
    // after the path it reads was destroyed, and remove nothing.
    struct Owned {
        std::filesystem::path path;
        explicit Owned(const std::string& prefix) {
            std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
            if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the data home");
            path = pattern;
            ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        }
        ~Owned() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Owned home(prefix);
    return home.path;
}

} // namespace qor::testing
