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

constexpr std::array<std::string_view, 6> kindNames{"purchase", "bill", "fee", "refund", "payment", "deposit"};
constexpr std::array<std::string_view, 14> bankTypeNames{"deposit", "withdrawal", "transfer", "fee",  "interest",
                                                         "atm",     "pos",        "ach",      "wire", "check",
                                                         "payment", "purchase",   "refund",   "other"};
constexpr std::array<std::string_view, 8> expiryNames{"expires",           "renews",
                                                      "warranty",          "offer",
                                                      "return_by",         "subscription_renews",
                                                      "subscription_ends", "subscription_starts"};

template <class Case, std::size_t N>
std::optional<Case> caseNamed(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == raw) return static_cast<Case>(i);
    return std::nullopt;
}

bool equal(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }
bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || canonicallyEqual(*a, *b);
}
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
    json out = json::object();
    void put(const char* key, const std::string& v) { out[key] = v; }
    void put(const char* key, Cents v) { out[key] = v; }
    void put(const char* key, double v) {
        if (!std::isfinite(v))
            throw CardEncodingError(std::string("The value of \"") + key + "\" is not a finite number.");
        out[key] = v;
    }
    template <class T>
    void put(const char* key, const std::optional<T>& v) {
        if (v) put(key, *v);
    }
    template <class T>
    void put(const char* key, const std::vector<T>& list) {
        json array = json::array();
        for (const auto& element : list) array.push_back(toJson(element));
        out[key] = std::move(array);
    }
    void put(const char* key, const std::vector<std::string>& list) { out[key] = list; }
};

// JSON reading: required fields must be present and not null; types are strict.
struct Reader {
    const json& in;
    std::string path;

    [[noreturn]] void fail(const std::string& key, const std::string& why) const {
        throw CardDecodingError("Card JSON at \"" + path + key + "\": " + why);
    }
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
    Cents amount(const json& v, const std::string& key) const {
        if (!v.is_number_integer()) fail(key, "expected a whole amount.");
        const bool inRange = v.is_number_unsigned()
                                 ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(cardAmountLimit)
                                 : v.get<Cents>() >= -cardAmountLimit && v.get<Cents>() <= cardAmountLimit;
        if (!inRange) fail(key, "the amount is out of range.");
        return v.get<Cents>();
    }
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
    std::optional<Cents> optAmount(const std::string& key) const {
        const json* v = find(key);
        return v ? std::optional(amount(*v, key)) : std::nullopt;
    }
    std::optional<double> optNumber(const std::string& key) const {
        const json* v = find(key);
        return v ? std::optional(number(*v, key)) : std::nullopt;
    }
    std::vector<std::string> texts(const std::string& key) const {
        const json& v = need(key);
        if (!v.is_array()) fail(key, "expected a list.");
        std::vector<std::string> out;
        for (std::size_t i = 0; i < v.size(); ++i) out.push_back(text(v[i], key + "[" + std::to_string(i) + "]"));
        return out;
    }
    template <class T, class Read>
    std::vector<T> records(const std::string& key, Read read) const {
        const json& v = need(key);
        if (!v.is_array()) fail(key, "expected a list.");
        std::vector<T> out;
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(read(nested(v[i], key + "[" + std::to_string(i) + "]")));
        return out;
    }
    Reader nested(const json& v, const std::string& key) const {
        if (!v.is_object()) fail(key, "expected an object.");
        return Reader{v, path + key + "."};
    }
};

CardTransaction readTransaction(const Reader& r) {
    CardTransaction t;
    t.date = r.optText("date");
    t.merchant = r.text("merchant");
    t.cents = r.amount("cents");
    auto kind = fromRawValue<CardTransaction::Kind>(r.text("kind"));
    if (!kind) r.fail("kind", "not a transaction kind.");
    t.kind = *kind;
    t.postDate = r.optText("postDate");
    t.reference = r.optText("reference");
    if (auto type = r.optText("type")) {
        t.type = fromRawValue<CardTransaction::BankType>(*type);
        if (!t.type) r.fail("type", "not a bank type.");
    }
    t.balanceCents = r.optAmount("balanceCents");
    return t;
}

