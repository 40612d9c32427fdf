#pragma once

// The text of the library benches' documents: words of paperwork drawn from a seed, the same text
// for the same seed, so that a library filled again holds what the last one held.

#include <array>
#include <string>

namespace qor::bench {

inline constexpr std::array<const char*, 24> paperworkWords{
    "invoice", "total",  "amount",  "account", "payment",  "due",      "electricity", "water",
    "service", "period", "balance", "charge",  "customer", "number",   "monthly",     "usage",
    "tariff",  "meter",  "reading", "energy",  "supply",   "contract", "direct",      "debit"};

// count words of paperworkWords, drawn from seed, with a full stop after every sentence words.
inline std::string paperworkText(unsigned seed, int count, int sentence) {
    std::string text;
    for (int w = 0; w < count; ++w) {
        seed = seed * 1103515245u + 12345u;
        text += paperworkWords[(seed >> 16) % paperworkWords.size()];
        text += w % sentence == sentence - 1 ? ". " : " ";
    }
    return text;
}

} // namespace qor::bench
