/*
 * Writes one interval and one event through Perf, then reads the trace file back while the process
 * is still running, so the records must already be in the file when the calls return. Lines of
 * other runs are passed over by a marker holding the process id.
 */
#include "services/Perf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qor {
namespace {

// Runs with QOR_TRACE naming a file that earlier runs may already have written to.
TEST(PerfTraceFile, RecordsAreAppendedAsTraceEventLines) {
    const char* path = std::getenv("QOR_TRACE");
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(Perf::enabled());
    const std::string marker = "run " + std::to_string(::getpid());
    // The quotes in the message check that it is escaped; unescaped they would break the parse
    // below.
    const auto state = Perf::begin("db.lock", [&] { return marker + " \"begin\""; });
    Perf::end("db.lock", state, [&] { return marker; });
    Perf::event("read.cacheHit", [&] { return marker; });

    std::ifstream file(path);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "[");
    std::vector<nlohmann::json> ours;
    while (std::getline(file, line)) {
        // After the opening bracket each line is one JSON object and a comma, which has to go
        // before the line can be parsed alone.
        ASSERT_TRUE(line.ends_with(",")) << line;
        line.pop_back();
        auto event = nlohmann::json::parse(line);
        if (event["args"]["message"].get<std::string>().starts_with(marker)) ours.push_back(std::move(event));
    }
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours[0]["ph"], "b");
    EXPECT_EQ(ours[0]["name"], "db.lock");
    EXPECT_EQ(ours[0]["cat"], "perf");
    EXPECT_EQ(ours[0]["args"]["subsystem"], "com.tarnwicklabs.quorreldocs");
    EXPECT_EQ(ours[0]["args"]["message"], marker + " \"begin\"");
    EXPECT_EQ(ours[1]["ph"], "e");
    EXPECT_EQ(ours[1]["id"], ours[0]["id"]);
    EXPECT_EQ(ours[2]["ph"], "i");
    EXPECT_EQ(ours[2]["pid"], ::getpid());
}

} // namespace
} // namespace qor
