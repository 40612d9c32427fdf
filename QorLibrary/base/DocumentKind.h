#pragma once

// The kind of a document. Cards, rows and the database keep a kind as its text ("receipt",
// "card_statement"), as the reading models write it; code compares kinds as this type, so that a
// misspelt kind is a compile error rather than a comparison that never holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qor {

class DocumentKind {
public:
    enum class Value : std::uint8_t {
        receipt,
        invoice,
        quote,
        bankStatement,
        cardStatement,
        investmentStatement,
        accountStatement,
        utilityBill,
        taxDocument,
        insurance,
        medical,
        vehicleTitle,
        letter,
        notice,
        handwrittenNote,
        academicPaper,
        financialReport,
        payStub,
        legal,
        governmentForm,
        idDocument,
        other,
    };
    using enum Value;

    constexpr DocumentKind(Value value) : value_(value) {}

    // The kind a stored text names; none for a text that names no kind.
    static std::optional<DocumentKind> named(std::string_view text);
    // The same, with other for a text that names no kind: how a card's or a row's kind is read.
    static DocumentKind namedOrOther(std::string_view text) { return named(text).value_or(other); }
    // Every kind, in the order the reading models are offered them.
    static const std::vector<DocumentKind>& all();

    // The kind's stored text.
    constexpr std::string_view text() const { return texts[static_cast<std::size_t>(value_)]; }
    constexpr Value value() const { return value_; }

    friend constexpr bool operator==(DocumentKind, DocumentKind) = default;
    // A stored text is the kind when it is the kind's text exactly.
    friend constexpr bool operator==(std::string_view text, DocumentKind kind) { return text == kind.text(); }

private:
    static constexpr std::array<std::string_view, 22> texts{"receipt",
                                                            "invoice",
                                                            "quote",
                                                            "bank_statement",
                                                            "card_statement",
                                                            "investment_statement",
                                                            "account_statement",
                                                            "utility_bill",
                                                            "tax_document",
                                                            "insurance",
                                                            "medical",
                                                            "vehicle_title",
                                                            "letter",
                                                            "notice",
                                                            "handwritten_note",
                                                            "academic_paper",
                                                            "financial_report",
                                                            "pay_stub",
                                                            "legal",
                                                            "government_form",
                                                            "id_document",
                                                            "other"};

    Value value_;
};
// Each kind has its text: the last kind's is the table's last.
static_assert(DocumentKind(DocumentKind::other).text() == "other");

// Kinds that a decision treats alike ("a statement", "a bill"), held against a stored text.
class DocumentKinds {
public:
    constexpr DocumentKinds(std::initializer_list<DocumentKind> kinds) {
        for (DocumentKind kind : kinds) bits_ |= bit(kind);
    }

    constexpr bool contains(DocumentKind kind) const { return (bits_ & bit(kind)) != 0; }
    // A stored text is among the kinds when it is one of their texts exactly.
    bool contains(std::string_view text) const {
        const std::optional<DocumentKind> kind = DocumentKind::named(text);
        return kind && contains(*kind);
    }
    // An absent text is among no kinds. A template, so that a plain text never converts to one.
    template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, std::optional<std::string>>>>
    bool contains(const Text& text) const {
        return text && contains(std::string_view(*text));
    }

private:
    static constexpr std::uint32_t bit(DocumentKind kind) {
        return std::uint32_t{1} << static_cast<unsigned>(kind.value());
    }

    std::uint32_t bits_ = 0;
};
// Each kind has its bit: the last kind's is below the set's width.
static_assert(static_cast<unsigned>(DocumentKind::other) < 32);

} // namespace qor
