/*
 * Converts cards and their nested records to JSON and back, compares them, derives a few values
 * from them and merges the cards of a document's parts. One field list per record drives both
 * directions: Writer turns each member into a key, and Reader finds the same key and checks its
 * type. Nested records go through the same two classes, so a card's transactions or statement
 * follow the card's own rules. Enumerators and their texts are tied by position alone, which makes
 * the order of the name tables part of the format. A value that cannot be written throws
 * CardEncodingError, and one that cannot be read throws CardDecodingError. Merging runs on the
 * JSON form and relies on empty optionals leaving no key there.
 */
#include "cards/DocumentCard.h"

#include "base/DocumentKind.h"
#include "base/ModelText.h"

#include <cmath>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qor {

namespace {

using nlohmann::json;

// The position of a name is the numeric value of its enumerator: rawValue indexes with it and
// caseNamed casts it back. Moving or inserting a name without the same change to the enum would
// silently give other kinds their neighbour's text.
constexpr std::array<std::string_view, 6> kindNames{"purchase", "bill", "fee", "refund", "payment", "deposit"};
constexpr std::array<std::string_view, 14> bankTypeNames{"deposit", "withdrawal", "transfer", "fee",  "interest",
                                                         "atm",     "pos",        "ach",      "wire", "check",
                                                         "payment", "purchase",   "refund",   "other"};
// The last place matters as well as the order, because Expiry::readingKinds drops whichever kind
// stands last, here subscription_starts.
constexpr std::array<std::string_view, 8> expiryNames{"expires",           "renews",
                                                      "warranty",          "offer",
                                                      "return_by",         "subscription_renews",
                                                      "subscription_ends", "subscription_starts"};

// Scans the table for an exact match and casts the position to the enum, so "refund" in kindNames
// gives position 3. Case and spaces count: "Refund" gives none. N comes from the array, so one
// function serves tables of different lengths.
template <class Case, std::size_t N>
std::optional<Case> caseNamed(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return static_cast<Case>(i);
    return std::nullopt;
}

bool equal(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }
bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // After this check both sides are present or both are absent, so testing a alone is enough
    // before reading b.
    if (a.has_value() != b.has_value()) return false;
    return !a || canonicallyEqual(*a, *b);
}
// Days are compared by the text that textOf gives for each, through the overload for optional
// text.
bool equal(const std::optional<CardDay>& a, const std::optional<CardDay>& b) { return equal(textOf(a), textOf(b)); }
// Order counts: the same texts in another sequence make the lists unequal.
bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!canonicallyEqual(a[i], b[i])) return false;
    return true;
}
template <class T>
bool equal(const T& a, const T& b) {
    return a == b;
}

// JSON writing: optional fields only when present; floating fields must be finite.
struct Writer {
    // Starting from an object rather than null means that a record with no field present is still
    // written as {}, which Reader::nested and cardFromJson accept.
    json out = json::object();
    void put(const char* key, const std::string& v) { out[key] = v; }
    void put(const char* key, Cents v) { out[key] = v; }
    void put(const char* key, const CardDay& v) { out[key] = v.text(); }
    void put(const char* key, double v) {
        // JSON has no form for NaN or infinity, and the library would print them as null. Reader
        // takes null for a missing value, so the number would vanish without notice; throwing here
        // names the key instead.
        if (!std::isfinite(v))
            throw CardEncodingError(std::string("The value of \"") + key + "\" is not a finite number.");
        out[key] = v;
    }
    // An empty optional leaves no key at all, not a null. mergePartCards depends on this: a key
    // missing from the accumulated card is what lets a later part supply the value.
    template <class T>
    void put(const char* key, const std::optional<T>& v) {
        if (v) put(key, *v);
    }
    // An empty list is still written, as [], because Reader asks for every list with need and
    // throws when the key is absent. Each element goes through the toJson overload of its own
    // record type, which leads back to written.
    template <class T>
    void put(const char* key, const std::vector<T>& list) {
        json array = json::array();
        for (const auto& element : list) array.push_back(toJson(element));
        out[key] = std::move(array);
    }
    void put(const char* key, const std::vector<std::string>& list) { out[key] = list; }
    void put(const char* key, DocumentKind kind) { out[key] = std::string(kind.text()); }
    void put(const char* key, CardTransaction::Kind kind) { out[key] = std::string(rawValue(kind)); }
    void put(const char* key, CardTransaction::BankType type) { out[key] = std::string(rawValue(type)); }
    void put(const char* key, const CardStatement& statement) { out[key] = toJson(statement); }
};

