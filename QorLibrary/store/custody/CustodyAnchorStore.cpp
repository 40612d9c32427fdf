// Time-stamp anchors and OpenTimestamps proofs of the custody log's head: made, listed, upgraded
// and checked on every open.

#include "custody/BitcoinHeader.h"
#include "custody/CustodyCheck.h"
#include "custody/CustodySettings.h"
#include "store/custody/CustodyAnchorStore.h"
#include "store/custody/CustodyStore.h"

#include <openssl/rand.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <set>

namespace qor {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Seconds since the Unix epoch, fractions kept. The recorded_at columns hold this scale, so the
// `now` given to anchoringDue must be on it too.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

// Decimal digits with an optional sign, within 64 bits.
std::optional<std::int64_t> sequenceOf(const std::map<std::string, std::string>& data) {
    // No value comes back for a missing key, an empty text, a number beyond 64 bits or trailing
    // characters: "12" and "+12" give 12, "12a" gives none. from_chars takes no leading plus,
    // hence the step that drops it.
    const auto found = data.find("sequence");
    if (found == data.end()) return std::nullopt;
    std::string_view text = found->second;
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `end` must reach the end of the text, since from_chars stops without an error at the first
    // character that isn't a digit.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A missing key reads as an empty string, so callers that must tell the two apart test contains()
// first, as verifyProofs does.
std::string text(const std::map<std::string, std::string>& data, const std::string& key) {
    const auto found = data.find(key);
    return found == data.end() ? std::string() : found->second;
}

bool isOpenTimestamps(const std::map<std::string, std::string>& data) { return text(data, "kind") == "opentimestamps"; }

// Reads the columns by position, in the order anchorColumns selects them: a change to that query
// has to be made here and in verifyAnchors too.
CustodyAnchor anchorOf(const SQLRow& row) {
    const Bytes headHash = row[2].blobValue().value_or(Bytes{});
    // The hash the log holds now for the anchored sequence. The left join gives null when the
    // event is gone, and the anchor is then listed as no longer current instead of being dropped.
    const auto current = row[6].blobValue();
    const double time = row[4].doubleValue().value_or(0);
    return {row[0].intValue().value_or(0),   row[1].intValue().value_or(0),  headHash,
            row[3].textValue().value_or(""), std::isfinite(time) ? time : 0, current && *current == headHash};
}

// Has no WHERE or ORDER BY, so that each caller can append its own; the closing line break keeps
// the appended text apart from the join.
constexpr const char* anchorColumns =
    "SELECT a.id, a.sequence, a.head_hash, a.authority, a.gen_time, a.response, e.hash\n"
    "FROM custody_anchors a LEFT JOIN custody_events e ON e.sequence = a.sequence\n";

// Rows are added for an upgrade, not replaced, so the highest id for a sequence and calendar is
// the proof's latest state. With row 3 pending and row 9 confirmed for the same pair, only row 9
// is returned.
constexpr const char* currentProofs = "SELECT o.id, o.sequence, o.calendar, o.proof, o.block_height, o.block_header\n"
                                      "FROM custody_ots o\n"
                                      "WHERE o.id = (SELECT max(id) FROM custody_ots p\n"
                                      "              WHERE p.sequence = o.sequence AND p.calendar = o.calendar)\n"
                                      "ORDER BY o.id DESC LIMIT ?1";

// A confirmed proof holds when three things agree: the header passes its own check, the proof
// carries a Bitcoin attestation for exactly this height, and the message that attestation commits
// to is the header's Merkle root. A proof may hold several attestations, so one match is enough.
bool confirmedHeaderHolds(const OpenTimestamps::Proof& proof, std::int64_t height, const Bytes& header) {
    // check() gives a value when there is a problem, so a result that tests true means the header
    // is refused.
    if (BitcoinHeader::check(header, custodySettings().minimumDifficulty)) return false;
    const Bytes root = BitcoinHeader::merkleRoot(header);
    try {
        for (const auto& [message, attestation] : OpenTimestamps::attestations(proof.root, proof.digest)) {
            if (attestation.kind == OpenTimestamps::Attestation::Kind::bitcoin &&
                attestation.height == static_cast<std::uint64_t>(height) && message == root)
                return true;
        }
    } catch (const OpenTimestampsError&) {
        // Operations no calendar makes, kept by an earlier build.
    }
    return false;
}

// Turns a parse failure into no value, so that upgradeBitcoin can skip the row and verifyProofs
// can report it. Other exceptions pass through.
std::optional<OpenTimestamps::Proof> readProof(const Bytes& bytes) {
    try {
        return OpenTimestamps::parse(bytes);
    } catch (const OpenTimestampsError&) {
        return std::nullopt;
    }
}

// Counts the cores this process may run on, which can be fewer than the machine has. A failed call
// counts as one core, which leads to a single checking thread.
int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? std::max(CPU_COUNT(&allowed), 1) : 1;
}

} // namespace

