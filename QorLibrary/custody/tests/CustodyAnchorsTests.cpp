// Anchors and proofs of the head in a real library: made against the loopback authorities,
// calendars and explorers, listed, upgraded, and checked on open after faults.
#include "custody/BitcoinHeader.h"
#include "custody/CustodyCheck.h"
#include "testing/CustodyServers.h"
#include "base/LowerHex.h"
#include "testing/StorageTestSupport.h"
#include "store/custody/CustodyAnchorStore.h"
#include "store/custody/CustodyStore.h"

#include <platform/URLSession.h>

#include <algorithm>
#include <chrono>

namespace qor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qor::testing::custodyWorld;

// Seconds since 1970 with a fraction, the unit in which anchors keep their time and anchoringDue
// takes the present.
double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

class CustodyAnchorsTest : public LibraryFolder {
protected:
    void SetUp() override {
        // The folder has to exist before the store opens in it. The callback keeps the newest head
        // in `recorded`, outside the database, so tests can hand it back to verifyCustody as the
        // head the library is expected to have.
        LibraryFolder::SetUp();
        custodyWorld().reset();
        store = openStore([this](const CustodyHead& head) { recorded = head; });
    }

    // One append per note, so the log grows by exactly `count` events, and sequences in the tests
    // can be counted from the calls.
    void appendNotes(int count) {
        for (int i = 0; i < count; ++i) store->appendCustody({{"note", std::nullopt, {{"n", std::to_string(i)}}, {}}});
    }
    std::int64_t count(const std::string& table) { return scalar(store->database(), "SELECT count(*) FROM " + table); }
    // Runs SQL around the store, which is how the tests damage rows that the store itself would
    // not change.
    void execute(const std::string& sql) {
        store->database().withConnection([&](const SQLConnection& c) { c.execute(sql); });
    }
    // Puts one handler in place of the world's usual answers. It sees the whole exchange, so it
    // can answer by path.
    void answerWith(qor::testing::RouteServer::Handler handler) {
        std::lock_guard lock(custodyWorld().mutex);
        custodyWorld().override = std::move(handler);
    }
    // Rewrites the log from `sequence` on as if it had always read so, every link recomputed.
    void rewriteFrom(std::int64_t sequence, const std::string& payload) {
        // The trigger refuses updates to the log, so it has to go before the payload and the
        // hashes are rewritten.
        execute("DROP TRIGGER IF EXISTS custody_no_update");
        execute("UPDATE custody_events SET payload = '" + payload + "' WHERE sequence = " + std::to_string(sequence));
        auto rows = store->database().withConnection([](const SQLConnection& c) { return custodyRows(c); });
        std::optional<Bytes> previous;
        for (const CustodyRow& row : rows) {
            // Each hash covers the hash before it and the row's own text. Rows before `sequence`
            // come out as they were; from there on each one changes, because the changed hash is
            // fed into the next. The result is a log whose links all hold.
            Bytes hash = custodyHash(
                previous, custodyHashedText(row.sequence, row.type, row.document, row.createdAt, row.payload));
            store->database().withConnection([&](const SQLConnection& c) {
                c.execute("UPDATE custody_events SET hash = ?1 WHERE sequence = ?2", {SQLValue(hash), row.sequence});
            });
            previous = std::move(hash);
        }
    }
    // A header of next to no work whose Merkle root is the message, served by both explorers.
    Bytes mineBlock(std::int64_t height, const Bytes& message) {
        Bytes header(80, 0);
        header[0] = 4;
        std::copy(message.begin(), message.end(), header.begin() + 36);
        // The target for these bits is so high that about half of all hashes meet it. Their
        // difficulty is about 4.7e-10, still above the 1e-12 floor used below, so only the work
        // can fail and a few tries are enough.
        const std::uint32_t bits = 0x207FFFFF, time = 1700000000;
        for (int i = 0; i < 4; ++i) {
            header[std::size_t(68 + i)] = std::uint8_t(time >> (8 * i));
            header[std::size_t(72 + i)] = std::uint8_t(bits >> (8 * i));
        }
        // check gives a problem text until the work holds, so the loop goes on while there is one.
        // The test runs before the next nonce is written, so the header that leaves the loop is
        // the very one that passed.
        for (std::uint32_t nonce = 0; BitcoinHeader::check(header, 1e-12); ++nonce)
            for (int i = 0; i < 4; ++i) header[std::size_t(76 + i)] = std::uint8_t(nonce >> (8 * i));
        const std::string hash = BitcoinHeader::blockHash(header);
        std::lock_guard lock(custodyWorld().mutex);
        // Both explorers get the same hash and header, since a fetch believes a height only when
        // they agree.
        for (auto& explorer : custodyWorld().explorer) {
            explorer["/block-height/" + std::to_string(height)] = hash;
            explorer["/block/" + hash + "/header"] = lowerHex(header.data(), header.size());
        }
        return header;
    }
    // Every commitment the calendars took so far completes into a block of its own: the first
    // calendar's at `height`, the second's at the height after it.
    void completeAt(std::int64_t height) {
        for (int calendar = 0; calendar < 2; ++calendar) {
            // The digests are read back from what the server received, so stampBitcoin has to run
            // before this; without it no block is made.
            for (const auto& exchange : custodyWorld().server->exchanges()) {
                if (exchange.path != (calendar == 0 ? "/calendar-a/digest" : "/calendar-b/digest")) continue;
                const Bytes commitment(exchange.body.begin(), exchange.body.end());
                // completeAt(7) gives the first calendar block 7 and the second block 8, so a test
                // can tell from the height which calendar's proof it sees.
                const std::int64_t block = height + calendar;
                // The block's Merkle root has to be what the proof arrives at, here the SHA-256 of
                // the commitment, or the upgraded proof would not match its header.
                mineBlock(block, OpenTimestamps::apply({OpenTimestamps::Operation::Kind::sha256, {}}, commitment));
                // The height is cut down to the last byte of this answer, so the helper suits
                // small heights only, such as the 7 and 9 used here.
                const Bytes answer{0x08, 0x00, 0x05, 0x88, 0x96, 0x0D,
                                   0x73, 0xD7, 0x19, 0x01, 0x01, std::uint8_t(block)};
                // mineBlock takes the same mutex itself, so it is locked here only after that call
                // has returned.
                std::lock_guard lock(custodyWorld().mutex);
                custodyWorld().completed[calendar][lowerHex(commitment.data(), commitment.size())] =
                    std::string(answer.begin(), answer.end());
            }
        }
    }

