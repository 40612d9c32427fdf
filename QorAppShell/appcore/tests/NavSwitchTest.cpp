/*
 * Drives NavSwitch through its static calls and checks the records it sends to Perf. One
 * navigation is open at a time: begin opens a key, a further begin abandons it, and end closes it
 * when the keys match. The open key and the abandoned count outlive a test, so the fixture ends a
 * leftover navigation and the tests compare the count with its earlier value.
 */
#include "appcore/NavSwitch.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace qor {
namespace {

class NavSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The state is process-wide: start every test idle.
        if (const auto key = NavSwitch::openKey()) NavSwitch::end(*key);
    }
    // The recorder captures this fixture's pointer, so it must go before the fixture does.
    void TearDown() override { Perf::setRecorder({}); }

    void record() {
        Perf::setRecorder([this](const PerfRecord& r) { records.push_back(r); });
    }

    std::vector<PerfRecord> records;
};

TEST_F(NavSwitchTest, ANewNavigationAbandonsTheOpenOne) {
    record();
    const auto before = NavSwitch::abandoned();
    NavSwitch::begin("doc:1", "click");
    NavSwitch::begin("doc:2", "arrow");
    EXPECT_EQ(NavSwitch::abandoned(), before + 1);
    EXPECT_EQ(NavSwitch::openKey(), "doc:2");

    // Begin and end of doc:1 share an id, then comes the event naming doc:2 as successor, then
    // doc:2's begin.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, PerfRecord::Kind::begin);
    EXPECT_EQ(records[0].name, "nav.switch");
    EXPECT_EQ(records[0].message, "doc:1 click");
    EXPECT_EQ(records[1].kind, PerfRecord::Kind::end);
    EXPECT_EQ(records[1].id, records[0].id);
    EXPECT_EQ(records[1].message, "doc:1 abandoned");
    EXPECT_EQ(records[2].kind, PerfRecord::Kind::event);
    EXPECT_EQ(records[2].name, "nav.abandoned");
    EXPECT_TRUE(std::regex_match(records[2].message, std::regex(R"(doc:1 after \d+ ms, for doc:2)")))
        << records[2].message;
    EXPECT_EQ(records[3].message, "doc:2 arrow");

    // A late end for the replaced key changes nothing: doc:2 stays open and no record is added.
    NavSwitch::end("doc:1");
    EXPECT_EQ(NavSwitch::openKey(), "doc:2");
    EXPECT_EQ(records.size(), 4u);

    NavSwitch::end("doc:2", [] { return std::string("page 1"); });
    EXPECT_FALSE(NavSwitch::openKey().has_value());
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[4].id, records[3].id);
    EXPECT_TRUE(std::regex_match(records[4].message, std::regex(R"(doc:2 \d+ ms page 1)"))) << records[4].message;
}

TEST_F(NavSwitchTest, DefaultEndMessageEndsInASpace) {
    record();
    NavSwitch::begin("dup:3", "menu");
    NavSwitch::end("dup:3");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(std::regex_match(records[1].message, std::regex(R"(dup:3 \d+ ms )"))) << records[1].message;
}

TEST_F(NavSwitchTest, EndWithoutAnOpenNavigationDoesNothing) {
    record();
    NavSwitch::end("doc:9");
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(NavSwitch::openKey().has_value());
}

TEST_F(NavSwitchTest, AbandonmentsCountWhileNobodyRecords) {
    // A trace file keeps Perf enabled without a recorder, so the unrecorded case could not be
    // tested.
    if (Perf::enabled()) GTEST_SKIP() << "a trace file is being written (QOR_TRACE)";
    const auto before = NavSwitch::abandoned();
    NavSwitch::begin("cmp:1", "compare");
    NavSwitch::begin("cmp:2", "compare");
    NavSwitch::begin("cmp:3", "compare");
    // Three begins replace two open navigations, so the count grows by 2.
    EXPECT_EQ(NavSwitch::abandoned(), before + 2);
    EXPECT_EQ(NavSwitch::openKey(), "cmp:3");
}

} // namespace
} // namespace qor
