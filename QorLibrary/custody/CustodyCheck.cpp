#include "custody/CustodyCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <limits>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace qor {

std::map<std::string, std::string> custodyPayloadData(const std::string& payload) {
    const nlohmann::json object = nlohmann::json::parse(payload, nullptr, false);
    if (!object.is_object()) return {};
    std::map<std::string, std::string> data;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) return {};
        data[key] = value.get<std::string>();
    }
    return data;
}

std::map<std::string, std::string> CustodyRow::data() const { return custodyPayloadData(payload); }

namespace {

template <class T>
T take(SQLValue& value) {
    T* held = std::get_if<T>(&value.value);
    return held ? std::move(*held) : T{};
}

// The row's values are moved out, not copied: the check reads every row of the log at each open.
CustodyRow rowOf(SQLRow& row) {
    return {row[0].intValue().value_or(0),
            take<std::string>(row[1]),
            row[2].intValue(),
            take<std::string>(row[3]),
            take<std::string>(row[4]),
            take<SQLBlob>(row[5]),
            {}};
}

// The whole log in one pass: each row's previous is the row before it when that one is one
// sequence earlier, which spares the check on open a lookup per row.
std::vector<CustodyRow> allCustodyRows(const SQLConnection& connection) {
    SQLRows rows = connection.query(
        "SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events ORDER BY sequence");
    std::vector<CustodyRow> result;
    result.reserve(rows.size());
    for (SQLRow& row : rows) {
        CustodyRow read = rowOf(row);
        if (!result.empty() && result.back().sequence == read.sequence - 1) read.previous = result.back().hash;
        result.push_back(std::move(read));
    }
    return result;
}

} // namespace

std::vector<CustodyRow> custodyRows(const SQLConnection& connection, std::optional<std::int64_t> document) {
    if (!document) return allCustodyRows(connection);
    // The mail and browser steps name the content by the compact pair text inside their payload.
    SQLRows rows = connection.query(
        "WITH member AS (SELECT '\"sha256\":\"' || sha256 || '\"' AS text FROM documents WHERE id = ?1)\n"
        "SELECT e.sequence, e.type, e.document_id, e.created_at, e.payload, e.hash, p.hash\n"
        "FROM custody_events e LEFT JOIN custody_events p ON p.sequence = e.sequence - 1\n"
        "WHERE e.document_id = ?1\n"
        "    OR (e.document_id IS NULL AND e.type IN ('mail_origin', 'fetch_step')\n"
        "        AND instr(e.payload, (SELECT text FROM member)) > 0\n"
        "        AND e.sequence > (SELECT coalesce(max(d.sequence), 0) FROM custody_events d\n"
        "                          WHERE d.type = 'document_deleted'\n"
        "                              AND instr(d.payload, (SELECT text FROM member)) > 0))\n"
        "ORDER BY e.sequence",
        {*document});
    std::vector<CustodyRow> result;
    result.reserve(rows.size());
    for (SQLRow& row : rows) {
        CustodyRow read = rowOf(row);
        read.previous = take<SQLBlob>(row[6]);
        result.push_back(std::move(read));
    }
    return result;
}

namespace {

std::string missingEvent(std::int64_t sequence) {
    return "The library's history is missing event " + std::to_string(sequence) + ".";
}

std::string changedAt(std::int64_t sequence) {
    return "The library's history was changed at event " + std::to_string(sequence) + ".";
}

} // namespace

std::optional<std::string> CustodyLinks::next(std::int64_t sequence, std::string_view type,
                                              std::optional<std::int64_t> document, std::string_view createdAt,
                                              std::string_view payload, std::span<const std::uint8_t> stored) {
    if (sequence != expected_) return missingEvent(expected_);
    const std::span<const std::uint8_t> previous =
        expected_ == 1 ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(previous_);
    const std::array<std::uint8_t, 32> hash = custodyRowHash(previous, sequence, type, document, createdAt, payload);
    if (!std::equal(hash.begin(), hash.end(), stored.begin(), stored.end())) return changedAt(sequence);
    previous_ = hash;
    ++expected_;
    return std::nullopt;
}

std::optional<std::string> checkCustodyLinks(const std::vector<CustodyRow>& rows) {
    CustodyLinks links;
    for (const CustodyRow& row : rows)
        if (auto problem = links.next(row.sequence, row.type, row.document, row.createdAt, row.payload, row.hash))
            return problem;
    return std::nullopt;
}