// Every record's members in the order they are read: one list for writing and reading alike.
constexpr auto transactionFields = [](auto& v, auto field) {
    // The type of each member picks the overload of Writer::put or Reader::get, so a member of a
    // new type needs one in both. The quoted name is the JSON key: changing it makes cards written
    // earlier lose the field, or fail to read if it is required. The lists do not feed operator==,
    // so a new member has to be added there too.
    field("date", v.date);
    field("merchant", v.merchant);
    field("cents", v.cents);
    field("kind", v.kind);
    field("postDate", v.postDate);
    field("reference", v.reference);
    field("type", v.type);
    field("balanceCents", v.balanceCents);
};
constexpr auto itemFields = [](auto& v, auto field) {
    field("description", v.description);
    field("quantity", v.quantity);
    field("cents", v.cents);
    field("unitCents", v.unitCents);
    field("department", v.department);
    field("code", v.code);
    field("regularCents", v.regularCents);
    field("savingsCents", v.savingsCents);
    field("taxCode", v.taxCode);
    field("category", v.category);
};
constexpr auto paymentFields = [](auto& v, auto field) {
    field("method", v.method);
    field("lastFour", v.lastFour);
    field("cents", v.cents);
    field("date", v.date);
};
constexpr auto statementFields = [](auto& v, auto field) {
    field("accountNumber", v.accountNumber);
    field("accountHolder", v.accountHolder);
    field("institution", v.institution);
    field("accountType", v.accountType);
    field("periodStart", v.periodStart);
    field("periodEnd", v.periodEnd);
    field("openingCents", v.openingCents);
    field("closingCents", v.closingCents);
    field("depositsCents", v.depositsCents);
    field("withdrawalsCents", v.withdrawalsCents);
    field("feesCents", v.feesCents);
    field("interestCents", v.interestCents);
    field("minimumPaymentCents", v.minimumPaymentCents);
    field("creditLimitCents", v.creditLimitCents);
    field("availableCreditCents", v.availableCreditCents);
    field("purchaseAPR", v.purchaseAPR);
    field("cashAPR", v.cashAPR);
    field("rewardsEarned", v.rewardsEarned);
    field("rewardsRedeemed", v.rewardsRedeemed);
    field("rewardsBalance", v.rewardsBalance);
};
constexpr auto holdingFields = [](auto& v, auto field) {
    field("symbol", v.symbol);
    field("cusip", v.cusip);
    field("name", v.name);
    field("securityType", v.securityType);
    field("shares", v.shares);
    field("priceCents", v.priceCents);
    field("valueCents", v.valueCents);
    field("costCents", v.costCents);
    field("gainCents", v.gainCents);
    field("gainPct", v.gainPct);
};
constexpr auto activityFields = [](auto& v, auto field) {
    field("date", v.date);
    field("settleDate", v.settleDate);
    field("type", v.type);
    field("description", v.description);
    field("symbol", v.symbol);
    field("shares", v.shares);
    field("priceCents", v.priceCents);
    field("amountCents", v.amountCents);
};
constexpr auto cardFields = [](auto& v, auto field) {
    // Since v is const when writing and mutable when reading, the same list serves both. The order
    // here decides which failure is reported first when a card has several.
    field("type", v.type);
    field("date", v.date);
    field("totalCents", v.totalCents);
    field("issuer", v.issuer);
    field("title", v.title);
    field("summary", v.summary);
    field("keyNumbers", v.keyNumbers);
    field("transactions", v.transactions);
    field("items", v.items);
    field("payments", v.payments);
    field("dueDate", v.dueDate);
    field("time", v.time);
    field("location", v.location);
    field("reference", v.reference);
    field("subtotalCents", v.subtotalCents);
    field("taxCents", v.taxCents);
    field("tipCents", v.tipCents);
    field("author", v.author);
    field("recipient", v.recipient);
    field("category", v.category);
    field("currency", v.currency);
    field("tags", v.tags);
    field("expiresAt", v.expiresAt);
    // Kept as text and not checked against expiryNames on reading; Expiry::parse is what turns it
    // into a kind, with a fallback for unknown words.
    field("expiresKind", v.expiresKind);
    field("startsAt", v.startsAt);
    field("statement", v.statement);
    field("holdings", v.holdings);
    field("activity", v.activity);
};

