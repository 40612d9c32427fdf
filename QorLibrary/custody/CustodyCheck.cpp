#include "custody/CustodyCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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

// Rows read from the log and waiting to be hashed: their fields copied one after another, each
// row's pieces found by where they start and how long they are.
struct RowBatch {
    struct Piece {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    struct Row {
        std::int64_t sequence = 0;
        std::optional<std::int64_t> document;
        Piece type, createdAt, payload, stored;
    };

    std::string bytes;
    std::vector<Row> rows;
    Piece first; // the stored hash of the row before the batch's first, empty for the log's first

    Piece put(std::string_view piece) {
        bytes.append(piece);
        return {bytes.size() - piece.size(), piece.size()};
    }
    Piece put(std::span<const std::uint8_t> piece) {
        return put(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
    }
    std::string_view text(Piece piece) const { return std::string_view(bytes).substr(piece.at, piece.size); }
    std::span<const std::uint8_t> data(Piece piece) const {
        return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + piece.at, piece.size);
    }
    void clear() {
        bytes.clear();
        rows.clear();
        first = {};
    }

    // The first row whose stored hash does not follow from its fields and the stored hash of the
    // row before it, which is the batch's previous row's but for its first.
    std::optional<std::int64_t> firstChanged() const {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& row = rows[k];
            const auto previous = data(k == 0 ? first : rows[k - 1].stored);
            const auto hash = custodyRowHash(previous, row.sequence, text(row.type), row.document, text(row.createdAt),
                                             text(row.payload));
            const auto stored = data(row.stored);
            if (!std::equal(hash.begin(), hash.end(), stored.begin(), stored.end())) return row.sequence;
        }
        return std::nullopt;
    }
};

// Hashes full batches on a thread of its own, in the order they came, while the log is read on:
// reading the rows takes about as long as hashing them. At most four batches are held, a few
// megabytes whatever the log's length; the reader waits for a free one.
class BatchHasher {
public:
    BatchHasher() = default;
    BatchHasher(const BatchHasher&) = delete;
    BatchHasher& operator=(const BatchHasher&) = delete;
    ~BatchHasher() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    // A batch to fill, recycled once hashed.
    std::unique_ptr<RowBatch> freeBatch() {
        std::unique_lock lock(mutex_);
        if (free_.empty() && made_ < batchesMost) {
            ++made_;
            auto batch = std::make_unique<RowBatch>();
            batch->rows.reserve(custodyHashBatch);
            return batch;
        }
        changed_.wait(lock, [&] { return !free_.empty(); });
        auto batch = std::move(free_.back());
        free_.pop_back();
        return batch;
    }

    void hash(std::unique_ptr<RowBatch> batch) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(batch));
        }
        changed_.notify_all();
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    }

    // Whether a batch handed over has a changed row, so that the rest of the log need not be hashed.
    bool found() const { return found_; }

    // The first changed row of every batch handed over, once they are all hashed; rethrows what
    // hashing threw.
    std::optional<std::int64_t> firstChanged() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.empty() && !busy_; });
        if (failure_) std::rethrow_exception(failure_);
        return firstChanged_;
    }

private:
    static constexpr int batchesMost = 4;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ended_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            auto batch = std::move(waiting_.front());
            waiting_.pop_front();
            busy_ = true;
            const bool skip = firstChanged_ || failure_;
            lock.unlock();
            std::optional<std::int64_t> changed;
            std::exception_ptr failure;
            try {
                if (!skip) changed = batch->firstChanged();
            } catch (...) {
                failure = std::current_exception();
            }
            batch->clear();
            lock.lock();
            if (changed) {
                firstChanged_ = changed;
                found_ = true;
            }
            if (failure) failure_ = failure;
            free_.push_back(std::move(batch));
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RowBatch>> waiting_;
    std::vector<std::unique_ptr<RowBatch>> free_;
    int made_ = 0;
    bool busy_ = false;
    bool ended_ = false;
    std::optional<std::int64_t> firstChanged_;
    std::exception_ptr failure_;
    std::atomic<bool> found_{false};
    std::thread worker_;
};

} // namespace

// Each row is held against the stored hash of the row before it rather than the one computed for
// it, so rows hash independently of each other; the first row that fails is the same as in a walk
// along the computed chain, since up to it every computed hash equals the stored one.
std::optional<std::string> scanCustody(const SQLConnection& connection, std::optional<std::int64_t> headSequence,
                                       CustodyScan& scan) {
    BatchHasher hasher;
    std::unique_ptr<RowBatch> batch = hasher.freeBatch();
    std::optional<std::string> missing;
    // A problem ends the reading; the rest of the rows are stepped over unread.
    connection.each("SELECT sequence, type, document_id, created_at, payload, hash FROM custody_events "
                    "ORDER BY sequence",
                    {}, [&](const SQLStep& row) {
                        if (missing || hasher.found()) return;
                        const std::int64_t sequence = row.integer(0).value_or(0);
                        if (sequence != scan.count + 1) {
                            missing = missingEvent(scan.count + 1);
                            return;
                        }
                        const std::string_view type = row.text(1);
                        const std::span<const std::uint8_t> hash = row.blob(5);
                        RowBatch::Row& read = batch->rows.emplace_back();
                        read.sequence = sequence;
                        read.document = row.integer(2);
                        read.type = batch->put(type);
                        read.createdAt = batch->put(row.text(3));
                        read.payload = batch->put(row.text(4));
                        read.stored = batch->put(hash);
                        ++scan.count;
                        if (sequence == headSequence) scan.hashAtHead.emplace(hash.begin(), hash.end());
                        if (type == "custody_anchored" || type == "custody_confirmed")
                            scan.stampEvents.emplace_back(std::string(type), std::string(row.text(4)));
                        if (batch->rows.size() < custodyHashBatch) return;
                        const std::string last(batch->text(read.stored));
                        hasher.hash(std::move(batch));
                        batch = hasher.freeBatch();
                        batch->first = batch->put(last);
                    });
    // The last rows are hashed here while the hasher finishes; its rows come first.
    const auto lastChanged = hasher.found() ? std::nullopt : batch->firstChanged();
    if (const auto changed = hasher.firstChanged()) return changedAt(*changed);
    if (lastChanged) return changedAt(*lastChanged);
    return missing;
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