CustodyAnchorStore::CustodyAnchorStore(StoreCore& core, CustodyStore& custody) : core_(core), custody_(custody) {}

// The stored replies of the anchors whose event still has their hash, checked side by side on a
// few threads: a reply's signature and certificate chain cost far more than hashing the events
// it covers, and none depends on another. The others are left unchecked, as the check stops at
// them first.
struct CustodyAnchorStore::AnchorChecks {
    // What checking one stored reply gave: its time, none when it isn't genuine, or what was thrown.
    struct CheckedReply {
        std::optional<double> time;
        std::exception_ptr thrown;
    };

    // Runs on the worker threads. A reply that fails as a time-stamp gives an outcome with neither
    // a time nor an exception; anything else thrown is kept for verifyAnchors to rethrow on its
    // own thread, at the anchor's turn. Nothing thrown by the check may escape here, because
    // wait() also runs in the destructor.
    static CheckedReply outcomeOf(const SQLRow& row) {
        CheckedReply outcome;
        try {
            outcome.time =
                CustodyTimestamp::stampedTime(row[5].blobValue().value_or(Bytes{}),
                                              row[2].blobValue().value_or(Bytes{}), row[3].textValue().value_or(""));
        } catch (const CustodyTimestampError&) {
        } catch (...) {
            outcome.thrown = std::current_exception();
        }
        return outcome;
    }

    // `outcomes` gets its full size before a thread starts and is never resized, so each thread
    // can write its own elements without a lock. `rows` has to be declared before `outcomes`, as
    // its size is used to build it.
    explicit AnchorChecks(SQLRows anchorRows) : rows(std::move(anchorRows)), outcomes(rows.size()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Compares two optionals: a missing event is ruled out first, and a null head hash
            // never equals a present one.
            const auto current = rows[i][6].blobValue();
            if (current && current == rows[i][2].blobValue()) wanted.push_back(i);
        }
        if (wanted.empty()) return;
        constexpr std::size_t kLeastEach = 8; // below this a thread costs more than it saves
        // The check's own thread hashes the log meanwhile: it keeps a core of its own.
        const std::size_t threads =
            std::clamp<std::size_t>(wanted.size() / kLeastEach, 1, std::clamp(allowedCores() - 1, 1, 4));
        // Thread `first` takes every `threads`-th entry of `wanted`: with two threads, one takes
        // 0, 2, 4 and the other 1, 3, 5, so no element is shared. The count is one per eight
        // replies, at most four, and at least one: 20 replies give 2, 40 give 5 cut to 4, and 40
        // on a two-core machine give 1.
        for (std::size_t first = 0; first < threads; ++first)
            shares.push_back(std::async(std::launch::async, [this, first, threads] {
                for (std::size_t at = first; at < wanted.size(); at += threads)
                    outcomes[wanted[at]] = outcomeOf(rows[wanted[at]]);
            }));
    }
    // Also when the check stops before the anchors: the threads read this object.
    ~AnchorChecks() { wait(); }
    // The threads hold a pointer to this object, so it must stay at one address. Deleting the copy
    // operations also leaves it without move operations.
    AnchorChecks(const AnchorChecks&) = delete;
    AnchorChecks& operator=(const AnchorChecks&) = delete;

    // May be called more than once: get() uses up a future, and valid() then skips it.
    // verifyAnchors calls it before reading the outcomes, and the destructor calls it again.
    void wait() {
        for (std::future<void>& share : shares)
            if (share.valid()) share.get();
    }

    const SQLRows rows;
    std::vector<CheckedReply> outcomes;
    std::vector<std::size_t> wanted;
    // Declared last so that it is destroyed first: futures from std::async block until their
    // thread ends, so even if the constructor throws midway, the rows and outcomes outlive the
    // threads that use them.
    std::vector<std::future<void>> shares;
};

// The query runs to its end on the caller's connection before the threads start, and they work on
// the rows alone. The order by id decides which problem verifyAnchors reports first.
std::shared_ptr<CustodyAnchorStore::AnchorChecks> CustodyAnchorStore::startAnchorChecks(const SQLConnection& c) {
    return std::make_shared<AnchorChecks>(c.query(std::string(anchorColumns) + "ORDER BY a.id"));
}