// Left undefined on purpose of the lookup: a record type without a specialization below stops the
// build in written or readRecord instead of being written empty.
template <class Record>
struct Fields;
template <>
struct Fields<CardTransaction> {
    static constexpr auto list = transactionFields;
};
template <>
struct Fields<CardItem> {
    static constexpr auto list = itemFields;
};
template <>
struct Fields<CardPayment> {
    static constexpr auto list = paymentFields;
};
template <>
struct Fields<CardStatement> {
    static constexpr auto list = statementFields;
};
template <>
struct Fields<CardHolding> {
    static constexpr auto list = holdingFields;
};
template <>
struct Fields<CardActivity> {
    static constexpr auto list = activityFields;
};
template <>
struct Fields<DocumentCard> {
    static constexpr auto list = cardFields;
};

// Walks the record's field list with a lambda that hands each key and member to Writer::put.
// Nested records come back here through toJson, one Writer for each level.
template <class Record>
json written(const Record& record) {
    Writer w;
    Fields<Record>::list(record, [&w](const char* key, const auto& value) { w.put(key, value); });
    return w.out;
}

// Reader's get overloads for lists and statements call readRecord, which itself takes a Reader, so
// both names must be declared before the class body.
struct Reader;
template <class Record>
Record readRecord(const Reader& r);

// JSON reading: required fields must be present and not null; types are strict.
struct Reader {
    // Borrowed, not copied: the JSON tree has to outlive the Reader and every nested Reader made
    // from it.
    const json& in;
    // The place of this object in the whole card, ending in a dot when nested. With path
    // "transactions[2]." and key "cents", fail reports "transactions[2].cents".
    std::string path;

    [[noreturn]] void fail(const std::string& key, const std::string& why) const {
        throw CardDecodingError("Card JSON at \"" + path + key + "\": " + why);
    }
    // Treats an explicit null like an absent key, so a null optional reads as none and a null
    // required field fails as missing. The pointer refers into the borrowed tree.
    const json* find(const std::string& key) const {
        auto it = in.find(key);
        if (it == in.end() || it->is_null()) return nullptr;
        return &*it;
    }
    const json& need(const std::string& key) const {
        const json* value = find(key);
        if (!value) fail(key, "a required key is missing.");
        return *value;
    }
    std::string text(const json& v, const std::string& key) const {
        if (!v.is_string()) fail(key, "expected text.");
        return v.get<std::string>();
    }
    // Accepts whole numbers stored as integers only; 12.0 is a floating value in JSON and is
    // refused.
    Cents amount(const json& v, const std::string& key) const {
        if (!v.is_number_integer()) fail(key, "expected a whole amount.");
        // Unsigned values are compared before any signed conversion. Otherwise
        // 18446744073709551615 could wrap to -1 and pass the range check. The signed branch
        // handles negative amounts and also positive ones that Writer stored from a Cents value,
        // as happens in mergePartCards.
        const bool inRange = v.is_number_unsigned()
                                 ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(cardAmountLimit)
                                 : v.get<Cents>() >= -cardAmountLimit && v.get<Cents>() <= cardAmountLimit;
        if (!inRange) fail(key, "the amount is out of range.");
        return v.get<Cents>();
    }
    // Integers are accepted as well, so a quantity written as 2 reads as 2.0.
    double number(const json& v, const std::string& key) const {
        if (!v.is_number()) fail(key, "expected a number.");
        return v.get<double>();
    }
    std::string text(const std::string& key) const { return text(need(key), key); }
    Cents amount(const std::string& key) const { return amount(need(key), key); }
    std::optional<std::string> optText(const std::string& key) const {
        const json* v = find(key);
        return v ? std::optional(text(*v, key)) : std::nullopt;
    }
    // Optional covers absence only: a value that is present but of the wrong type or out of range
    // still throws, here and in optText and optNumber.
    std::optional<Cents> optAmount(const std::string& key) const {
        const json* v = find(key);
        return v ? std::optional(amount(*v, key)) : std::nullopt;
    }
    std::optional<double> optNumber(const std::string& key) const {
        const json* v = find(key);
        return v ? std::optional(number(*v, key)) : std::nullopt;
    }
    // The list itself is required even when it has no elements. The index goes into the key, so a
    // bad second tag is reported at "tags[1]".
    std::vector<std::string> texts(const std::string& key) const {
        const json& v = need(key);
        if (!v.is_array()) fail(key, "expected a list.");
        std::vector<std::string> out;
        for (std::size_t i = 0; i < v.size(); ++i) out.push_back(text(v[i], key + "[" + std::to_string(i) + "]"));
        return out;
    }
    // Each element must be an object and gets its own Reader with the index in its path. One bad
    // element throws and so rejects the whole card, rather than being skipped.
    template <class T, class Read>
    std::vector<T> records(const std::string& key, Read read) const {
        const json& v = need(key);
        if (!v.is_array()) fail(key, "expected a list.");
        std::vector<T> out;
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(read(nested(v[i], key + "[" + std::to_string(i) + "]")));
        return out;
    }
    // Extends the path for the level below: from path "" and key "items[0]" the new path is
    // "items[0]." and its errors carry the full place.
    Reader nested(const json& v, const std::string& key) const {
        if (!v.is_object()) fail(key, "expected an object.");
        return Reader{v, path + key + "."};
    }