CardItem readItem(const Reader& r) {
    return CardItem{r.text("description"),       r.optNumber("quantity"),     r.amount("cents"),
                    r.optAmount("unitCents"),    r.optText("department"),     r.optText("code"),
                    r.optAmount("regularCents"), r.optAmount("savingsCents"), r.optText("taxCode"),
                    r.optText("category")};
}

CardPayment readPayment(const Reader& r) {
    return CardPayment{r.text("method"), r.optText("lastFour"), r.amount("cents"), r.optText("date")};
}

CardStatement readStatement(const Reader& r) {
    return CardStatement{
        r.optText("accountNumber"),         r.optText("accountHolder"),      r.optText("institution"),
        r.optText("accountType"),           r.optText("periodStart"),        r.optText("periodEnd"),
        r.optAmount("openingCents"),        r.optAmount("closingCents"),     r.optAmount("depositsCents"),
        r.optAmount("withdrawalsCents"),    r.optAmount("feesCents"),        r.optAmount("interestCents"),
        r.optAmount("minimumPaymentCents"), r.optAmount("creditLimitCents"), r.optAmount("availableCreditCents"),
        r.optNumber("purchaseAPR"),         r.optNumber("cashAPR"),          r.optText("rewardsEarned"),
        r.optText("rewardsRedeemed"),       r.optText("rewardsBalance")};
}

CardHolding readHolding(const Reader& r) {
    return CardHolding{r.optText("symbol"),       r.optText("cusip"),       r.text("name"),
                       r.optText("securityType"), r.optNumber("shares"),    r.optAmount("priceCents"),
                       r.optAmount("valueCents"), r.optAmount("costCents"), r.optAmount("gainCents"),
                       r.optNumber("gainPct")};
}

CardActivity readActivity(const Reader& r) {
    return CardActivity{r.optText("date"),         r.optText("settleDate"),   r.text("type"),
                        r.text("description"),     r.optText("symbol"),       r.optNumber("shares"),
                        r.optAmount("priceCents"), r.optAmount("amountCents")};
}

} // namespace

// MARK: Raw strings

const std::array<CardTransaction::Kind, 6> allKinds{CardTransaction::Kind::purchase, CardTransaction::Kind::bill,
                                                    CardTransaction::Kind::fee,      CardTransaction::Kind::refund,
                                                    CardTransaction::Kind::payment,  CardTransaction::Kind::deposit};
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
    if (type) {
        switch (*type) {
        case B::deposit:
        case B::refund:
            return true;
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
    case Kind::payment:
        return onCardStatement;
    default:
        return false;
    }
}

std::optional<std::string> CardStatement::accountLastFour() const {
    icu::UnicodeString number = icu::UnicodeString::fromUTF8(accountNumber.value_or(""));
    std::vector<UChar32> digits;
    for (int32_t i = 0; i < number.length(); i = number.moveIndex32(i, 1)) {
        UChar32 c = number.char32At(i);
        if (u_getNumericValue(c) != U_NO_NUMERIC_VALUE) digits.push_back(c);
    }
    if (digits.size() < 4) return std::nullopt;
    icu::UnicodeString last;
    for (auto it = digits.end() - 4; it != digits.end(); ++it) last.append(*it);
    std::string out;
    return last.toUTF8String(out);
}

namespace Expiry {
ExpiryKind parse(const std::optional<std::string>& text) {
    if (!text) return ExpiryKind::expires;
    return fromRawValue<ExpiryKind>(*text).value_or(ExpiryKind::expires);
}

std::string_view title(ExpiryKind kind) {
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
    default:
        return {"Ends", "Ended"};
    }
}

bool isSubscription(ExpiryKind kind) {
    return kind == ExpiryKind::subscriptionRenews || kind == ExpiryKind::subscriptionEnds ||
           kind == ExpiryKind::subscriptionStarts;
}