    std::unique_ptr<ImportStore> store;
    // The last head the store reported; empty until an event is appended or after a test resets
    // it.
    std::optional<CustodyHead> recorded;
};

TEST_F(CustodyAnchorsTest, AnEmptyLogSendsNothing) {
    // With no event there is no head to stamp. The calls give none or zero instead of failing, and
    // even an interval of zero makes nothing due.
    EXPECT_EQ(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()), std::nullopt);
    EXPECT_EQ(store->custodyAnchors().stampBitcoin(), 0);
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 0);
    EXPECT_FALSE(store->custodyAnchors().anchoringDue(now(), 0));
    EXPECT_TRUE(custodyWorld().server->exchanges().empty());
}

TEST_F(CustodyAnchorsTest, AStampIsStoredRecordedAndHoldsOnOpen) {
    appendNotes(3);
    // Three events and no stamp yet: anchoring is due at once, without waiting out the interval.
    EXPECT_TRUE(store->custodyAnchors().anchoringDue(now(), 3600));
    // Read before stamping, because a stamp appends an event of its own and moves the head from 3
    // to 4. The anchor must carry the head that was sent, not the later one.
    const auto head = store->custody().custodyHead();
    const auto anchor = store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->sequence, 3);
    EXPECT_EQ(anchor->headHash, head->hash);
    EXPECT_TRUE(anchor->matches);
    EXPECT_NEAR(anchor->time, now(), 5);
    EXPECT_EQ(store->custodyAnchors().anchors(10), std::vector{*anchor});
    // Asking for event 1 finds the stamp of event 3: the hashes are chained, so a stamp also
    // covers what came before it. Event 4 was written after the stamp, so none covers it.
    EXPECT_EQ(store->custodyAnchors().anchor(1), anchor);
    EXPECT_EQ(store->custodyAnchors().anchor(4), std::nullopt);
    const auto events = store->custody().custodyTypes();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back().first, "custody_anchored");
    // The custody_anchored event also went through the callback, so the recorded head is one past
    // the stamped event.
    EXPECT_EQ(recorded->sequence, 4);
    // A second authority stamps the same head; both are checked.
    ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::freeAuthority()));
    EXPECT_EQ(store->custody().verifyCustody(recorded, true), std::nullopt);
    // Right after a stamp nothing is due, however long ago it was, until another event comes.
    EXPECT_FALSE(store->custodyAnchors().anchoringDue(now() + 86400, 3600));
    EXPECT_FALSE(store->custodyAnchors().anchoringDue(now(), 3600));
    appendNotes(1);
    // Both conditions are needed: a new event and an elapsed interval. A day later the note is
    // due; right now the 3600 seconds since the last stamp have not passed.
    EXPECT_TRUE(store->custodyAnchors().anchoringDue(now() + 86400, 3600));
    EXPECT_FALSE(store->custodyAnchors().anchoringDue(now(), 3600));
}

