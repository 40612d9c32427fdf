// The check of the custody log against its own links and this computer's record of its head.

#include "custody/CustodyCheck.h"
#include "testing/StorageTestSupport.h"
#include "store/records/NotificationStore.h"
#include "store/custody/CustodyStore.h"

#include <algorithm>
#include <future>
#include <limits>
#include <thread>

namespace qor::test {
namespace {

// Expected only when a record is required (the third argument of checkCustodyHead is true) and the
// log has rows; an empty log without a record passes.
const char* const noRecordText =
    "This computer has no record of the library's last change, so its history can't be checked.";
// The text for a record whose sequence isn't past the log's end but whose hash isn't that of the
// row there, which takes in sequences below 1.
const char* const mismatchText = "The library's history doesn't match its last recorded change.";

// Each test starts from a store with five events and a copy of their rows. Most tampering is done
// on copies of that vector, so the link and head functions can be tried without touching the
// database.
class CustodyCheckTest : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        store = openStore();
        // The number goes into the payload too, so no two rows hold the same content and a hash
        // taken from the wrong row can't match by accident.
        for (int i = 1; i <= 5; ++i) store->appendCustody({{"note", i, {{"n", std::to_string(i)}}, std::nullopt}});
        rows = store->database().withConnection([](const SQLConnection& c) { return custodyRows(c); });
    }
    // Sequences start at 1 and the vector at 0, so headAt(3) takes rows[2].hash. Only 1 to 5 may
    // be passed: 0 would turn into a huge index.
    CustodyHead headAt(std::int64_t sequence) const { return {sequence, rows[std::size_t(sequence - 1)].hash}; }
    // The row's hash as the writer makes it, from the given previous hash.
    static std::vector<std::uint8_t> rehash(const CustodyRow& row, const std::vector<std::uint8_t>& previous) {
        // The hash covers the previous row's hash and the row's own fields, sequence included. A
        // row rehashed after an edit is therefore consistent in itself, and the break moves to the
        // row that follows it.
        return custodyHash(previous,
                           custodyHashedText(row.sequence, row.type, row.document, row.createdAt, row.payload));
    }

    std::unique_ptr<ImportStore> store;
    std::vector<CustodyRow> rows;
};

TEST_F(CustodyCheckTest, AnIntactLogPassesWhereverTheRecordPointsInIt) {
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(checkCustodyLinks(rows), std::nullopt);
    EXPECT_EQ(checkCustodyLinks({}), std::nullopt);
    EXPECT_EQ(checkCustodyHead(std::nullopt, {}, true), std::nullopt);
    EXPECT_EQ(checkCustodyHead(std::nullopt, rows, false), std::nullopt);
    // The record may lag behind the log: event 3 is recorded while the log ends at 5, and that
    // passes as long as the hash at 3 agrees. VaultSession relies on this, since a head it
    // couldn't record doesn't stop the log from growing.
    EXPECT_EQ(checkCustodyHead(headAt(3), rows, true), std::nullopt);
    EXPECT_EQ(checkCustodyHead(headAt(5), rows, true), std::nullopt);
    EXPECT_EQ(store->custody().verifyCustody(headAt(3), true), std::nullopt);
}

TEST_F(CustodyCheckTest, HeadProblemsNameWhatIsWrong) {
    EXPECT_EQ(checkCustodyHead(std::nullopt, rows, true), noRecordText);
    // Sequence 7 lies past the end at 5, and that alone decides the answer, although the hash
    // given is the real one of event 5.
    EXPECT_EQ(checkCustodyHead(CustodyHead{7, rows[4].hash}, rows, true),
              "The library is older than its last recorded change (event 7, but the history ends at 5). It may have "
              "been replaced with an earlier copy.");
    // Passing false excuses an absent record, not one that contradicts the log: an empty log
    // counts as ending at 0, which is before 3.
    EXPECT_EQ(checkCustodyHead(CustodyHead{3, rows[2].hash}, {}, false),
              "The library is older than its last recorded change (event 3, but the history ends at 0). It may have "
              "been replaced with an earlier copy.");
    // Index 3 is event 4, so this record pairs sequence 3 with its neighbour's hash.
    EXPECT_EQ(checkCustodyHead(CustodyHead{3, rows[3].hash}, rows, true), mismatchText);
    // Zero and negative sequences aren't past the end, yet no row has them. They must come out as
    // a mismatch and never be used as an index.
    EXPECT_EQ(checkCustodyHead(CustodyHead{0, {}}, rows, true), mismatchText);
    EXPECT_EQ(checkCustodyHead(CustodyHead{-2, rows[0].hash}, rows, true), mismatchText);
}

