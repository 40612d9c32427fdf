#pragma once

// The kind a document calls itself in its heading, in English, German and French: a receipt, an
// invoice, a quote, a bill, a bank, card, investment or account statement, a credit note; a paid
// invoice that shows nothing due is filed as a receipt, a reminder of an unpaid invoice is a letter,
// and a page that greets its reader and asks for no money is a letter.

#include "base/DocumentKind.h"

#include <optional>
#include <string>
#include <string_view>

namespace qor::PrintedType {

// The kind that one of the first eight lines of the page text names, or a bill where one of them
// names only its services and the page bills a period, or the letter its greeting makes it, or
// none.
std::optional<DocumentKind> printedKind(std::string_view text);

// The kind a text of one line names as a whole, as a title does: its kind's words, at most with a
// number, a period or a remark after them ("Kontoauszug", "Relevé de compte", "Invoice 1042");
// none for a line that holds more, such as a name ("Rechnung Holzmann GmbH").
std::optional<DocumentKind> titleKind(std::string_view line);

// The line opens with a kind's words as a title does, whatever follows ("FAKTURA - DAŇOVÝ DOKLAD
// č. 2026-0417", "Invoice 1042 for May"), not as a field's label ("Invoice date:").
bool opensWithKind(std::string_view line);

// The line greets the reader as a letter does ("Dear Ms Patel,", "Sehr geehrte Frau Roth,",
// "Madame,", "Estimada Sra. Roca:"), in the languages the library reads.
bool greets(std::string_view line);

// The text names a card account's minimum payment ("Minimum payment", "Mindestbetrag", "Minimaal
// te betalen"), in the languages the library reads.
bool namesMinimumPayment(std::string_view text);

// The printed kind when the page names one and the model's kind is absent or one of "receipt",
// "invoice", "quote", "other", or the page names a bank, card or investment statement, a bill, a
// pay stub, a tax office's assessment or an insurer's explanation of benefits;
// where it names none, in place of those four kinds, a card statement when the page prints a
// minimum payment and a limit or new balance, a bill when it prints a meter's reading; a letter in
// place of "insurance" where the page greets its reader and prints no word of insurance; in place
// of "pay_stub" where the page prints no pay, the printed kind, else a receipt where a till's slip
// was paid at the counter, else "other"; otherwise the model's kind. The heading and the rest are
// read on `text`, the first page; a minimum payment or a meter's reading on `pages`, all of them,
// where given.
std::optional<std::string> resolvedKind(const std::optional<std::string>& modelKind, std::string_view text,
                                        std::string_view pages = {});

} // namespace qor::PrintedType
