/*
 * Ties each correctable field to its public name, its column, its value in a card and its input
 * check. The switches must agree on what a field means: the payee, for instance, is the card's
 * issuer in both cardColumn and fieldValue.
 */
#include "cards/CardField.h"

#include "cards/CardDates.h"
#include "base/PlainError.h"
#include "base/Regex.h"

namespace qor {

std::string_view rawValue(CardField field) {
    switch (field) {
    case CardField::total:
        return "total";
    case CardField::dueDate:
        return "due date";
    case CardField::payee:
        return "payee";
    case CardField::expiry:
        return "expiry date";
    }
    return "total";
}

std::optional<CardField> cardField(std::string_view text) {
    // The match is exact, so "due date" is found but "Due date" is not.
    for (CardField field : allCardFields)
        if (rawValue(field) == text) return field;
    return std::nullopt;
}

const char* cardColumn(CardField field) {
    switch (field) {
    case CardField::total:
        return "total_cents";
    case CardField::dueDate:
        return "due_date";
    case CardField::payee:
        return "issuer";
    case CardField::expiry:
        return "expires_at";
    }
    return "total_cents";
}

SQLValue fieldValue(CardField field, const DocumentCard& card) {
    switch (field) {
    case CardField::total:
        return SQLValue(card.totalCents);
    case CardField::dueDate:
        return SQLValue(textOf(card.dueDate));
    case CardField::payee:
        return SQLValue(card.issuer);
    case CardField::expiry:
        return SQLValue(textOf(card.expiresAt));
    }
    return {};
}

SQLValue validate(CardField field, const SQLValue& value) {
    switch (field) {
    case CardField::total: {
        const auto cents = value.intValue();
        // The amount is in whole cents: 9950 stands for 99.50. Zero passes; a null, a text or a
        // negative number does not.
        if (!cents || *cents < 0 || *cents > 999'999'999'999'999)
            throw PlainError("Enter an amount like 250 or 99.50.");
        return value;
    }
    case CardField::payee: {
        // Trimming comes before the emptiness check, so a name of spaces alone is refused, and the
        // trimmed name is what gets stored.
        const std::string name = value.textValue() ? utf8(trimmed(u16(*value.textValue()))) : "";
        if (name.empty()) throw PlainError("Enter the payee's name.");
        return SQLValue(name);
    }
    case CardField::dueDate:
    case CardField::expiry:
        // Null is accepted for the two dates, which lets a date be cleared; total and payee can't
        // be.
        if (value.isNull() || (value.textValue() && CardPrompt::isoDate(value.textValue()))) return value;
        throw PlainError("Enter the date as YYYY-MM-DD, like 2026-03-15.");
    }
    return value;
}

} // namespace qor
