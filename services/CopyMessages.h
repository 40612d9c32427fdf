#pragma once

#include "services/ErrorCode.h"
#include "services/JsonCoding.h"
#include "services/PageMessages.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor {

// A searchable copy of a PDF to be written: for each page from the first, the elements laid over
// it as an invisible text layer (an empty list lays none), and the copy's document information; the
// PDF's bytes and the copy's file travel beside it.
struct CopyRequest {
    std::vector<std::vector<PageElement>> pages{};
    std::map<std::string, std::string> info{};

    // How long the page service may take over the copy: a page read's minute, and more for each
    // page whose text is laid, which may be drawn again as a picture.
    std::chrono::seconds budget() const;
};

// The copy's size in bytes, or why none was written.
struct CopyReply {
    std::int64_t bytes = 0;
    std::optional<std::string> error{};
    std::optional<ErrorCode> errorCode{};
};

QOR_DECLARE_JSON_CODING(CopyRequest);
QOR_DECLARE_JSON_CODING(CopyReply);

} // namespace qor
