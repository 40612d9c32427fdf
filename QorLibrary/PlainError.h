#pragma once

#include <string>

namespace qor {

struct PlainError {
    // The display form of a stored reading error: without a leading "Page 3 of 12:" prefix.
    static std::string shortText(const std::string& error);
};

}  // namespace qor
