#pragma once

// What a failed page read names, as fields beside the reply's text: the application words the
// failure where it shows it, and tells failures of one error code apart by their kind. The text
// stays what the page service and its client have always written, which the library stores and a
// peer of an earlier build reads; pageFailure reads such a text back into the fields, for a reply
// that comes without them and for a failure stored as text.

#include "services/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

struct PageFailure {
    enum class Kind {
        other,             // a kind of a newer build: its text alone says what happened
        unreadable,        // bytes that no reading opens
        passwordProtected, // a PDF that needs a password
        noPages,           // a PDF without pages
        treeLoops,         // a page tree that leads back into itself
        treeTooDeep,       // a page tree nested more than `limit` levels deep
        treeTooLarge,      // a page tree of more than `limit` entries
        undrawn,           // `page` of `pages` can't be drawn
        tooLong,           // `page` took longer than the service's budget of `seconds`, to `step`
        deadline,          // `page` took longer than the application's deadline of `seconds`
    };
    // What the read was doing when its budget ran out; none for the read as a whole.
    enum class Step { draw, readText, recognize, measure };

    Kind kind = Kind::other;
    std::optional<std::int64_t> page{}; // counted from 1
    std::optional<std::int64_t> pages{};
    std::optional<double> seconds{};
    std::optional<std::int64_t> limit{};
    std::optional<Step> step{};

    friend bool operator==(const PageFailure&, const PageFailure&) = default;

    bool refusesPageTree() const;
};

// The failure's text as the service and its client write it: "the PDF has no pages", "the PDF's
// page tree is nested more than 64 levels deep", "cannot render page 2 of 12" (the page counted
// from 0 there), "page 3 took longer than 60 seconds to draw", "page 3 took longer than 120.0
// seconds" for the application's deadline.
std::string text(const PageFailure& failure);
// The words of a page-tree refusal that follow "the PDF's" or "its": "page tree leads back into itself".
std::string pageTreeWords(const PageFailure& failure);
// The seconds as the failure's text writes them: a budget's whole seconds as "60", a deadline as "120.0".
std::string secondsText(const PageFailure& failure);
// The failure that one of text()'s texts names; none for any other text.
std::optional<PageFailure> pageFailure(std::string_view text);

const char* rawValue(PageFailure::Kind kind);
const char* rawValue(PageFailure::Step step);

// A kind or step this build does not know reads as a failure of the kind `other`, never as a reply
// that fails to decode.
QOR_DECLARE_JSON_CODING(PageFailure);

} // namespace qor
