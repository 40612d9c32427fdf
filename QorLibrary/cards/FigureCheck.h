#pragma once
// The figure check: removes from a card of any kind every figure that the
// document's pages do not print.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cards/DocumentCard.h"
#include "base/Regex.h"

namespace qor::FigureCheck {

namespace text {
class WordLines;
}

// Callers join the texts of all pages with this.
inline constexpr std::string_view pageSeparator = "\n\f\n";

// Every figure the pages print, in the forms the checks compare.
class Page {
public:
    Page() = default;
    Page(std::string_view text, bool zeroDecimal);

    std::vector<std::string> lines;
    std::vector<int> pageOfLine;
    std::set<std::string> keys;
    std::set<std::string> wholes;
    std::set<std::string> quantities;
    std::vector<Cents> taxParts;
    std::vector<bool> taxDated;
    std::set<Cents> savingsRuns;
    std::set<Cents> nets;
    std::set<Cents> repeats;

    // Where an amount stands.
    bool prints(Cents cents) const;
    bool printsNumber(double number) const;
    std::vector<int> lineIndices(Cents cents) const;
    std::vector<std::string> linesHolding(Cents cents) const;
    bool printsNegative(Cents cents) const;
    bool printsNear(Cents cents, std::string_view label) const;
    bool printsAsRefund(Cents cents) const;
    int negativeLineCount(Cents cents) const;

    // Totals, taxes and tips.
    bool namesSubtotal() const;
    // Whether any line names a tax, or a tip, in the words receipts and bills print for them.
    bool namesTax() const;
    bool namesTip() const;
    bool sumsTaxParts(Cents tax) const;
    bool printsZeroTotal() const;
    std::optional<Cents> printedTotal() const;
    bool printsOnSubtotalLine(Cents cents) const;
    bool printsOnTaxLine(Cents cents) const;
    bool printsOnTotalLineBelow(Cents cents, Cents total) const;
    bool printedOnlyAbove(Cents cents, int line) const;

    // Items.
    bool printsWholeBesideLabel(Cents cents, std::string_view label) const;
    bool showsFree(std::string_view label, const std::vector<std::string>& others) const;
    bool printsSavingsBelow(std::string_view description, Cents cents) const;
    std::optional<std::string> discountLabel(Cents cents) const;
    std::vector<int> quantitiesBeside(std::string_view description, const std::vector<std::string>& others) const;
    // The same with the words of the description and of the others already taken.
    std::vector<int> quantitiesBeside(const std::vector<UText16>& words,
                                      const std::vector<const std::vector<UText16>*>& others,
                                      text::WordLines& found) const;
    const std::vector<UText16>& loweredLines() const { return lower16_; }
    std::optional<std::string> discountedProductLabel(Cents cents, std::string_view description) const;

    // Line texts kept in the form the queries read, built once with the page.
    const UText16& line16(int i) const { return lines16_[static_cast<std::size_t>(i)]; }
    const UText16& lower16(int i) const { return lower16_[static_cast<std::size_t>(i)]; }
    bool isPercentageLine(int i) const { return percentage_[static_cast<std::size_t>(i)]; }
    bool showsNegative(int i) const { return negative_[static_cast<std::size_t>(i)]; }
    std::optional<Cents> amountOfLine(int i) const { return amounts_[static_cast<std::size_t>(i)]; }
    int lineCount() const { return static_cast<int>(lines.size()); }

private:
    std::vector<UText16> lines16_, lower16_;
    std::vector<bool> percentage_, negative_;
    std::vector<std::optional<Cents>> amounts_;
    std::map<std::string, std::vector<int>> runLines_, wholeLines_;
};

struct Result {
    DocumentCard card;
    std::vector<std::string> dropped;

    bool dropsAmounts() const;
    bool dropsFigures() const;
    friend bool operator==(const Result&, const Result&) = default;
};

// The entry, for a card of any kind: bills, pay stubs and tax forms carry money as receipts do.
Result check(const DocumentCard& card, std::string_view pages);
std::vector<Cents> cardAmounts(const DocumentCard& card);
bool keepsFigures(std::string_view text, const std::set<Cents>& amounts, const Page& page);

// Printed amounts.
std::string numberKey(std::string_view number);
std::vector<std::string> numberKeys(std::string_view number);
std::string amountKey(Cents cents);
std::optional<Cents> lineAmount(std::string_view line);
std::set<std::string> localeAmounts(const std::vector<std::string>& lines);
std::set<std::string> wholes(const std::vector<std::string>& lines, bool zeroDecimal);
bool isLabelOnlyLine(std::string_view line);
std::optional<std::vector<std::string>> checkboxCells(std::string_view line);
std::set<std::string> checkboxWholes(const std::vector<std::string>& lines);
std::pair<std::vector<Cents>, std::vector<bool>> taxParts(const std::vector<std::string>& lines);
bool isTaxLine(std::string_view loweredLine);
std::string mendSplitAmounts(std::string_view text);

// Line tests shared by the passes.
bool isRefundLine(std::string_view line);
bool isTotalLine(std::string_view line);
std::vector<std::string> letterWords(std::string_view text);
std::string lineLabel(std::string_view line);

// The passes.
Result checkTotals(const DocumentCard& card, const Page& page);
// A statement's balances and sums, the running balances of its lines and an account's holdings.
void checkAccounts(DocumentCard& card, const Page& page, std::vector<std::string>& dropped);
std::vector<CardItem> checkItems(const DocumentCard& card, const Page& page, std::vector<std::string>& dropped);
std::optional<CardItem> printedItem(const CardItem& item, const Page& page, const std::vector<std::string>& others);
std::optional<CardItem> correctedItem(const CardItem& item, const Page& page, const std::vector<std::string>& others);

} // namespace qor::FigureCheck
