#pragma once

// Notes on the books written by the language model from the dashboard's figures, kept only when
// every number they write traces back to a figure it was given.

#include "studio/NotebookStudio.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor {

class LibraryModels;

struct InsightRow {
    std::string date;
    std::string merchant;
    std::int64_t cents = 0;
    std::optional<std::int64_t> document;
    bool operator==(const InsightRow&) const = default;
};

struct InsightFact {
    struct Money {
        std::int64_t cents = 0;
        bool operator==(const Money&) const = default;
    };
    struct Change {
        std::int64_t cents = 0;
        bool operator==(const Change&) const = default;
    };
    struct Percent {
        double value = 0; // 30.7 for 30.7 %
        bool operator==(const Percent&) const = default;
    };
    using Value = std::variant<Money, Change, Percent>;

    std::string label;
    Value value;
    std::vector<InsightRow> rows;
    // Every field, rows included: a list of facts keys the notes made from it.
    bool operator==(const InsightFact&) const = default;
};

struct Insight {
    std::string title;
    std::string detail;
    bool operator==(const Insight&) const = default;
};

namespace LedgerInsights {

enum class NumberKind { money, percent, bare };

struct Number {
    NumberKind kind = NumberKind::bare;
    double value = 0;
    int places = 0;
    std::optional<double> direction;
    double scale = 1;
    std::optional<std::string> sign;
};

struct Given {
    NumberKind kind = NumberKind::money;
    double value = 0;
    bool change = false;
};

extern const char* const schema;

std::string moneyText(std::int64_t cents);
std::string numberText(double value, int places);
std::string factLine(const InsightFact& fact);
GenerateRequest request(const std::vector<InsightFact>& facts);
std::vector<Number> numbers(std::string_view text);
// The notes whose every number traces to a figure, in their order.
std::vector<Insight> checked(const std::vector<Insight>& notes, const std::vector<InsightFact>& facts);
// Throws PageReadError "insights: …" for a model error and nlohmann::json::exception for a reply
// that is not the schema's JSON.
std::vector<Insight> insights(const std::vector<InsightFact>& facts, const Asker& asker, std::stop_token stop = {});
// The same through the library's model, as a request the person waits for: stopping cancels it at
// the service.
std::vector<Insight> make(const std::vector<InsightFact>& facts, const LibraryModels& models,
                          std::stop_token stop = {});
// The transactions of the facts the note's numbers match, each once, in fact order.
std::vector<InsightRow> rows(const std::string& title, const std::string& detail,
                             const std::vector<InsightFact>& facts);

} // namespace LedgerInsights

} // namespace qor