TEST_F(CustodyAnchorsTest, ABadReplyRecordsNothingAndTheLibraryKeepsWorking) {
    appendNotes(2);
    const std::string url = custodyWorld().server->url();
    const auto reply = [&](const std::string& path, const Bytes& body) {
        return CustodyTimestamp::post(body, url + path);
    };
    // Each case replaces the transport that carries the store's request. The store builds the
    // request as usual, and only the reply is wrong, in one respect per case.
    struct Case {
        const char* name;
        TimestampTransport send;
        std::string expected;
    } cases[] = {
        {"another digest",
         [&](const Bytes&, const std::string&) { return reply("/tsa", CustodyTimestamp::request(Bytes(32, 1), 5)); },
         "The time-stamp is for a different hash."},
        {"another nonce",
         [&](const Bytes& request, const std::string&) {
             Bytes changed = request;
             // Flipping one bit leaves the request well formed, so the server signs it properly
             // and only the comparison with the nonce sent can fail.
             changed[changed.size() - 4] ^= 1; // inside the nonce
             return reply("/tsa", changed);
         },
         "The time-stamp's nonce doesn't match the request."},
        {"a foreign root", [&](const Bytes& request, const std::string&) { return reply("/free-tsa", request); },
         "The time-stamp isn't signed by Sectigo."},
        {"an expired signer", [&](const Bytes& request, const std::string&) { return reply("/tsa-expired", request); },
         "The time-stamp isn't signed by Sectigo."},
        {"garbage",
         [](const Bytes&, const std::string&) {
             return Bytes{0x04, 0x00};
         },
         "The reply is malformed."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            failureText([&] { store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority(), c.send); }),
            c.expected)
            << c.name;
    }
    // The last member makes the transfer itself break, which reaches the caller as a URLError and
    // not as a complaint about the time-stamp.
    answerWith([](const qor::testing::HttpExchange&) { return qor::testing::HttpAnswer{200, "", true}; });
    EXPECT_THROW(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()), URLError);
    // Neither an anchor nor a custody_anchored event may remain from the failures, only the two
    // notes. An event without its anchor would later be reported as a missing time-stamp.
    EXPECT_EQ(count("custody_anchors"), 0);
    EXPECT_EQ(store->custody().custodyTypes().size(), 2u);
    appendNotes(1);
    EXPECT_EQ(store->custody().verifyCustody(store->custody().custodyHead(), true), std::nullopt);
}

