#pragma once

// The card fields a person can correct: total, due date, payee and expiry date.

#include "cards/DocumentCard.h"
#include "database/SQLConnection.h"

#include <optional>
#include <string_view>

namespace qor {

enum class CardField { total, dueDate, payee, expiry };

inline constexpr CardField allCardFields[] = {CardField::total, CardField::dueDate, CardField::payee,
                                              CardField::expiry};

// Also the "field" of the custody event.
std::string_view rawValue(CardField field);
std::optional<CardField> cardField(std::string_view rawValue);

// The field's column in cards; a fixed text of the program.
const char* cardColumn(CardField field);
// The field's value in a card: the total as an integer, the others as text, null when absent.
SQLValue fieldValue(CardField field, const DocumentCard& card);
// The value to store for a typed value; throws PlainError with the field's message.
SQLValue validate(CardField field, const SQLValue& value);

} // namespace qor