TEST_F(CustodyCheckTest, LinkProblemsAreFoundAtTheFirstBrokenRow) {
    auto without3 = rows;
    // Index 2 is event 3. The sequences then run 1, 2, 4, 5, and the check names the number it
    // expected, 3, not the 4 it met.
    without3.erase(without3.begin() + 2);
    EXPECT_EQ(checkCustodyLinks(without3), "The library's history is missing event 3.");

    auto edited = rows;
    edited[1].payload = "{\"app\":\"dev\",\"n\":\"X\"}";
    EXPECT_EQ(checkCustodyLinks(edited), "The library's history was changed at event 2.");
    // Event 2 now agrees with its own hash, but event 3 was hashed over the old one, so the
    // problem moves from 2 to 3.
    edited[1].hash = rehash(edited[1], edited[0].hash);
    EXPECT_EQ(checkCustodyLinks(edited), "The library's history was changed at event 3.");

    auto newest = rows;
    newest[4].type = "changed";
    // The newest row has no follower whose hash could give the edit away. The links pass, and only
    // the record of event 5's earlier hash shows the change.
    newest[4].hash = rehash(newest[4], newest[3].hash);
    EXPECT_EQ(checkCustodyLinks(newest), std::nullopt);
    EXPECT_EQ(checkCustodyHead(headAt(5), newest, true), mismatchText);

    auto swapped = rows;
    // The sequences become 1, 3, 2, 4, 5. The swapped rows' hashes no longer fit either, but the
    // gap at the second place is what gets reported, so the sequence is judged before the hash.
    std::swap(swapped[1].sequence, swapped[2].sequence);
    EXPECT_EQ(checkCustodyLinks(swapped), "The library's history is missing event 2.");
}

TEST_F(CustodyCheckTest, ALinkProblemIsReportedBeforeAHeadProblemAndPostedOnce) {
    store->database().withConnection([](const SQLConnection& c) {
        // The trigger refuses updates of the table, so it has to go before the row can be altered.
        c.execute("DROP TRIGGER custody_no_update");
        c.execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 2");
    });
    const std::string changed = "The library's history was changed at event 2.";
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, true), changed);
    // A record at 9 would by itself be reported as past the end at 5; the broken link has to win
    // over it.
    EXPECT_EQ(store->custody().verifyCustodyAndNotify(CustodyHead{9, {}}, true), changed);
    EXPECT_EQ(store->custody().verifyCustodyAndNotify(CustodyHead{9, {}}, true), changed);
    const auto posted = store->bell().notifications(10);
    // Two notifying checks found the same problem, and the limit of 10 leaves room for a second
    // notification to show up if one were posted.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, BellNotification::Kind::custody);
    EXPECT_EQ(posted[0].title, "Chain of custody problem");
    EXPECT_EQ(posted[0].body, changed);
    EXPECT_EQ(posted[0].documentID, std::nullopt);
    EXPECT_EQ(posted[0].source, "custody:" + changed);
}

TEST_F(CustodyCheckTest, APassingCheckPostsNothingAndAClosedStoreRefuses) {
    EXPECT_EQ(store->custody().verifyCustodyAndNotify(headAt(4), true), std::nullopt);
    EXPECT_TRUE(store->bell().notifications(10).empty());
    store->close();
    // A closed store must fail with an error; returning no problem would pass for an intact
    // history.
    EXPECT_EQ(failureText([&] { store->custody().verifyCustody(std::nullopt, false); }), "The library is locked.");
}

// A log long enough to be checked in stretches on both connections, broken at either side of an
// edge between stretches, in the last short stretch, by a missing event before or after a changed
// one, and by a forged event far past its end or before its first: the first broken row in the
// log's order is the problem, whichever connection reads which stretch; also when the read
// connection is busy and the writing one reads every stretch.
class CustodyScanTest : public LibraryFolder {};