std::vector<CustodyAnchor> CustodyAnchorStore::anchors(std::int64_t limit) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query(std::string(anchorColumns) + "ORDER BY a.id DESC LIMIT ?1", {limit});
    });
    std::vector<CustodyAnchor> list;
    for (const SQLRow& row : rows) list.push_back(anchorOf(row));
    return list;
}

// Finds the earliest anchor at or after the given event that still matches the log. With anchors
// at 10 and 25, event 12 gets the one at 25, and event 30 gets none. Of two anchors at the same
// sequence, the one stored first wins.
std::optional<CustodyAnchor> CustodyAnchorStore::anchor(std::int64_t covering) {
    const SQLRows rows = core_.database().withConnection([&](const SQLConnection& c) {
        return c.query(std::string(anchorColumns) +
                           "WHERE a.sequence >= ?1 AND e.hash = a.head_hash ORDER BY a.sequence, a.id LIMIT 1",
                       {covering});
    });
    if (rows.empty()) return std::nullopt;
    return anchorOf(rows[0]);
}

// Takes the head, has its hash stamped, checks the reply and only then stores it. Events may be
// added while the request is out; the row still names the sequence and hash that were sent. An
// empty log gives no anchor.
std::optional<CustodyAnchor> CustodyAnchorStore::timestampNow(const std::string& authority,
                                                              const TimestampTransport& send) {
    const std::optional<CustodyHead> head = custody_.custodyHead();
    if (!head) return std::nullopt;
    std::uint64_t nonce = 0;
    // The nonce ties the reply to this request, so it must be unpredictable; RAND_bytes reports
    // success with 1 and the call is given up otherwise.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&nonce), sizeof nonce) != 1)
        throw std::runtime_error("no random bytes");
    const Bytes reply = send(CustodyTimestamp::request(head->hash, nonce), authority);
    // Checked before anything is written: a reply that is refused throws here and leaves neither a
    // row nor an event. The time stored is the one read from the reply, which verifyAnchors later
    // derives again and compares.
    const double stamped = CustodyTimestamp::stampedTime(reply, head->hash, nonce, authority);
    core_.custodyTransaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO custody_anchors (sequence, head_hash, authority, gen_time, recorded_at, response)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {head->sequence, SQLValue(head->hash), authority, stamped, secondsNow(), SQLValue(reply)});
        // The event goes with the row in one transaction. It lets verifyAnchors notice a row
        // deleted later, since the log still tells that the sequence was stamped.
        return std::vector<CustodyEvent>{
            {"custody_anchored", std::nullopt, {{"sequence", decimal(head->sequence)}, {"authority", authority}}, {}}};
    });
    const auto newest = anchors(1);
    if (newest.empty()) return std::nullopt;
    return newest.front();
}

// Lists one proof per sequence and calendar, newest first. A null height means still pending, and
// the block time is read from the stored header where there is one.
std::vector<CustodyProof> CustodyAnchorStore::proofs(std::int64_t limit) {
    const SQLRows rows =
        core_.database().withConnection([&](const SQLConnection& c) { return c.query(currentProofs, {limit}); });
    std::vector<CustodyProof> list;
    for (const SQLRow& row : rows) {
        const auto header = row[5].blobValue();
        list.push_back({row[0].intValue().value_or(0), row[1].intValue().value_or(0), row[2].textValue().value_or(""),
                        row[3].blobValue().value_or(Bytes{}), row[4].intValue(),
                        header ? std::optional(BitcoinHeader::time(*header)) : std::nullopt});
    }
    return list;
}

// The head is read once, so all calendars get the same hash even if the log grows meanwhile.
// Returns how many proofs were stored: 0 for an empty log or when no calendar answered.
int CustodyAnchorStore::stampBitcoin(const OpenTimestamps::Network& network) {
    const std::optional<CustodyHead> head = custody_.custodyHead();
    if (!head) return 0;
    int stored = 0;
    for (const std::string& calendar : OpenTimestamps::calendars()) {
        std::optional<OpenTimestamps::Proof> proof;
        try {
            proof = OpenTimestamps::submit(head->hash, calendar, network);
        } catch (const std::exception&) {
            continue; // the next calendar may take it
        }
        // Outside the try block on purpose in its effect: a calendar's failure is skipped, but a
        // failure to store ends the whole call.
        recordProof(head->sequence, head->hash, calendar, *proof, std::nullopt, true, std::nullopt);
        ++stored;
    }
    return stored;
}