TEST_F(CustodyAnchorsTest, ChangedAnchorsAreFoundOnOpen) {
    appendNotes(3);
    ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()));
    appendNotes(1);
    // Triggers refuse changes to stored anchors, so both are dropped before the rows can be
    // damaged.
    execute("DROP TRIGGER custody_anchors_no_update");
    execute("DROP TRIGGER custody_anchors_no_delete");
    // The reply stays whole and only the column beside it moves by a second. The check has to
    // compare the column with the time inside the signed reply to notice.
    execute("UPDATE custody_anchors SET gen_time = gen_time + 1");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The time-stamp for event 3 was changed or isn't genuine.");
    // The time is put back in the same statement, so the cut reply is the only thing wrong now.
    execute("UPDATE custody_anchors SET gen_time = gen_time - 1, response = substr(response, 1, 50)");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The time-stamp for event 3 was changed or isn't genuine.");
    // The log still holds the custody_anchored event, so an anchor that was removed leaves a trace
    // and is reported as missing.
    execute("DELETE FROM custody_anchors");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The time-stamp for event 3 is missing from the library.");
}

// A reply found good is not checked again in the same process, but only for its exact bytes, its
// digest and its authority; what a new process finds is the same.
TEST_F(CustodyAnchorsTest, AReplyFoundGoodHoldsOnlyAsItWasChecked) {
    appendNotes(3);
    ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()));
    // The reply is kept byte for byte, so it can be put back after each forgery.
    const Bytes response = store->database().withConnection(
        [](const SQLConnection& c) { return *c.query("SELECT response FROM custody_anchors")[0][0].blobValue(); });
    execute("DROP TRIGGER custody_anchors_no_update");
    const auto storeResponse = [&](const Bytes& bytes) {
        store->database().withConnection(
            [&](const SQLConnection& c) { c.execute("UPDATE custody_anchors SET response = ?1", {SQLValue(bytes)}); });
    };
    const std::string changed = "The time-stamp for event 3 was changed or isn't genuine.";
    for (const bool firstOfProcess : {false, true}) {
        SCOPED_TRACE(firstOfProcess ? "as a new process finds it" : "after it was found good");
        // The first pass runs with the reply already remembered as good; dropping that memory
        // makes the second pass check it from its bytes. The expected results are the same in
        // both.
        if (firstOfProcess) CustodyTimestamp::forgetCheckedReplies();
        EXPECT_EQ(store->custody().verifyCustody(recorded, true), std::nullopt);
        // The signature's last byte, which every reading of the reply still reads.
        Bytes forged = response;
        forged.back() ^= 0x01;
        storeResponse(forged);
        EXPECT_EQ(store->custody().verifyCustody(recorded, true), changed);
        storeResponse(response);
        // The bytes are good again, but they now stand under an authority that didn't sign them. A
        // memory keyed on the bytes alone would let this through.
        execute("UPDATE custody_anchors SET authority = '" + CustodyTimestamp::freeAuthority() + "'");
        EXPECT_EQ(store->custody().verifyCustody(recorded, true), changed);
        execute("UPDATE custody_anchors SET authority = '" + CustodyTimestamp::defaultAuthority() + "'");
        // With bytes and authority restored, the anchor holds again: a failure must not stick to
        // it, and the next pass needs a sound start.
        EXPECT_EQ(store->custody().verifyCustody(recorded, true), std::nullopt);
    }
}