namespace {

// One stretch of the log, from its first sequence to its last, read and hashed in one walk. Each
// row is held against the stored hash of the row before it rather than the one computed for it, so
// stretches check independently of each other; the first row that fails is the same as in a walk
// along the computed chain, since up to it every computed hash equals the stored one.
struct CustodyPart {
    std::int64_t first = 1;
    std::int64_t last = std::numeric_limits<std::int64_t>::max();
    std::int64_t count = 0; // rows in order from first
    std::optional<std::int64_t> changed;
    std::optional<std::int64_t> missing;
    std::optional<std::vector<std::uint8_t>> hashAtHead;
    std::vector<std::pair<std::string, std::string>> stampEvents;

    bool broken() const { return changed || missing; }

    // Hashes straight from the row's bytes as SQLite holds them, each row handed over as the
    // statement reaches it (rowid order, no sort), with no step or column read of its own; the
    // stored hash of the row before is the one value kept from row to row. The row before the first
    // is read for that hash alone. A problem ends the statement.
    void read(const SQLConnection& connection, std::optional<std::int64_t> headSequence) {
        std::vector<std::uint8_t> previous;
        previous.reserve(32);
        connection.visitRows(
            "SELECT 1 FROM custody_events WHERE sequence BETWEEN ?1 AND ?2 "
            "AND visit_row(?3, sequence, type, document_id, created_at, payload, hash) ORDER BY sequence LIMIT 1",
            // The log's first stretch reads from the lowest sequence stored: a row before event 1
            // is an event that doesn't belong, and event 1 is then missing from its place.
            {first == 1 ? SQLValue(std::numeric_limits<std::int64_t>::min()) : SQLValue(first - 1), last},
            [&](const SQLArguments& row) {
                const std::int64_t sequence = row.integer(0).value_or(0);
                const std::span<const std::uint8_t> stored = row.blob(5);
                if (first > 1 && sequence == first - 1) {
                    previous.assign(stored.begin(), stored.end());
                    return false;
                }
                if (sequence != first + count) {
                    missing = first + count;
                    return true;
                }
                const std::string_view type = row.text(1);
                const std::string_view payload = row.text(4);
                const auto hash = custodyRowHash(previous, sequence, type, row.integer(2), row.text(3), payload);
                if (!std::equal(hash.begin(), hash.end(), stored.begin(), stored.end())) {
                    changed = sequence;
                    return true;
                }
                previous.assign(stored.begin(), stored.end());
                ++count;
                if (sequence == headSequence) hashAtHead.emplace(stored.begin(), stored.end());
                if (type == "custody_anchored" || type == "custody_confirmed")
                    stampEvents.emplace_back(std::string(type), std::string(payload));
                return false;
            });
        // A stretch with an end must reach it: the rows missing from its end are missing events.
        if (!broken() && last != std::numeric_limits<std::int64_t>::max() && first + count <= last)
            missing = first + count;
    }
};

} // namespace

namespace {

constexpr std::int64_t stretchRows = 4096;
constexpr std::int64_t mostStretches = 64;

// The stretches of one check and the next one to take. A thread stops taking stretches past the
// first broken one found; every stretch before it is read to its end, so the first broken row of
// the log is found wherever the stretches divide it.
class CustodyStretches {
public:
    CustodyStretches(const std::vector<std::int64_t>& firsts, std::optional<std::int64_t> headSequence)
        : parts_(firsts.size()), headSequence_(headSequence) {
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            parts_[i].first = firsts[i];
            if (i + 1 < firsts.size()) parts_[i].last = firsts[i + 1] - 1;
        }
    }

    void work(const SQLConnection& connection) {
        for (std::size_t i = next_.fetch_add(1); i < parts_.size() && i <= firstBroken_.load();
             i = next_.fetch_add(1)) {
            parts_[i].read(connection, headSequence_);
            if (parts_[i].broken()) stopAfter(i);
        }
    }
    // Read no further stretches than this one.
    void stopAfter(std::size_t index) {
        std::size_t known = firstBroken_.load();
        while (index < known && !firstBroken_.compare_exchange_weak(known, index)) {}
    }

    std::vector<CustodyPart>& parts() { return parts_; }

private:
    std::vector<CustodyPart> parts_;
    std::optional<std::int64_t> headSequence_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> firstBroken_{std::numeric_limits<std::size_t>::max()};
};

} // namespace

