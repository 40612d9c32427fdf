#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

// The bytes of the regular files below a folder; 0 for one that is gone.
inline std::int64_t bytesBelow(const std::filesystem::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
         walk.increment(error))
        if (walk->is_regular_file()) total += static_cast<std::int64_t>(walk->file_size());
    return total;
}
