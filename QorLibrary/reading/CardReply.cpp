/*
 * Turns the model's JSON answer into typed reply records, or throws ReplyDecodingError. Each
 * decode function parses the text, wraps the root object in Fields, and pulls members out by name;
 * nested objects and list elements go through reader functions that wrap them in Fields again. The
 * path handed down at each level lets an error name the exact spot. One value of the wrong kind,
 * or one missing required member, rejects the answer as a whole, so no partial record is returned.
 */
#include "reading/CardReply.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace qor::CardPrompt {

namespace {

using nlohmann::json;

// The path comes first in the message, so a third item without an amount reads "items[2].amount is
// missing."
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw ReplyDecodingError("The model's answer doesn't fit the card form: " + path + " " + what + ".");
}

// The members of one reply object under their field names; keys that name no field are ignored.
class Fields {
public:
    // Stores pointers into the object, not copies, so the parsed JSON must outlive this view. If
    // two keys reduce to the same name, the later one in iteration order wins: "unitPrice" sorts
    // before "unit_price", so the latter's value is kept, even when it is null.
    Fields(const json& object, std::string path) : path_(std::move(path)) {
        if (!object.is_object()) fail(path_.empty() ? "the answer" : path_, "is not an object");
        for (const auto& [key, value] : object.items()) byName_[fieldName(key)] = &value;
    }

    // Absent and null both give nullopt, while a value of another kind throws. An empty string
    // counts as present, so it also satisfies requiredText.
    std::optional<std::string> text(const char* name) const {
        const json* value = present(name);
        if (!value) return std::nullopt;
        if (!value->is_string()) fail(at(name), "is not a text");
        return value->get<std::string>();
    }
    std::optional<double> number(const char* name) const {
        const json* value = present(name);
        if (!value) return std::nullopt;
        return numberAt(*value, at(name));
    }
    std::string requiredText(const char* name) const { return required(name, &Fields::text); }
    double requiredNumber(const char* name) const { return required(name, &Fields::number); }

    // Absent or null gives nullopt and [] gives an empty vector, so callers can tell the two
    // apart. Elements get no such leniency: a null inside the list reaches the reader and fails
    // there.
    template <class T>
    std::optional<std::vector<T>> list(const char* name, T (*read)(const json&, const std::string&)) const {
        const json* value = present(name);
        if (!value) return std::nullopt;
        if (!value->is_array()) fail(at(name), "is not a list");
        std::vector<T> out;
        out.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i)
            out.push_back(read((*value)[i], at(name) + "[" + std::to_string(i) + "]"));
        return out;
    }
    template <class T>
    std::optional<T> record(const char* name, T (*read)(const json&, const std::string&)) const {
        const json* value = present(name);
        if (!value) return std::nullopt;
        return read(*value, at(name));
    }
    // Unlike free text, a string outside the enum's raw values throws instead of becoming nullopt;
    // only an absent or null member is let through as empty.
    template <class Case>
    std::optional<Case> rawCase(const char* name) const {
        const auto raw = text(name);
        if (!raw) return std::nullopt;
        const auto value = fromRawValue<Case>(*raw);
        if (!value) fail(at(name), "holds \"" + *raw + "\", which is not one of its values");
        return value;
    }

    // Integers and decimals both pass and become double. A quoted figure such as "12.50" is a
    // string and is refused rather than converted.
    static double numberAt(const json& value, const std::string& path) {
        if (!value.is_number()) fail(path, "is not a number");
        return value.get<double>();
    }
    static std::string textAt(const json& value, const std::string& path) {
        if (!value.is_string()) fail(path, "is not a text");
        return value.get<std::string>();
    }

private:
    // Takes the optional getter as a member pointer, so the kind check stays in one place and only
    // the missing case is added here. An explicit null is reported as missing too.
    template <class T>
    T required(const char* name, std::optional<T> (Fields::*read)(const char*) const) const {
        auto value = (this->*read)(name);
        if (!value) fail(at(name), "is missing");
        return std::move(*value);
    }
    // The one place where null is made equal to absent; the getters above rely on it.
    const json* present(const char* name) const {
        const auto it = byName_.find(name);
        return it == byName_.end() || it->second->is_null() ? nullptr : it->second;
    }
    std::string at(const char* name) const { return path_.empty() ? name : path_ + "." + name; }

    std::string path_;
    std::map<std::string, const json*> byName_;
};

// Plain functions with the signature list() expects, for lists whose elements are bare values,
// such as savings and tags.
double number(const json& value, const std::string& path) { return Fields::numberAt(value, path); }
std::string text(const json& value, const std::string& path) { return Fields::textAt(value, path); }

// The initializer is positional: its order must match the members of ReplyItem. Swapping two
// neighbours of the same type, such as unitPrice and regularPrice, would still compile and
// silently exchange their values.
ReplyItem item(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.requiredText("description"),
            f.text("department"),
            f.text("code"),
            f.number("quantity"),
            f.number("unitPrice"),
            f.number("regularPrice"),
            f.list("savings", number),
            f.requiredNumber("amount"),
            f.text("taxCode"),
            f.text("category")};
}

ReplyPayment payment(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.requiredText("method"), f.text("cardLastFour"), f.requiredNumber("amount"), f.text("date")};
}