std::vector<std::int64_t> custodyStretches(std::int64_t lastSequence) {
    if (lastSequence < custodySplitRows) return {1};
    // Counted from the last sequence, so a forged row far beyond the log makes longer stretches,
    // not more of them.
    const std::int64_t rows = std::max(stretchRows, lastSequence / mostStretches + 1);
    std::vector<std::int64_t> firsts;
    for (std::int64_t i = 0; i <= (lastSequence - 1) / rows; ++i) firsts.push_back(1 + i * rows);
    return firsts;
}

namespace {

// The cores this thread may run on but the one it is on, none when there is no other: for a
// thread that should work beside this one, not share its core. The scheduler places a new thread
// by how many threads each core runs, not by which: next to a program that keeps one of two cores
// busy it may put the second reader on this thread's core, where it stays for the whole check and
// the two read at one core's speed.
std::optional<cpu_set_t> coresBesideThisOne() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int here = sched_getcpu();
    if (here < 0 || sched_getaffinity(0, sizeof cores, &cores) != 0) return cores; // anywhere, as before
    CPU_CLR(here, &cores);
    if (CPU_COUNT(&cores) == 0) return std::nullopt;
    return cores;
}

} // namespace

std::optional<std::string> scanCustody(const SQLConnection& connection, std::optional<std::int64_t> headSequence,
                                       CustodyScan& scan, const CustodyReadBeside& beside) {
    const auto last = connection.query("SELECT max(sequence) FROM custody_events")[0][0].intValue();
    CustodyStretches stretches(custodyStretches(last.value_or(0)), headSequence);
    // The other connection takes stretches on another core while this one does; when that
    // connection is busy, or this process may run on one core only, this one reads them all.
    std::exception_ptr failure;
    std::thread other;
    const std::optional<cpu_set_t> otherCores =
        stretches.parts().size() > 1 && beside ? coresBesideThisOne() : std::nullopt;
    if (otherCores)
        other = std::thread([&, cores = *otherCores] {
            // Unplaced where the cores could not be read; a refusal leaves it where it is.
            if (CPU_COUNT(&cores) > 0) pthread_setaffinity_np(pthread_self(), sizeof cores, &cores);
            try {
                beside([&](const SQLConnection& c) { stretches.work(c); });
            } catch (...) {
                failure = std::current_exception();
                stretches.stopAfter(0);
            }
        });
    try {
        stretches.work(connection);
    } catch (...) {
        stretches.stopAfter(0);
        if (other.joinable()) other.join();
        throw;
    }
    if (other.joinable()) other.join();
    if (failure) std::rethrow_exception(failure);

    for (CustodyPart& part : stretches.parts()) {
        if (part.changed) return changedAt(*part.changed);
        if (part.missing) return missingEvent(*part.missing);
        scan.count += part.count;
        if (part.hashAtHead) scan.hashAtHead = std::move(part.hashAtHead);
        std::move(part.stampEvents.begin(), part.stampEvents.end(), std::back_inserter(scan.stampEvents));
    }
    return std::nullopt;
}

std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected,
                                            const std::vector<CustodyRow>& rows, bool requireHead) {
    std::optional<std::vector<std::uint8_t>> hashAtHead;
    if (expected && expected->sequence >= 1 && expected->sequence <= static_cast<std::int64_t>(rows.size()))
        hashAtHead = rows[static_cast<std::size_t>(expected->sequence - 1)].hash;
    return checkCustodyHead(expected, static_cast<std::int64_t>(rows.size()), hashAtHead, requireHead);
}

std::optional<std::string> checkCustodyHead(const std::optional<CustodyHead>& expected, std::int64_t count,
                                            const std::optional<std::vector<std::uint8_t>>& hashAtHead,
                                            bool requireHead) {
    if (!expected) {
        if (requireHead && count > 0)
            return "This computer has no record of the library's last change, so its history can't be checked.";
        return std::nullopt;
    }
    const std::int64_t sequence = expected->sequence;
    if (sequence > count)
        return "The library is older than its last recorded change (event " + std::to_string(sequence) +
               ", but the history ends at " + std::to_string(count) + "). It may have been " +
               "replaced with an earlier copy.";
    if (sequence >= 1 && hashAtHead == expected->hash) return std::nullopt;
    return "The library's history doesn't match its last recorded change.";
}

} // namespace qor
