#pragma once

// A text written in a code page, as a bank's export in it holds it.

#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qor::test {

inline std::string inCodePage(const std::string& text, const char* page) {
    UErrorCode status = U_ZERO_ERROR;
    std::string bytes(text.size() * 4 + 16, '\0');
    const int32_t length = ucnv_convert(page, "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << page;
    bytes.resize(static_cast<std::size_t>(std::max(length, 0)));
    return bytes;
}

} // namespace qor::test