    void get(const std::string& key, std::string& member) const { member = text(key); }
    void get(const std::string& key, std::optional<std::string>& member) const { member = optText(key); }
    void get(const std::string& key, std::optional<CardDay>& member) const { member = CardDay::fromText(optText(key)); }
    void get(const std::string& key, Cents& member) const { member = amount(key); }
    void get(const std::string& key, std::optional<Cents>& member) const { member = optAmount(key); }
    void get(const std::string& key, std::optional<double>& member) const { member = optNumber(key); }
    void get(const std::string& key, std::vector<std::string>& member) const { member = texts(key); }
    template <class Record>
    void get(const std::string& key, std::vector<Record>& member) const {
        member = records<Record>(key, readRecord<Record>);
    }
    // A text that names no kind reads as other.
    void get(const std::string& key, DocumentKind& member) const { member = DocumentKind::namedOrOther(text(key)); }
    // Unlike the document kind above, an unknown transaction kind is an error and stops the
    // reading of the card.
    void get(const std::string& key, CardTransaction::Kind& member) const {
        auto kind = fromRawValue<CardTransaction::Kind>(text(key));
        if (!kind) fail(key, "not a transaction kind.");
        member = *kind;
    }
    // An absent or null type leaves none, but a text outside bankTypeNames throws even though the
    // field is optional. The reset makes sure that no earlier value survives in the member.
    void get(const std::string& key, std::optional<CardTransaction::BankType>& member) const {
        member.reset();
        if (auto type = optText(key)) {
            member = fromRawValue<CardTransaction::BankType>(*type);
            if (!member) fail(key, "not a bank type.");
        }
    }
    void get(const std::string& key, std::optional<CardStatement>& member) const {
        member.reset();
        if (const json* statement = find(key)) member = readRecord<CardStatement>(nested(*statement, key));
    }
};

// Starts from a default record and overwrites each listed member in turn. A failure throws before
// the return, so the caller does not receive a half-read record.
template <class Record>
Record readRecord(const Reader& r) {
    Record record;
    Fields<Record>::list(record, [&r](const char* key, auto& member) { r.get(key, member); });
    return record;
}

} // namespace

// MARK: Raw strings

const std::array<CardTransaction::Kind, 6> allKinds{CardTransaction::Kind::purchase, CardTransaction::Kind::bill,
                                                    CardTransaction::Kind::fee,      CardTransaction::Kind::refund,
                                                    CardTransaction::Kind::payment,  CardTransaction::Kind::deposit};
// Counts through the positions, which holds only while the enumerators run from 0 without gaps,
// the same condition that the name tables need.
const std::array<CardTransaction::BankType, 14> allBankTypes = [] {
    std::array<CardTransaction::BankType, 14> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<CardTransaction::BankType>(i);
    return all;
}();
const std::array<ExpiryKind, 8> allExpiryKinds = [] {
    std::array<ExpiryKind, 8> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<ExpiryKind>(i);
    return all;
}();

// The enumerator is used directly as an index, so the argument must be one of the named cases. The
// returned view points at a string literal and stays valid for the whole run.
std::string_view rawValue(CardTransaction::Kind kind) { return kindNames[static_cast<std::size_t>(kind)]; }
std::string_view rawValue(CardTransaction::BankType type) { return bankTypeNames[static_cast<std::size_t>(type)]; }
std::string_view rawValue(ExpiryKind kind) { return expiryNames[static_cast<std::size_t>(kind)]; }