// Many stamps are checked side by side; the problem named is still the first in their order.
TEST_F(CustodyAnchorsTest, AmongManyStampsTheFirstBrokenOneIsNamed) {
    // Each round adds a note and a stamp, two events, so the log ends at event 80 with forty
    // anchors.
    constexpr int stamps = 40;
    for (int i = 0; i < stamps; ++i) {
        appendNotes(1);
        ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()));
    }
    // Without this the replies would be recalled as good from when they were made, and hardly any
    // checking would run side by side.
    CustodyTimestamp::forgetCheckedReplies();
    EXPECT_EQ(store->custody().verifyCustody(recorded, true), std::nullopt);
    execute("DROP TRIGGER custody_anchors_no_update");
    execute("DROP TRIGGER custody_anchors_no_delete");
    // Anchor k covers the note at event 2k - 1; a cut reply no longer reads.
    const auto breakAnchor = [&](int id) {
        execute("UPDATE custody_anchors SET response = substr(response, 1, 40) WHERE id = " + std::to_string(id));
    };
    // The later anchor is broken first, so the order of the damage can't explain the answer.
    // Anchor 6 covers event 2 * 6 - 1 = 11 and anchor 33 covers event 65; the lower one must be
    // named however the checks finish.
    breakAnchor(33);
    breakAnchor(6);
    EXPECT_EQ(store->custody().verifyCustody(recorded, true),
              "The time-stamp for event 11 was changed or isn't genuine.");
    // A wrong time is a different fault from a cut reply, yet anchor 2 (event 3) comes first:
    // position decides, not the kind of damage.
    execute("UPDATE custody_anchors SET gen_time = gen_time + 1 WHERE id = 2");
    EXPECT_EQ(store->custody().verifyCustody(recorded, true),
              "The time-stamp for event 3 was changed or isn't genuine.");
    execute("UPDATE custody_anchors SET gen_time = gen_time - 1 WHERE id = 2");
    // Anchors 1 to 6 are gone and anchor 33 is still broken. The answer names event 65, so the
    // stamps that are present are checked before absent ones are reported.
    execute("DELETE FROM custody_anchors WHERE id <= 6");
    EXPECT_EQ(store->custody().verifyCustody(recorded, true),
              "The time-stamp for event 65 was changed or isn't genuine.");
}

TEST_F(CustodyAnchorsTest, ARewrittenHistoryNoLongerMatchesItsStamp) {
    appendNotes(3);
    ASSERT_TRUE(store->custodyAnchors().timestampNow(CustodyTimestamp::defaultAuthority()));
    // The links are recomputed, so the log agrees with itself, and no expected head is passed
    // below. Only the stamp, which holds the old hash of event 3, can show the change.
    rewriteFrom(2, R"({"app":"dev","n":"rewritten"})");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The library's history was changed after event 3 was time-stamped: it no longer matches its time-stamp.");
    // The anchor stays in the list, marked as not matching, but it no longer counts as cover for
    // an event, so asking for event 1 finds none.
    EXPECT_FALSE(store->custodyAnchors().anchors(1).front().matches);
    EXPECT_EQ(store->custodyAnchors().anchor(1), std::nullopt);
}

TEST_F(CustodyAnchorsTest, ProofsGoPendingThenConfirmedAndAreCheckedOnOpen) {
    appendNotes(2);
    // One proof for each of the two calendars. The upgrade right after it confirms none, since
    // neither calendar has completed its commitment, and a pending proof is not an error.
    EXPECT_EQ(store->custodyAnchors().stampBitcoin(), 2);
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 0);
    auto pending = store->custodyAnchors().proofs(10);
    ASSERT_EQ(pending.size(), 2u);
    // The second calendar's proof was stored last and is listed first.
    EXPECT_EQ(pending[0].calendar, OpenTimestamps::calendars()[1]);
    EXPECT_EQ(pending[0].blockHeight, std::nullopt);
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false), std::nullopt);
    // From here the calendars answer with blocks 7 and 8, which both explorers serve.
    completeAt(7);
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 2);
    const auto confirmed = store->custodyAnchors().proofs(10);
    ASSERT_EQ(confirmed.size(), 2u);
    EXPECT_EQ(confirmed[0].blockHeight, 7);
    // The block's time is read from the header mineBlock made, not from the clock.
    EXPECT_EQ(confirmed[0].blockTime, 1700000000);
    // Confirming adds rows and leaves the pending ones in place, 2 + 2 = 4, while proofs() still
    // lists one for each calendar.
    EXPECT_EQ(count("custody_ots"), 4);
    const auto types = store->custody().custodyTypes();
    EXPECT_EQ(std::count_if(types.begin(), types.end(), [](const auto& t) { return t.first == "custody_confirmed"; }),
              2);
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false), std::nullopt);
    // A confirmed proof is not asked for again.
    custodyWorld().server->clearExchanges();
    // Nothing is left to upgrade, so neither a calendar nor an explorer is contacted.
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 0);
    EXPECT_TRUE(custodyWorld().server->exchanges().empty());

    execute("DROP TRIGGER custody_ots_no_update");
    execute("DROP TRIGGER custody_ots_no_delete");
    // Rows 1 and 2 are the pending proofs, so row 3 is a confirmed one. Its header keeps the
    // length of 80 bytes but loses its content, so more than the size has to be checked.
    execute("UPDATE custody_ots SET block_header = zeroblob(80) WHERE block_height IS NOT NULL AND id = 3");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The Bitcoin proof for event 2 was changed or isn't genuine.");
    // The pending rows remain, but the log says a proof was confirmed, so losing the confirmed row
    // is still reported.
    execute("DELETE FROM custody_ots WHERE id = 3");
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false),
              "The Bitcoin proof for event 2 is missing from the library.");
}