// Looks at the 50 newest current proofs, confirmed ones included in that number, and returns how
// many became confirmed in this pass. A proof that can't be confirmed yet is left as it is, with
// nothing written.
int CustodyAnchorStore::upgradeBitcoin(const OpenTimestamps::Network& network) {
    int confirmed = 0;
    for (const CustodyProof& stored : proofs(50)) {
        if (stored.blockHeight) continue;
        const auto proof = readProof(stored.proof);
        if (!proof) continue;
        std::optional<OpenTimestamps::Proof> upgraded;
        std::optional<Bytes> header;
        std::int64_t height = 0;
        try {
            upgraded = OpenTimestamps::upgrade(*proof, network);
            const auto found = OpenTimestamps::attestations(upgraded->root, upgraded->digest);
            const auto bitcoin = std::find_if(found.begin(), found.end(), [](const auto& pair) {
                return pair.second.kind == OpenTimestamps::Attestation::Kind::bitcoin;
            });
            // Block heights are unsigned in the proof but signed in the database, so one that
            // doesn't fit is passed over before the cast.
            if (bitcoin == found.end() || bitcoin->second.height > std::uint64_t(INT64_MAX)) continue;
            height = static_cast<std::int64_t>(bitcoin->second.height);
            header = BitcoinHeader::fetch(height, network);
            // The same conditions that verifyProofs applies on each open. Storing a header that
            // fails them would make the next check report the proof as forged.
            if (!header || BitcoinHeader::merkleRoot(*header) != bitcoin->first ||
                BitcoinHeader::check(*header, custodySettings().minimumDifficulty))
                continue;
        } catch (const std::exception&) {
            continue; // this proof waits for the next pass
        }
        // Adds a second row with a higher id, which makes it the current proof for its calendar;
        // the pending row stays and is still verified. The digest comes from the stored proof, so
        // the head hash and the proof agree.
        recordProof(stored.sequence, proof->digest, stored.calendar, *upgraded, height, false, header);
        ++confirmed;
    }
    return confirmed;
}

// Stores the proof and its log event in one transaction. `pending` selects the event:
// custody_anchored for a new submission, custody_confirmed with the block height for an upgrade.
// verifyProofs builds its keys from the same fields, so their names and text forms must match on
// both sides.
void CustodyAnchorStore::recordProof(std::int64_t sequence, const Bytes& headHash, const std::string& calendar,
                                     const OpenTimestamps::Proof& proof, std::optional<std::int64_t> blockHeight,
                                     bool pending, const std::optional<Bytes>& blockHeader) {
    core_.custodyTransaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO custody_ots (sequence, head_hash, calendar, proof, block_height, block_header,\n"
                  "    recorded_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                  {sequence, SQLValue(headHash), calendar, SQLValue(OpenTimestamps::serialize(proof)),
                   SQLValue(blockHeight), SQLValue(blockHeader), secondsNow()});
        std::map<std::string, std::string> data{
            {"sequence", decimal(sequence)}, {"authority", calendar}, {"kind", "opentimestamps"}};
        if (pending) return std::vector<CustodyEvent>{{"custody_anchored", std::nullopt, std::move(data), {}}};
        data["block_height"] = blockHeight ? decimal(*blockHeight) : "";
        return std::vector<CustodyEvent>{{"custody_confirmed", std::nullopt, std::move(data), {}}};
    });
}

// Due when the last stamp of either kind is old enough and the log has gained something worth
// stamping. With no stamps yet, the time is null and the sequence counts as 0, so any ordinary
// event is enough.
bool CustodyAnchorStore::anchoringDue(double now, double minimumInterval) {
    return core_.database().withConnection([&](const SQLConnection& c) {
        const SQLRows last = c.query("SELECT max(sequence), max(recorded_at) FROM (\n"
                                     "    SELECT sequence, recorded_at FROM custody_anchors\n"
                                     "    UNION ALL SELECT sequence, recorded_at FROM custody_ots)");
        const auto time = last[0][1].doubleValue();
        if (time && minimumInterval > now - *time) return false;
        const std::int64_t stamped = last[0][0].intValue().value_or(0);
        // Stamping itself adds events, which must not call for another stamp. After a stamp of
        // event 10 that logs event 11, nothing is due; an ordinary event 12 changes that.
        return !c.query("SELECT 1 FROM custody_events WHERE sequence > ?1\n"
                        "    AND type NOT IN ('custody_anchored', 'custody_confirmed') LIMIT 1",
                        {stamped})
                    .empty();
    });
}