template <>
std::optional<CardTransaction::Kind> fromRawValue(std::string_view raw) {
    return caseNamed<CardTransaction::Kind>(kindNames, raw);
}
template <>
std::optional<CardTransaction::BankType> fromRawValue(std::string_view raw) {
    return caseNamed<CardTransaction::BankType>(bankTypeNames, raw);
}
template <>
std::optional<ExpiryKind> fromRawValue(std::string_view raw) {
    return caseNamed<ExpiryKind>(expiryNames, raw);
}

// Gives a kind only for the five bank types that have a counterpart of the same name. The rest,
// such as withdrawal, transfer or interest, give none and leave the choice to the caller; bill is
// not a result of this mapping.
std::optional<CardTransaction::Kind> kindOf(CardTransaction::BankType type) {
    using B = CardTransaction::BankType;
    using K = CardTransaction::Kind;
    switch (type) {
    case B::deposit:
        return K::deposit;
    case B::fee:
        return K::fee;
    case B::payment:
        return K::payment;
    case B::purchase:
        return K::purchase;
    case B::refund:
        return K::refund;
    default:
        return std::nullopt;
    }
}

// MARK: Derived values

bool CardTransaction::isCredit(bool onCardStatement) const {
    using B = BankType;
    // The bank type, when present, is asked before the kind. A withdrawal is a debit even if its
    // kind says deposit, while transfer, ach, wire, payment and other say nothing about direction
    // and fall through to the kind: ach with kind deposit is a credit.
    if (type) {
        switch (*type) {
        case B::deposit:
        case B::refund:
            return true;
        // Interest is earned on a bank account but charged on a card.
        case B::interest:
            return !onCardStatement;
        case B::withdrawal:
        case B::fee:
        case B::atm:
        case B::pos:
        case B::check:
        case B::purchase:
            return false;
        default:
            break;
        }
    }
    switch (kind) {
    case Kind::refund:
    case Kind::deposit:
        return true;
    // The mirror case of interest: paying a card lowers what is owed there, while a payment on a
    // bank account is money going out.
    case Kind::payment:
        return onCardStatement;
    default:
        return false;
    }
}

// Collects the numeric characters and joins the last four, ignoring masks and separators:
// "XXXX-XXXX-1234" gives "1234", and "12-3" gives none.
std::optional<std::string> CardStatement::accountLastFour() const {
    icu::UnicodeString number = icu::UnicodeString::fromUTF8(accountNumber.value_or(""));
    std::vector<UChar32> digits;
    // Steps by whole code points, since a character outside the basic plane takes two UTF-16 units
    // and would otherwise be read twice.
    for (int32_t i = 0; i < number.length(); i = number.moveIndex32(i, 1)) {
        UChar32 c = number.char32At(i);
        if (u_getNumericValue(c) != U_NO_NUMERIC_VALUE) digits.push_back(c);
    }
    // Besides refusing short numbers, this keeps digits.end() - 4 below inside the vector.
    if (digits.size() < 4) return std::nullopt;
    icu::UnicodeString last;
    for (auto it = digits.end() - 4; it != digits.end(); ++it) last.append(*it);
    std::string out;
    return last.toUTF8String(out);
}

namespace Expiry {
// Falls back to expires for a missing text and for one that matches no name exactly, so unlike
// Reader's enum fields it does not throw.
ExpiryKind parse(const std::optional<std::string>& text) {
    if (!text) return ExpiryKind::expires;
    return fromRawValue<ExpiryKind>(*text).value_or(ExpiryKind::expires);
}

std::string_view title(ExpiryKind kind) {
    // Indexed by the enumerator, so this order must follow expiryNames and ExpiryKind.
    constexpr std::array<std::string_view, 8> titles{"Expires",           "Renewal",
                                                     "Warranty ends",     "Offer ends",
                                                     "Return by",         "Subscription renews",
                                                     "Subscription ends", "Subscription starts"};
    return titles[static_cast<std::size_t>(kind)];
}

std::pair<std::string_view, std::string_view> verbs(ExpiryKind kind) {
    switch (kind) {
    case ExpiryKind::expires:
        return {"Expires", "Expired"};
    case ExpiryKind::renews:
    case ExpiryKind::subscriptionRenews:
        return {"Renews", "Renewed"};
    case ExpiryKind::subscriptionStarts:
        return {"Starts", "Started"};
    // Covers warranty, offer, return-by and subscription end; a kind added later would also get
    // these words unless it has its own case.
    default:
        return {"Ends", "Ended"};
    }
}

// Plain renews is left out, although verbs gives it the same words as subscriptionRenews.
bool isSubscription(ExpiryKind kind) {
    return kind == ExpiryKind::subscriptionRenews || kind == ExpiryKind::subscriptionEnds ||
           kind == ExpiryKind::subscriptionStarts;
}

// Takes every kind but the last in allExpiryKinds, which is subscriptionStarts. A kind appended to
// the enum would become the one dropped, and subscriptionStarts would slip in. Built on the first
// call and shared after that.
const std::vector<ExpiryKind>& readingKinds() {
    static const std::vector<ExpiryKind> kinds(allExpiryKinds.begin(), allExpiryKinds.end() - 1);
    return kinds;
}
} // namespace Expiry