TEST_F(CustodyAnchorsTest, UpgradesSkipWhatCannotBeBelieved) {
    appendNotes(1);
    ASSERT_EQ(store->custodyAnchors().stampBitcoin(), 2);
    completeAt(9);
    // The explorers disagree on the block's hash: nothing is confirmed, nothing fails.
    {
        std::lock_guard lock(custodyWorld().mutex);
        // The calendars have completed both proofs, for blocks 9 and 10. Only the second
        // explorer's different hashes stand in the way.
        custodyWorld().explorer[1]["/block-height/9"] = std::string(64, '0');
        custodyWorld().explorer[1]["/block-height/10"] = std::string(64, '0');
    }
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 0);
    // A calendar that answers garbage or goes away leaves the proofs pending.
    answerWith([](const qor::testing::HttpExchange& exchange) {
        // The first calendar answers with a byte that is no proof and the second breaks off the
        // transfer. Both kinds of failure must be passed over, for upgrades and for new stamps
        // alike.
        return qor::testing::HttpAnswer{200, "\x07", exchange.path.starts_with("/calendar-b")};
    });
    EXPECT_EQ(store->custodyAnchors().upgradeBitcoin(), 0);
    EXPECT_EQ(store->custodyAnchors().stampBitcoin(), 0);
    // The two pending proofs are still there and nothing was added, so a later upgrade can try
    // them again.
    EXPECT_EQ(count("custody_ots"), 2);
    EXPECT_EQ(store->custody().verifyCustody(std::nullopt, false), std::nullopt);
}

TEST_F(CustodyAnchorsTest, AcceptingAHistory) {
    appendNotes(2);
    store->holdCustodyHead();
    // Cleared after the head is put on hold, so a value found below can only have come from
    // accepting the history.
    recorded.reset();
    // A head this log never had: event 9, where the log ends at 2. Accepting keeps both sides on
    // record, what was expected and what was taken instead.
    const CustodyHead expected{9, Bytes(32, 0xAB)};
    EXPECT_EQ(store->custody().acceptCustody(expected), std::nullopt);
    ASSERT_TRUE(recorded);
    // The acceptance is itself event 3, and the recorded head includes it; accepted_sequence names
    // the last event before it, 2.
    EXPECT_EQ(recorded->sequence, 3);
    const auto rows = store->database().withConnection([](const SQLConnection& c) { return custodyRows(c); });
    EXPECT_EQ(rows.back().type, "custody_accepted");
    EXPECT_EQ(rows.back().data().at("expected_sequence"), "9");
    EXPECT_EQ(rows.back().data().at("expected_hash"), lowerHex(expected.hash.data(), expected.hash.size()));
    EXPECT_EQ(rows.back().data().at("accepted_sequence"), "2");
    // Later changes move the record again.
    appendNotes(1);
    EXPECT_EQ(recorded->sequence, 4);

    // Accepting settles a difference from the expected head, not a broken chain. A log whose own
    // links fail is refused with the event named, and no acceptance is appended, so four events
    // remain.
    execute("DROP TRIGGER custody_no_update");
    execute("UPDATE custody_events SET payload = '{}' WHERE sequence = 2");
    store->holdCustodyHead();
    EXPECT_EQ(store->custody().acceptCustody(std::nullopt), "The library's history was changed at event 2.");
    EXPECT_EQ(store->custody().custodyTypes().size(), 4u);
}

} // namespace
} // namespace qor::test
