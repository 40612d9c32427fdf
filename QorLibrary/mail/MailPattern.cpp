/*
 * Runs one ICU search for a UTF-8 pattern in a UTF-8 text and answers either yes or no, or with
 * the groups of the first match. Both entry points convert the text to UTF-16, get a matcher
 * compiled over it, and search once. Nothing is kept between calls.
 */
#include "mail/MailPattern.h"

#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qor::MailPattern {
namespace {

icu::UnicodeString u16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The matcher refers to `text` without copying it, so the caller's string must outlive the
// matcher; both callers therefore hold the converted text in a local of its own.
std::unique_ptr<icu::RegexMatcher> matcher(std::string_view pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::RegexMatcher>(u16(pattern), text, UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status)) return nullptr;
    made->setTimeLimit(matchTimeLimit, status);
    return U_SUCCESS(status) ? std::move(made) : nullptr;
}

} // namespace

bool found(std::string_view pattern, std::string_view text) {
    const icu::UnicodeString subject = u16(text);
    const auto match = matcher(pattern, subject);
    if (!match) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool hit = match->find(status);
    return U_SUCCESS(status) && hit;
}

std::optional<std::vector<std::optional<std::string>>> firstMatch(std::string_view pattern, std::string_view text) {
    const icu::UnicodeString subject = u16(text);
    const auto match = matcher(pattern, subject);
    if (!match) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!match->find(status) || U_FAILURE(status)) return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    // groupCount() leaves out group 0, the whole match, hence `<=`: a pattern with two groups
    // gives three entries.
    for (int32_t group = 0; group <= match->groupCount(); ++group) {
        const int32_t start = match->start(group, status);
        if (U_FAILURE(status) || start < 0) {
            groups.emplace_back();
            // ICU calls do nothing while the status holds a failure, so it is cleared for the next
            // group.
            status = U_ZERO_ERROR;
            continue;
        }
        std::string out;
        match->group(group, status).toUTF8String(out);
        groups.emplace_back(std::move(out));
    }
    return groups;
}

} // namespace qor::MailPattern