// One default card, built on the first call and shared by all callers, so the reference stays
// valid and no copy is made.
const DocumentCard& DocumentCard::blank() {
    static const DocumentCard card;
    return card;
}

const std::vector<std::string>& DocumentCard::documentTypes() {
    // The texts are gathered once, in the order of DocumentKind::all(), and the same vector is
    // returned on later calls.
    static const std::vector<std::string> types = [] {
        std::vector<std::string> texts;
        for (DocumentKind kind : DocumentKind::all()) texts.emplace_back(kind.text());
        return texts;
    }();
    return types;
}

// MARK: Equality

bool operator==(const CardTransaction& a, const CardTransaction& b) {
    // Texts go through equal, and so through canonicallyEqual, while amounts and enums use ==.
    // Using == on a text member here would compare bytes instead.
    return equal(a.date, b.date) && equal(a.merchant, b.merchant) && a.cents == b.cents && a.kind == b.kind &&
           equal(a.postDate, b.postDate) && equal(a.reference, b.reference) && a.type == b.type &&
           a.balanceCents == b.balanceCents;
}

bool operator==(const CardItem& a, const CardItem& b) {
    return equal(a.description, b.description) && a.quantity == b.quantity && a.cents == b.cents &&
           a.unitCents == b.unitCents && equal(a.department, b.department) && equal(a.code, b.code) &&
           a.regularCents == b.regularCents && a.savingsCents == b.savingsCents && equal(a.taxCode, b.taxCode) &&
           equal(a.category, b.category);
}

bool operator==(const CardPayment& a, const CardPayment& b) {
    return equal(a.method, b.method) && equal(a.lastFour, b.lastFour) && a.cents == b.cents && equal(a.date, b.date);
}

// Members compared with == must match exactly, with no tolerance, and an absent value differs from
// a zero.
bool operator==(const CardStatement& a, const CardStatement& b) {
    return equal(a.accountNumber, b.accountNumber) && equal(a.accountHolder, b.accountHolder) &&
           equal(a.institution, b.institution) && equal(a.accountType, b.accountType) &&
           equal(a.periodStart, b.periodStart) && equal(a.periodEnd, b.periodEnd) && a.openingCents == b.openingCents &&
           a.closingCents == b.closingCents && a.depositsCents == b.depositsCents &&
           a.withdrawalsCents == b.withdrawalsCents && a.feesCents == b.feesCents &&
           a.interestCents == b.interestCents && a.minimumPaymentCents == b.minimumPaymentCents &&
           a.creditLimitCents == b.creditLimitCents && a.availableCreditCents == b.availableCreditCents &&
           a.purchaseAPR == b.purchaseAPR && a.cashAPR == b.cashAPR && equal(a.rewardsEarned, b.rewardsEarned) &&
           equal(a.rewardsRedeemed, b.rewardsRedeemed) && equal(a.rewardsBalance, b.rewardsBalance);
}

bool operator==(const CardHolding& a, const CardHolding& b) {
    return equal(a.symbol, b.symbol) && equal(a.cusip, b.cusip) && equal(a.name, b.name) &&
           equal(a.securityType, b.securityType) && a.shares == b.shares && a.priceCents == b.priceCents &&
           a.valueCents == b.valueCents && a.costCents == b.costCents && a.gainCents == b.gainCents &&
           a.gainPct == b.gainPct;
}

bool operator==(const CardActivity& a, const CardActivity& b) {
    return equal(a.date, b.date) && equal(a.settleDate, b.settleDate) && equal(a.type, b.type) &&
           equal(a.description, b.description) && equal(a.symbol, b.symbol) && a.shares == b.shares &&
           a.priceCents == b.priceCents && a.amountCents == b.amountCents;
}

