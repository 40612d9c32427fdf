// The largest one-to-one pairing of bank lines, and the statuses of a bank file's lines against
// those its account already holds.
#include "bank/BankCSVStatus.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using S = BankCSV::Status;
using Pairs = std::map<std::size_t, std::size_t>;

BankLine at(const std::string& date, std::int64_t cents, const std::string& description = "",
            std::optional<std::string> postDate = std::nullopt) {
    return {date, description, cents, std::move(postDate)};
}

TEST(BankLineMatchTest, PairsMoreLinesThanAGreedyPairing) {
    // Greedy pairing gives the first line its nearest candidate, the only one the second line has.
    const std::vector<BankLine> bank{at("2026-03-05", -500), at("2026-03-02", -500)};
    const std::vector<BankLine> candidates{at("2026-03-04", -500), at("2026-03-08", -500)};
    EXPECT_EQ(matchBankLines(bank, candidates, 3), (Pairs{{0, 1}, {1, 0}}));
    // A chain of displacements three deep.
    const std::vector<BankLine> chainBank{at("2026-03-10", -1), at("2026-03-07", -1), at("2026-03-04", -1),
                                          at("2026-03-01", -1)};
    const std::vector<BankLine> chain{at("2026-03-09", -1), at("2026-03-06", -1), at("2026-03-03", -1),
                                      at("2026-03-12", -1)};
    EXPECT_EQ(matchBankLines(chainBank, chain, 3).size(), 4u);
    // A post date counts for the candidate only; the sign must agree; 4 days is too far.
    EXPECT_EQ(matchBankLines({at("2026-03-01", -5)}, {at("2026-03-09", -5, "", "2026-03-04")}, 3), (Pairs{{0, 0}}));
    EXPECT_TRUE(matchBankLines({at("2026-03-01", -5)}, {at("2026-03-01", 5)}, 3).empty());
    EXPECT_TRUE(matchBankLines({at("2026-03-01", -5)}, {at("2026-03-05", -5)}, 3).empty());
    EXPECT_TRUE(matchBankLines({at("", -5)}, {at("", -5)}, 3).empty());
}

TEST(BankLineMatchTest, ALongRunOfOneAmountIsPairedWhole) {
    std::vector<BankLine> bank, candidates;
    for (int i = 0; i < 1000; ++i) {
        bank.push_back(at("2026-03-01", -4500));
        candidates.push_back(at("2026-03-02", -4500));
    }
    EXPECT_EQ(matchBankLines(bank, candidates, 3).size(), 1000u);
}

TEST(BankCSVStatusTest, ExactFlippedAndNearLines) {
    EXPECT_EQ(BankCSV::statuses({at("2024-03-05", -450, "COFFEE")}, {}, true), (std::vector<S>{S::new_}));
    const std::vector<BankLine> existing{at("2024-03-05", -450, "COFFEE"), at("2024-03-06", 900, "REFUND")};
    EXPECT_EQ(BankCSV::statuses({at("2024-03-05", -450, "COFFEE"), at("2024-03-05", -450, "COFFEE"),
                                 at("2024-03-06", -900, "REFUND")},
                                existing, false),
              (std::vector<S>{S::duplicate, S::new_, S::flipped}));
    // A line used up by an exact pass is not available to the near pass.
    EXPECT_EQ(BankCSV::statuses({at("2024-03-05", -450, "COFFEE"), at("2024-03-05", -450, "COFFEE")}, existing, true),
              (std::vector<S>{S::duplicate, S::new_}));
    // Different spelling is found by the near pass only, and never as flipped.
    EXPECT_EQ(BankCSV::statuses({at("2024-03-07", -450, "Coffee "), at("2024-03-06", 900, "refund")},
                                {at("2024-03-06", -450, "COFFEE"), at("2024-03-07", -900, "REFUND")}, true),
              (std::vector<S>{S::duplicate, S::new_}));
    EXPECT_EQ(BankCSV::statuses({at("2024-03-09", -450, "Coffee")}, {at("2024-03-05", -450, "COFFEE")}, true),
              (std::vector<S>{S::new_}));
    // Files after the last existing line share no days with it.
    EXPECT_EQ(BankCSV::statuses({at("2024-03-06", -450, "x"), at("2024-03-20", -1, "y")},
                                {at("2024-03-05", -450, "COFFEE")}, true),
              (std::vector<S>{S::new_, S::new_}));
    // An outside line is paired by its post date too.
    EXPECT_EQ(BankCSV::statuses({at("2024-03-01", -450, "x", "2024-03-09"), at("2024-03-10", -7, "y")},
                                {at("2024-03-10", -7, "y"), at("2024-03-08", -450, "z")}, true),
              (std::vector<S>{S::duplicate, S::duplicate}));
    EXPECT_EQ(BankCSV::statuses({at("2024-03-01", -450, "x"), at("2024-03-10", -7, "y")},
                                {at("2024-03-10", -7, "y"), at("2024-03-08", -450, "z")}, true),
              (std::vector<S>{S::new_, S::duplicate}));
    // Lines of one key are taken first to last, the exact pass before the flipped one; the flipped
    // pass takes what the exact pass left.
    const std::vector<BankLine> thrice(3, at("2024-03-05", -450, "COFFEE"));
    for (bool near : {false, true})
        EXPECT_EQ(BankCSV::statuses({at("2024-03-05", 450, "COFFEE"), at("2024-03-05", -450, "COFFEE"),
                                     at("2024-03-05", 450, "COFFEE"), at("2024-03-05", 450, "COFFEE"),
                                     at("2024-03-05", -450, "COFFEE")},
                                    thrice, near),
                  (std::vector<S>{S::flipped, S::duplicate, S::new_, S::new_, S::duplicate}));
    EXPECT_EQ(BankCSV::statuses({at("2024-03-05", INT64_MIN, "x")}, {at("2024-03-05", INT64_MIN, "y")}, false),
              (std::vector<S>{S::new_}));
}

} // namespace
} // namespace qor
