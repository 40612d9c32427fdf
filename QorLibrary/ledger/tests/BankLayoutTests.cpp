// Exports laid out as banks, payment services and money apps write them.
#include <money/BankCSV.h>

#include <gtest/gtest.h>

namespace qor::test {
namespace {

TEST(BankLayouts, DatePatternsAndTimesSince1970) {
    const struct {
        const char* cell;
        const char* pattern;
        std::optional<std::string> day;
    } patterns[] = {
        {"14/2024/03", "dd/yyyy/MM", "2024-03-14"},  {"5/2024/3 10:15", "d/yyyy/M", "2024-03-05"},
        {"31/2024/02", "dd/yyyy/MM", std::nullopt}, // no such day
        {"14/2024/03x", "dd/yyyy/MM", std::nullopt}, {"14 Mär 2024", "dd MMM yyyy", std::nullopt},
        {"14 Mar 24", "dd MMM yy", "2024-03-14"},
    };
    for (const auto& p : patterns) EXPECT_EQ(BankCSV::patternDay(p.cell, p.pattern), p.day) << p.cell;
    EXPECT_TRUE(BankCSV::readsWholeDates("dd/yyyy/MM"));
    EXPECT_FALSE(BankCSV::readsWholeDates("dd/MM"));
    EXPECT_FALSE(BankCSV::readsWholeDates("'d' MM yyyy"));
    const struct {
        const char* cell;
        std::optional<std::string> day;
    } times[] = {
        {"1710408600", "2024-03-14"}, {"1710408600123", "2024-03-14"}, {"1710408600.5", "2024-03-14"},
        {"946684799", std::nullopt},  {"4102444800", std::nullopt},    {"171040860", std::nullopt},
        {"000123456", std::nullopt},  {"1710408600x", std::nullopt},
    };
    for (const auto& t : times) EXPECT_EQ(BankCSV::unixDay(t.cell), t.day) << t.cell;
}

} // namespace
} // namespace qor::test