// The record lists use the vector's own ==, which calls the operators above element by element, so
// the order of transactions or items matters.
bool operator==(const DocumentCard& a, const DocumentCard& b) {
    return a.type == b.type && equal(a.date, b.date) && a.totalCents == b.totalCents && equal(a.issuer, b.issuer) &&
           equal(a.title, b.title) && equal(a.summary, b.summary) && equal(a.keyNumbers, b.keyNumbers) &&
           a.transactions == b.transactions && a.items == b.items && a.payments == b.payments &&
           equal(a.dueDate, b.dueDate) && equal(a.time, b.time) && equal(a.location, b.location) &&
           equal(a.reference, b.reference) && a.subtotalCents == b.subtotalCents && a.taxCents == b.taxCents &&
           a.tipCents == b.tipCents && equal(a.author, b.author) && equal(a.recipient, b.recipient) &&
           equal(a.category, b.category) && equal(a.currency, b.currency) && equal(a.tags, b.tags) &&
           equal(a.expiresAt, b.expiresAt) && equal(a.expiresKind, b.expiresKind) && equal(a.startsAt, b.startsAt) &&
           a.statement == b.statement && a.holdings == b.holdings && a.activity == b.activity;
}

// MARK: JSON

json toJson(const CardTransaction& t) { return written(t); }
json toJson(const CardItem& i) { return written(i); }
json toJson(const CardPayment& p) { return written(p); }
json toJson(const CardStatement& s) { return written(s); }
json toJson(const CardHolding& h) { return written(h); }
json toJson(const CardActivity& a) { return written(a); }
json toJson(const DocumentCard& c) { return written(c); }

// The root is checked here because Reader::nested checks only the levels below it. Keys that no
// field list names are ignored rather than refused.
DocumentCard cardFromJson(const json& in) {
    if (!in.is_object()) throw CardDecodingError("Card JSON: expected an object.");
    return readRecord<DocumentCard>(Reader{in, ""});
}

// Folds the parts into the first card from left to right, so an earlier card wins wherever both
// have a value. With no parts the result is a copy of first. Each round writes and rereads the
// card, so a number that is not finite or an amount beyond the limit throws here too.
DocumentCard mergePartCards(const DocumentCard& first, const std::vector<DocumentCard>& parts) {
    DocumentCard merged = first;
    for (const DocumentCard& part : parts) {
        nlohmann::json joined = toJson(part);
        const nlohmann::json accumulated = toJson(merged);
        // Lays the accumulated values over the part's, leaving the part's value only under keys
        // that the accumulated card did not write. Whole values are replaced: if both cards have a
        // statement, the accumulated one stays as it is and its gaps are not filled from the part.
        for (const auto& [key, value] : accumulated.items()) joined[key] = value;
        DocumentCard next = cardFromJson(joined);
        // Required texts and lists are written even when empty, so an empty issuer has just
        // covered the part's in the overlay. These four checks take the part's value back in that
        // case.
        if (next.issuer.empty()) next.issuer = part.issuer;
        if (next.title.empty()) next.title = part.title;
        if (next.transactions.empty()) next.transactions = part.transactions;
        if (next.payments.empty()) next.payments = part.payments;
        // Items are joined, not chosen: a list from pages one and two keeps both in order, and
        // repeated items stay, since two equal lines can be two purchases.
        next.items = merged.items;
        next.items.insert(next.items.end(), part.items.begin(), part.items.end());
        // Earlier tags stand ahead of the part's in the list given to firstDistinct, and the
        // result is the starting list of the next round. The key numbers below work the same way.
        auto tags = merged.tags;
        tags.insert(tags.end(), part.tags.begin(), part.tags.end());
        next.tags = firstDistinct(tags, 8);
        auto numbers = merged.keyNumbers;
        numbers.insert(numbers.end(), part.keyNumbers.begin(), part.keyNumbers.end());
        next.keyNumbers = firstDistinct(numbers, 12);
        // An expiry date and its kind always come from the same card.
        if (merged.expiresAt) next.expiresKind = merged.expiresKind;
        // Must come last, because the steps above still read the previous round's items, tags, key
        // numbers and expiry from merged.
        merged = std::move(next);
    }
    return merged;
}

} // namespace qor
