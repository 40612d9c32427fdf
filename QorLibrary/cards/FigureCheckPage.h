#pragma once
// The figure check's page model: every figure the pages print, read once, and
// the questions the passes ask of it.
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
    // The number keys of the percentages the pages print ("24.99 %" gives "24.99").
    std::set<std::string> percents;

    // Where an amount stands.
    bool prints(Cents cents) const;
    bool printsNumber(double number) const;
    std::vector<int> lineIndices(Cents cents) const;
    std::vector<std::string> linesHolding(Cents cents) const;
    bool printsNegative(Cents cents) const;
    bool printsNear(Cents cents, std::string_view label) const;
    bool printsAsRefund(Cents cents) const;
    // Whether a line that holds the amount, or the line above it, names it by the label (the
    // lower-cased line is searched).
    bool printsBeside(Cents cents, const Regex& label) const;
    int negativeLineCount(Cents cents) const;

    // Figures that are no amounts: a rate, a count or points as printed, an account's digits and a
    // document's own number.
    bool printsPercent(double percent) const;
    // Every number of the text stands on a page, as the page writes it or as an amount it prints;
    // with a label, on a line that names it so, or under one.
    bool printsFigures(std::string_view text, const Regex* label = nullptr) const;
    // A line prints the document number whole: its letters and digits, in order, from the start of
    // a word of the line to the end of one, and no word of digits alone next to it ("4567 89" is
    // not printed in "GB 123 4567 89").
    bool printsWholeNumber(std::string_view number) const;
    // What the pages print the amount as where they print it only as a whole number that is no
    // amount: a postcode, a phone, account or reference number, or a year ("a postcode" of "20095
    // Hamburg"); none where some line may print it as an amount.
    std::optional<std::string> printedOnlyAsNumber(Cents cents) const;
    // The currency the pages print their amounts in, as an ISO code: the one they mark, or of
    // several the one beside the total or balance (the `figures` given in order, else the total and
    // the amount due the pages print), else the reading's where they mark it too; none where they
    // mark none, or several and nothing tells which.
    std::optional<std::string> printedCurrency(const std::optional<std::string>& read,
                                               const std::vector<Cents>& figures = {}) const;
    // The same for a card: its currency read, its total and its statement's closing and opening
    // balances.
    std::optional<std::string> printedCurrency(const DocumentCard& card) const;
    // The codes each line marks its amounts in, a dollar sign and a crown settled as
    // `printedCurrency` does.
    std::vector<std::set<std::string>> currencyMarks(const std::optional<std::string>& read) const;
    bool printsCurrencyMark() const;
    // The one other currency every line that prints the amount marks it in, where none marks the
    // card's ("Amount charged EUR 126.31" on a slip in pounds); none where a line could print it in
    // the card's currency.
    std::optional<std::string> otherCurrencyOf(Cents cents, const std::string& currency) const;
    // The currencies of the places the pages print: the countries of their IBANs and VAT numbers
    // and of their addresses.
    std::set<std::string> placeCurrencies() const;

    // Totals, taxes and tips.
    // Whether any line names a tax, or a tip, in the words receipts and bills print for them.
    bool namesTax() const;
    // The amount stands on a line that names a tax, or under one.
    bool printsBesideTaxWord(Cents cents) const;
    bool namesTip() const;
    bool sumsTaxParts(Cents tax) const;
    bool printsZeroTotal() const;
    std::optional<Cents> printedTotal() const;
    // The one amount the pages print as still to pay ("Amount due", "Nachzahlung", "Reste à
    // payer"), not zero, or none where they print none or several.
    std::optional<Cents> printedAmountDue() const;
    // The one amount the pages print as what a credit note credits ("Gutschriftsbetrag -148,90 €",
    // "Total credit", "Montant de l'avoir"), its sign aside; none where they print none or several.
    std::optional<Cents> printedCreditTotal() const;
    // The one amount the pages print as an account's new balance ("New balance", "Neuer Saldo",
    // "Nouveau solde"), its sign aside; none where they print none or several.
    std::optional<Cents> printedNewBalance() const;
    // The one amount the pages print as what a receipt received ("Amount received", "Betrag
    // erhalten", "Montant reçu"), its sign aside; none where they print none or several.
    std::optional<Cents> printedAmountReceived() const;
    // The one amount the pages print as a pay stub's net pay ("Net pay", "Auszahlungsbetrag", "Net à
    // payer"), the period's where a year-to-date one follows it on the line; none where they print
    // none or several.
    std::optional<Cents> printedNetPay() const;
    // Whether a line that holds the amount names a total or a balance that is not the opening one
    // ("New balance", "Nouveau solde", "Kontostand"), or stands under a label of its own that does.
    bool printsOnBalanceLine(Cents cents) const;
    bool printsOnTotalLine(Cents cents) const;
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

// The per-line refund test behind `Page::printsAsRefund`.
bool isRefundLine(std::string_view line);

// The repair the page makes to its text before it splits the lines: amounts that the text layer
// broke apart, as cents without their zero or dollars below their cents, are mended.
std::string mendSplitAmounts(std::string_view text);

} // namespace qor::FigureCheck