// No member is required, so {} yields a statement with every field empty, whereas a null statement
// yields no record at all. The order is positional here as well, with long runs of the same type.
ReplyStatement statement(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.text("accountNumber"),    f.text("accountHolder"),    f.text("institution"),
            f.text("accountType"),      f.text("periodStart"),      f.text("periodEnd"),
            f.number("openingBalance"), f.number("closingBalance"), f.number("deposits"),
            f.number("withdrawals"),    f.number("fees"),           f.number("interest"),
            f.number("minimumPayment"), f.number("creditLimit"),    f.number("availableCredit"),
            f.number("purchaseApr"),    f.number("cashApr"),        f.text("rewardsEarned"),
            f.text("rewardsRedeemed"),  f.text("rewardsBalance")};
}

ReplyHolding holding(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.text("symbol"),  f.text("cusip"),   f.requiredText("name"), f.text("securityType"), f.number("shares"),
            f.number("price"), f.number("value"), f.number("costBasis"),  f.number("gain"),       f.number("gainPct")};
}

ReplyActivity activityLine(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.text("date"),   f.text("settleDate"), f.requiredText("type"), f.requiredText("description"),
            f.text("symbol"), f.number("shares"),   f.number("price"),      f.number("amount")};
}

ReplyEntry entry(const json& value, const std::string& path) {
    const Fields f(value, path);
    ReplyEntry out;
    out.date = f.text("date");
    out.merchant = f.requiredText("merchant");
    out.amount = f.requiredNumber("amount");
    // rawCase already throws on an unknown value, so an empty result here means absent or null.
    // For kind that is an error; for type below it is accepted.
    const auto kind = f.rawCase<CardTransaction::Kind>("kind");
    if (!kind) fail(path + ".kind", "is missing");
    out.kind = *kind;
    out.postDate = f.text("postDate");
    out.reference = f.text("reference");
    out.type = f.rawCase<CardTransaction::BankType>("type");
    out.balance = f.number("balance");
    return out;
}

// The whole text must be one JSON value; prose around it fails the parse. The library's exception
// is translated so that callers meet the same error type for bad syntax and for a bad shape.
json parsed(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception&) {
        throw ReplyDecodingError("The model's answer is not valid JSON.");
    }
}

} // namespace

// Maps snake case to camel case and keeps outer underscores: "unit_price" gives "unitPrice",
// "GAIN_PCT" gives "gainPct", "_due_date" gives "_dueDate". A key with no inner underscore returns
// unchanged, capitals included, so names already in camel case survive.
std::string fieldName(std::string_view key) {
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    std::string_view core = key.substr(first, last - first + 1);
    if (core.find('_') == std::string_view::npos) return std::string(key);
    std::string out(key.substr(0, first));
    bool firstPiece = true;
    while (!core.empty()) {
        const std::size_t end = std::min(core.find('_'), core.size());
        for (std::size_t i = 0; i < end; ++i) {
            // The cast matters: toupper and tolower are undefined for negative values, which a
            // plain char can hold for non-ASCII bytes.
            const auto byte = static_cast<unsigned char>(core[i]);
            const bool upper = i == 0 && !firstPiece;
            out += static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
        }
        if (end > 0) firstPiece = false;
        // Drops the piece and its underscore. The last piece has no underscore after it, so the
        // min keeps the cut within the view. A doubled underscore only produces an empty piece
        // that adds nothing.
        core.remove_prefix(std::min(end + 1, core.size()));
    }
    out += key.substr(last + 1);
    return out;
}

Reply decodeReply(std::string_view answer) {
    // Must stay a named local declared before the view, since Fields points into it.
    const json value = parsed(answer);
    const Fields f(value, "");
    Reply r;
    // Taken as free text: a type outside the known vocabulary is not rejected here.
    r.documentType = f.requiredText("documentType");
    r.date = f.text("date");
    r.dueDate = f.text("dueDate");
    r.expiresAt = f.text("expiresAt");
    r.expiresKind = f.text("expiresKind");
    r.startsAt = f.text("startsAt");
    r.totalAmount = f.number("totalAmount");
    r.subtotal = f.number("subtotal");
    r.tax = f.number("tax");
    r.tip = f.number("tip");
    r.issuer = f.requiredText("issuer");
    r.author = f.text("author");
    r.recipient = f.text("recipient");
    r.title = f.requiredText("title");
    r.reference = f.text("reference");
    r.time = f.text("time");
    r.location = f.text("location");
    r.category = f.text("category");
    r.currency = f.text("currency");
    r.tags = f.list("tags", text);
    // The only list that must be present; an empty one is accepted.
    const auto keyNumbers = f.list("keyNumbers", text);
    if (!keyNumbers) fail("keyNumbers", "is missing");
    r.keyNumbers = *keyNumbers;
    r.summary = f.requiredText("summary");
    r.statement = f.record("statement", statement);
    r.items = f.list("items", item);
    r.payments = f.list("payments", payment);
    r.holdings = f.list("holdings", holding);
    r.activity = f.list("activity", activityLine);
    r.transactions = f.list("transactions", entry);
    return r;
}

// Nothing is required, so {} decodes to three empty optionals, but the root must still be an
// object.
ReplyMore decodeMore(std::string_view answer) {
    const json value = parsed(answer);
    const Fields f(value, "");
    return {f.list("holdings", holding), f.list("activity", activityLine), f.list("transactions", entry)};
}

// Only the summary is required. Other keys in the answer, such as items, are ignored without being
// checked.
ReplyWhole decodeWhole(std::string_view answer) {
    const json value = parsed(answer);
    const Fields f(value, "");
    return {f.requiredText("summary"), f.text("dueDate"), f.record("statement", statement)};
}

} // namespace qor::CardPrompt