const std::vector<ExpiryKind>& readingKinds() {
    static const std::vector<ExpiryKind> kinds(allExpiryKinds.begin(), allExpiryKinds.end() - 1);
    return kinds;
}
} // namespace Expiry

const DocumentCard& DocumentCard::blank() {
    static const DocumentCard card;
    return card;
}

const std::vector<std::string>& DocumentCard::documentTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> texts;
        for (DocumentKind kind : DocumentKind::all()) texts.emplace_back(kind.text());
        return texts;
    }();
    return types;
}

// MARK: Equality

bool operator==(const CardTransaction& a, const CardTransaction& b) {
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

json toJson(const CardTransaction& t) {
    Writer w;
    w.put("date", t.date);
    w.put("merchant", t.merchant);
    w.put("cents", t.cents);
    w.put("kind", std::string(rawValue(t.kind)));
    w.put("postDate", t.postDate);
    w.put("reference", t.reference);
    if (t.type) w.put("type", std::string(rawValue(*t.type)));
    w.put("balanceCents", t.balanceCents);
    return w.out;
}

json toJson(const CardItem& i) {
    Writer w;
    w.put("description", i.description);
    w.put("quantity", i.quantity);
    w.put("cents", i.cents);
    w.put("unitCents", i.unitCents);
    w.put("department", i.department);
    w.put("code", i.code);
    w.put("regularCents", i.regularCents);
    w.put("savingsCents", i.savingsCents);
    w.put("taxCode", i.taxCode);
    w.put("category", i.category);
    return w.out;
}

json toJson(const CardPayment& p) {
    Writer w;
    w.put("method", p.method);
    w.put("lastFour", p.lastFour);
    w.put("cents", p.cents);
    w.put("date", p.date);
    return w.out;
}

json toJson(const CardStatement& s) {
    Writer w;
    w.put("accountNumber", s.accountNumber);
    w.put("accountHolder", s.accountHolder);
    w.put("institution", s.institution);
    w.put("accountType", s.accountType);
    w.put("periodStart", s.periodStart);
    w.put("periodEnd", s.periodEnd);
    w.put("openingCents", s.openingCents);
    w.put("closingCents", s.closingCents);
    w.put("depositsCents", s.depositsCents);
    w.put("withdrawalsCents", s.withdrawalsCents);
    w.put("feesCents", s.feesCents);
    w.put("interestCents", s.interestCents);
    w.put("minimumPaymentCents", s.minimumPaymentCents);
    w.put("creditLimitCents", s.creditLimitCents);
    w.put("availableCreditCents", s.availableCreditCents);
    w.put("purchaseAPR", s.purchaseAPR);
    w.put("cashAPR", s.cashAPR);
    w.put("rewardsEarned", s.rewardsEarned);
    w.put("rewardsRedeemed", s.rewardsRedeemed);
    w.put("rewardsBalance", s.rewardsBalance);
    return w.out;
}

json toJson(const CardHolding& h) {
    Writer w;
    w.put("symbol", h.symbol);
    w.put("cusip", h.cusip);
    w.put("name", h.name);
    w.put("securityType", h.securityType);
    w.put("shares", h.shares);
    w.put("priceCents", h.priceCents);
    w.put("valueCents", h.valueCents);
    w.put("costCents", h.costCents);
    w.put("gainCents", h.gainCents);
    w.put("gainPct", h.gainPct);
    return w.out;
}

json toJson(const CardActivity& a) {
    Writer w;
    w.put("date", a.date);
    w.put("settleDate", a.settleDate);
    w.put("type", a.type);
    w.put("description", a.description);
    w.put("symbol", a.symbol);
    w.put("shares", a.shares);
    w.put("priceCents", a.priceCents);
    w.put("amountCents", a.amountCents);
    return w.out;
}

json toJson(const DocumentCard& c) {
    Writer w;
    w.put("type", std::string(c.type.text()));
    w.put("date", c.date);
    w.put("totalCents", c.totalCents);
    w.put("issuer", c.issuer);
    w.put("title", c.title);
    w.put("summary", c.summary);
    w.put("keyNumbers", c.keyNumbers);
    w.put("transactions", c.transactions);
    w.put("items", c.items);
    w.put("payments", c.payments);
    w.put("dueDate", c.dueDate);
    w.put("time", c.time);
    w.put("location", c.location);
    w.put("reference", c.reference);
    w.put("subtotalCents", c.subtotalCents);
    w.put("taxCents", c.taxCents);
    w.put("tipCents", c.tipCents);
    w.put("author", c.author);
    w.put("recipient", c.recipient);
    w.put("category", c.category);
    w.put("currency", c.currency);
    w.put("tags", c.tags);
    w.put("expiresAt", c.expiresAt);
    w.put("expiresKind", c.expiresKind);
    w.put("startsAt", c.startsAt);
    if (c.statement) w.out["statement"] = toJson(*c.statement);
    w.put("holdings", c.holdings);
    w.put("activity", c.activity);
    return w.out;
}

DocumentCard cardFromJson(const json& in) {
    if (!in.is_object()) throw CardDecodingError("Card JSON: expected an object.");
    Reader r{in, ""};
    DocumentCard c;
    // A text that names no kind reads as other.
    c.type = DocumentKind::namedOrOther(r.text("type"));
    c.date = r.optText("date");
    c.totalCents = r.optAmount("totalCents");
    c.issuer = r.text("issuer");
    c.title = r.text("title");
    c.summary = r.text("summary");
    c.keyNumbers = r.texts("keyNumbers");
    c.transactions = r.records<CardTransaction>("transactions", readTransaction);
    c.items = r.records<CardItem>("items", readItem);
    c.payments = r.records<CardPayment>("payments", readPayment);
    c.dueDate = r.optText("dueDate");
    c.time = r.optText("time");
    c.location = r.optText("location");
    c.reference = r.optText("reference");
    c.subtotalCents = r.optAmount("subtotalCents");
    c.taxCents = r.optAmount("taxCents");
    c.tipCents = r.optAmount("tipCents");
    c.author = r.optText("author");
    c.recipient = r.optText("recipient");
    c.category = r.optText("category");
    c.currency = r.optText("currency");
    c.tags = r.texts("tags");
    c.expiresAt = r.optText("expiresAt");
    c.expiresKind = r.optText("expiresKind");
    c.startsAt = r.optText("startsAt");
    if (const json* statement = r.find("statement")) c.statement = readStatement(r.nested(*statement, "statement"));
    c.holdings = r.records<CardHolding>("holdings", readHolding);
    c.activity = r.records<CardActivity>("activity", readActivity);
    return c;
}

DocumentCard mergePartCards(const DocumentCard& first, const std::vector<DocumentCard>& parts) {
    DocumentCard merged = first;
    for (const DocumentCard& part : parts) {
        nlohmann::json joined = toJson(part);
        const nlohmann::json accumulated = toJson(merged);
        for (const auto& [key, value] : accumulated.items()) joined[key] = value;
        DocumentCard next = cardFromJson(joined);
        if (next.issuer.empty()) next.issuer = part.issuer;
        if (next.title.empty()) next.title = part.title;
        if (next.transactions.empty()) next.transactions = part.transactions;
        if (next.payments.empty()) next.payments = part.payments;
        next.items = merged.items;
        next.items.insert(next.items.end(), part.items.begin(), part.items.end());
        auto tags = merged.tags;
        tags.insert(tags.end(), part.tags.begin(), part.tags.end());
        next.tags = firstDistinct(tags, 8);
        auto numbers = merged.keyNumbers;
        numbers.insert(numbers.end(), part.keyNumbers.begin(), part.keyNumbers.end());
        next.keyNumbers = firstDistinct(numbers, 12);
        // An expiry date and its kind always come from the same card.
        if (merged.expiresAt) next.expiresKind = merged.expiresKind;
        merged = std::move(next);
    }
    return merged;
}

} // namespace qor