TEST_F(CustodyScanTest, TheFirstBrokenRowIsFoundAcrossTheStretches) {
    auto store = openStore();
    // The extra 100 events leave a short stretch at the end. With a split at 8192 rows and
    // stretches of 4096, as CustodyStretches expects, this makes 16484 events, a last stretch from
    // 16385 and a middle edge at 8193.
    const std::int64_t events = 2 * custodySplitRows + 100;
    const auto firsts = custodyStretches(events);
    ASSERT_GE(firsts.size(), 3u);
    ASSERT_LT(firsts.back(), events - 50);               // the last stretch is a short one
    const std::int64_t edge = firsts[firsts.size() / 2]; // a middle stretch's first event
    std::vector<CustodyEvent> appended;
    for (std::int64_t i = 1; i <= events; ++i)
        appended.push_back({"note", i, {{"n", std::to_string(i)}}, std::nullopt});
    store->appendCustody(appended);
    const auto head = store->custody().custodyHead();
    // The cases below name events by number, which holds only if the log has exactly these events,
    // numbered from 1.
    ASSERT_TRUE(head && head->sequence == events);
    EXPECT_EQ(store->custody().verifyCustody(head, true), std::nullopt);

    const auto run = [&](const std::string& sql) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
    };
    run("DROP TRIGGER custody_no_update");
    run("DROP TRIGGER custody_no_delete");
    // The untouched rows are copied before any tampering, so that each case can start again from
    // the same log.
    run("CREATE TABLE kept AS SELECT * FROM custody_events");
    const auto edit = [](std::int64_t event) {
        return "UPDATE custody_events SET payload = '{}' WHERE sequence = " + std::to_string(event);
    };
    const auto remove = [](std::int64_t event) {
        return "DELETE FROM custody_events WHERE sequence = " + std::to_string(event);
    };
    const auto insert = [](std::int64_t event) {
        return "INSERT INTO custody_events (sequence, type, created_at, payload, hash) VALUES (" +
               std::to_string(event) + ", 'note', '', '{}', zeroblob(32))";
    };
    const auto changed = [](std::int64_t event) {
        return "The library's history was changed at event " + std::to_string(event) + ".";
    };
    const auto missing = [](std::int64_t event) {
        return "The library's history is missing event " + std::to_string(event) + ".";
    };
    // Where a case breaks two rows, the expected text names the lower event, whatever the order of
    // the edits. With the edge at 8193, editing 8198 and removing 8192 gives "missing 8192". A row
    // inserted at 0 or -3 comes before event 1, so the check reports 1 as missing though it is
    // still there.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{edit(2)}, changed(2)},
        {{edit(edge - 1)}, changed(edge - 1)},
        {{edit(edge)}, changed(edge)},
        {{"UPDATE custody_events SET hash = zeroblob(32) WHERE sequence = " + std::to_string(edge - 1)},
         changed(edge - 1)},
        {{edit(events - 10), edit(edge + 5)}, changed(edge + 5)},
        {{edit(edge + 5), edit(20)}, changed(20)},
        {{edit(events - 1)}, changed(events - 1)},
        {{edit(events)}, changed(events)},
        {{edit(edge + 3), remove(edge - 1)}, missing(edge - 1)},
        {{edit(edge + 3), remove(7)}, missing(7)},
        {{edit(edge + 1), remove(edge + 30)}, changed(edge + 1)},
        {{remove(edge)}, missing(edge)},
        {{remove(events - 50)}, missing(events - 50)},
        {{insert(9000000000000000000)}, missing(events + 1)},
        {{insert(0)}, missing(1)},
        {{insert(-3)}, missing(1)},
    };
    const auto check = [&](const char* how) {
        for (const auto& [tampering, problem] : cases) {
            for (const auto& sql : tampering) run(sql);
            // No record is passed or required, so the text can come only from the links.
            EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false), problem) << how;
            // Cases edit, delete and insert rows, so the whole table is emptied and refilled
            // instead of undoing each change. The check after the loop, against the original head,
            // shows that the refill is exact.
            run("DELETE FROM custody_events");
            run("INSERT INTO custody_events SELECT * FROM kept");
        }
        EXPECT_EQ(store->custody().verifyCustody(head, true), std::nullopt) << how;
    };
    check("both connections");

    // A read on the read connection that lasts until the checks are done.
    std::promise<void> holding, done;
    // ReadingThread is set up before withConnection so that this thread occupies the read
    // connection and leaves the writing one free for the checks.
    std::thread reader([&] {
        const LibraryDatabase::ReadingThread reading(store->database());
        store->database().withConnection([&](const SQLConnection&) {
            holding.set_value();
            done.get_future().wait();
        });
    });
    // Without this wait the checks could start before the reader has its connection, and the busy
    // case would go untested.
    holding.get_future().wait();
    check("the read connection busy");
    // The reader stays inside its callback until this is set, so joining first would wait forever.
    done.set_value();
    reader.join();
}

TEST(CustodyStretches, ALongLogIsCutIntoABoundedNumberOfStretchesFromItsFirstEvent) {
    // An empty log still gets one stretch, starting at 1.
    EXPECT_EQ(custodyStretches(0), std::vector<std::int64_t>{1});
    EXPECT_EQ(custodyStretches(custodySplitRows - 1), std::vector<std::int64_t>{1});
    EXPECT_EQ(custodyStretches(custodySplitRows), (std::vector<std::int64_t>{1, 4097}));
    // One event past the split size opens a third stretch holding only event 8193.
    EXPECT_EQ(custodyStretches(custodySplitRows + 1), (std::vector<std::int64_t>{1, 4097, 8193}));
    // A forged last sequence makes longer stretches, never more than about 64, without overflow.
    for (const std::int64_t last :
         {std::int64_t{100000}, std::int64_t{1} << 40, std::numeric_limits<std::int64_t>::max()}) {
        const auto firsts = custodyStretches(last);
        EXPECT_LE(firsts.size(), 65u) << last;
        // A start that overflowed would turn negative and break the rising order; the next check
        // rules out a stretch that begins after the last event.
        EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end())) << last;
        EXPECT_LE(firsts.back(), last) << last;
    }
}

} // namespace
} // namespace qor::test
