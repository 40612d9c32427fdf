/*
 * Checks what Perf hands to a recorder attached in the same process. With no recorder, message
 * producers must stay unused; with one, begin, end and event calls arrive in order as records, and
 * the two ends of an interval share an id. The remaining tests cover a repeated end, a body that
 * throws and a producer that throws.
 */
#include "services/Perf.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qor {
namespace {

// Attaches a recorder for the test's lifetime and keeps what it received.
class PerfRecording {
public:
    PerfRecording() {
        // The recorder holds this object's address, so the object has to stay where it is while
        // attached.
        Perf::setRecorder([this](const PerfRecord& record) { records.push_back(record); });
    }
    // Detaching happens before the vector is destroyed; otherwise a later record would be pushed
    // into a dead object.
    ~PerfRecording() { Perf::setRecorder({}); }
    std::vector<PerfRecord> records;
};

TEST(Perf, WhileNobodyListensProducersNeverRunAndNothingIsEmitted) {
    // A trace file counts as a listener, so the producers would run and the count below would not
    // stay at zero.
    if (Perf::enabled()) GTEST_SKIP() << "a trace file is being written (QOR_TRACE)";
    int produced = 0;
    const Perf::Message producer = [&] {
        ++produced;
        return std::string("text");
    };
    auto state = Perf::begin("db.lock", producer);
    Perf::end("db.lock", state, producer);
    Perf::event("read.cacheHit", producer);
    int runs = 0;
    // The body still runs exactly once and its result, 1, is passed through, though nothing is
    // recorded.
    EXPECT_EQ(Perf::interval("db.run", producer, [&] { return ++runs; }), 1);
    EXPECT_EQ(produced, 0);
    // Nothing consumed the state, so a later end while recording ends it normally.
    EXPECT_TRUE(state.isOpen());
}

TEST(Perf, BeginEndAndEventAreRecordedWithTheirMessages) {
    PerfRecording recording;
    auto state = Perf::begin("db.lock", [] { return std::string("begin"); });
    Perf::end("db.lock", state, [] { return std::string("done"); });
    Perf::event("read.cacheHit");
    ASSERT_EQ(recording.records.size(), 3u);
    const auto& begin = recording.records[0];
    EXPECT_EQ(begin.kind, PerfRecord::Kind::begin);
    EXPECT_EQ(begin.name, "db.lock");
    EXPECT_EQ(begin.message, "begin");
    EXPECT_EQ(begin.id, state.id());
    EXPECT_EQ(recording.records[1].kind, PerfRecord::Kind::end);
    EXPECT_EQ(recording.records[1].id, state.id());
    EXPECT_EQ(recording.records[1].message, "done");
    EXPECT_EQ(recording.records[2].kind, PerfRecord::Kind::event);
    // An event belongs to no interval, so it carries the shared exclusiveID and not an id of its
    // own.
    EXPECT_EQ(recording.records[2].id, Perf::exclusiveID);
    EXPECT_EQ(recording.records[2].message, "");
}

TEST(Perf, SecondEndOfOneIntervalCarriesTheError) {
    PerfRecording recording;
    auto state = Perf::begin("db.run");
    Perf::end("db.run", state, [] { return std::string("first"); });
    Perf::end("db.run", state, [] { return std::string("second"); });
    // The repeated end is still recorded, which makes three records, but the error text replaces
    // its own message "second".
    ASSERT_EQ(recording.records.size(), 3u);
    EXPECT_EQ(recording.records[1].message, "first");
    EXPECT_EQ(recording.records[2].kind, PerfRecord::Kind::end);
    EXPECT_EQ(recording.records[2].id, state.id());
    EXPECT_EQ(recording.records[2].message, "[Error] Interval already ended");
}

TEST(Perf, IntervalEndsBeforeTheBodysFailureReachesTheCaller) {
    PerfRecording recording;
    std::size_t recordedAtCatch = 0;
    try {
        Perf::interval(
            "pdf.parse", [] { return std::string("m"); }, []() -> int { throw std::runtime_error("broken"); });
    } catch (const std::runtime_error&) {
        // The count is taken inside the handler: begin and end make 2, while an end recorded after
        // the exception arrived would leave 1.
        recordedAtCatch = recording.records.size();
    }
    ASSERT_EQ(recordedAtCatch, 2u);
    EXPECT_EQ(recording.records[0].message, "m");
    EXPECT_EQ(recording.records[1].kind, PerfRecord::Kind::end);
    EXPECT_EQ(recording.records[1].name, "pdf.parse");
    EXPECT_EQ(recording.records[1].message, "");
}

TEST(Perf, ThrowingProducerYieldsAnEmptyMessage) {
    PerfRecording recording;
    Perf::event("thumb.render", []() -> std::string { throw std::runtime_error("x"); });
    // The producer's exception stays inside event(), and the record is kept with no text.
    ASSERT_EQ(recording.records.size(), 1u);
    EXPECT_EQ(recording.records[0].message, "");
}

} // namespace
} // namespace qor
