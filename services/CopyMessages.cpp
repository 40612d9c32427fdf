#include "services/CopyMessages.h"

#include <algorithm>

namespace qor {

std::chrono::seconds CopyRequest::budget() const {
    const auto laid = std::count_if(pages.begin(), pages.end(), [](const auto& page) { return !page.empty(); });
    return std::min(std::chrono::seconds(60 + 5 * laid), std::chrono::seconds(30 * 60));
}

constexpr auto copyRequestFields = [](auto& value, auto&& field) {
    field("pages", value.pages);
    field("info", value.info);
};

Json JsonCoding<CopyRequest>::write(const CopyRequest& value) { return writeFields(value, copyRequestFields); }

CopyRequest JsonCoding<CopyRequest>::read(const Json& json, const std::string& path) {
    return readFields<CopyRequest>(json, path, copyRequestFields);
}

constexpr auto copyReplyFields = [](auto& value, auto&& field) {
    field("bytes", value.bytes);
    field("error", value.error);
    field("errorCode", value.errorCode);
};

Json JsonCoding<CopyReply>::write(const CopyReply& value) { return writeFields(value, copyReplyFields); }

CopyReply JsonCoding<CopyReply>::read(const Json& json, const std::string& path) {
    return readFields<CopyReply>(json, path, copyReplyFields);
}

} // namespace qor