// Works in two directions: each stored anchor must match the log and its reply, and each
// time-stamp event in the log must have its anchor row. Returns the message for the first problem,
// or none when all hold.
std::optional<std::string> CustodyAnchorStore::verifyAnchors(AnchorChecks& checks, const StampEvents& stampEvents) {
    std::set<std::int64_t> anchored;
    checks.wait();
    const SQLRows& rows = checks.rows;
    const std::vector<AnchorChecks::CheckedReply>& outcomes = checks.outcomes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SQLRow& row = rows[i];
        const std::int64_t sequence = row[1].intValue().value_or(0);
        const Bytes headHash = row[2].blobValue().value_or(Bytes{});
        const auto current = row[6].blobValue();
        anchored.insert(sequence);
        // Must come before the outcome is read: replies whose event no longer matches were not
        // checked, and their empty outcome would be mistaken for a reply that isn't genuine.
        if (!current || *current != headHash)
            return "The library's history was changed after event " + decimal(sequence) + " was " +
                   "time-stamped: it no longer matches its time-stamp.";
        if (outcomes[i].thrown) std::rethrow_exception(outcomes[i].thrown);
        const auto stored = row[4].doubleValue();
        const auto time = outcomes[i].time;
        // The negated comparison also refuses a NaN, for which every ordering test is false. The
        // margin of a millisecond leaves room for rounding in the stored floating-point time.
        if (!time || !stored || !(std::fabs(*time - *stored) < 0.001))
            return "The time-stamp for event " + decimal(sequence) + " was changed or isn't genuine.";
    }
    for (const auto& [type, payload] : stampEvents) {
        if (type != "custody_anchored") continue;
        const auto data = custodyPayloadData(payload);
        // OpenTimestamps submissions log the same event type; their rows are in custody_ots and
        // verifyProofs looks for them.
        if (isOpenTimestamps(data)) continue;
        const auto sequence = sequenceOf(data);
        if (sequence && !anchored.contains(*sequence))
            return "The time-stamp for event " + decimal(*sequence) + " is missing from the library.";
    }
    return std::nullopt;
}

// Checks every row, replaced pending ones too, and then that each logged proof still has its row.
// Unlike the anchors, this runs wholly on the caller's thread and connection.
std::optional<std::string> CustodyAnchorStore::verifyProofs(const SQLConnection& c, const StampEvents& stampEvents) {
    std::set<std::string> full, calendarKeys;
    const SQLRows rows =
        c.query("SELECT o.sequence, o.head_hash, o.calendar, o.proof, o.block_height, o.block_header, e.hash\n"
                "FROM custody_ots o LEFT JOIN custody_events e ON e.sequence = o.sequence ORDER BY o.id");
    for (const SQLRow& row : rows) {
        const std::int64_t sequence = row[0].intValue().value_or(0);
        const Bytes headHash = row[1].blobValue().value_or(Bytes{});
        const auto current = row[6].blobValue();
        const auto height = row[4].intValue();
        const std::string shortKey = decimal(sequence) + "|" + row[2].textValue().value_or("");
        calendarKeys.insert(shortKey);
        // A row for event 12 at "cal" adds "12|cal" to one set and "12|cal|800000" to the other,
        // or "12|cal|-1" while pending. Submissions are looked up by the short key, confirmations
        // by the full one.
        full.insert(shortKey + "|" + decimal(height.value_or(-1)));
        if (!current || *current != headHash)
            return "The library's history was changed after event " + decimal(sequence) + " was sent to " +
                   "Bitcoin: it no longer matches its proof.";
        const std::string forged =
            "The Bitcoin proof for event " + decimal(sequence) + " was changed or isn't genuine.";
        const auto proof = readProof(row[3].blobValue().value_or(Bytes{}));
        // The proof must start from the very hash the row names; a valid proof of some other hash
        // says nothing about this event.
        if (!proof || proof->digest != headHash) return forged;
        // A pending proof has no block to compare with yet, so its checks end here.
        if (!height) continue;
        const auto header = row[5].blobValue();
        if (!header || !confirmedHeaderHolds(*proof, *height, *header)) return forged;
    }
    for (const auto& [type, payload] : stampEvents) {
        const auto data = custodyPayloadData(payload);
        if (!isOpenTimestamps(data) || !data.contains("sequence") || !data.contains("authority")) continue;
        const std::string shortKey = text(data, "sequence") + "|" + text(data, "authority");
        // A confirmation needs the row with its own height, so a pending row left behind can't
        // stand in for a deleted confirmed one.
        const bool present = type == "custody_confirmed" ? full.contains(shortKey + "|" + text(data, "block_height"))
                                                         : calendarKeys.contains(shortKey);
        if (!present) return "The Bitcoin proof for event " + text(data, "sequence") + " is missing from the library.";
    }
    return std::nullopt;
}

} // namespace qor
