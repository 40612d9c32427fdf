#include "bank/BankCSVStatus.h"

#include <limits>
#include <unordered_map>

namespace qor::BankCSV {

namespace {

// The unused existing lines of each key, first to last: the first by key and each one's next of
// the same key. A queue of its own for every key made a hundred thousand blocks for an account's
// lines, most of one line, and the index outgrew the caches faster than the lines grew.
struct Positions {
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::string, std::size_t> first;
    std::vector<std::size_t> next;
};

std::string lineKey(const BankLine& line, std::int64_t cents) {
    return line.date + "|" + std::to_string(cents) + "|" + line.description;
}

// Takes the first unused existing line with the key; true when there was one.
bool take(Positions& positions, const std::string& key, std::vector<bool>& used) {
    auto found = positions.first.find(key);
    if (found == positions.first.end() || found->second == Positions::none) return false;
    used[found->second] = true;
    found->second = positions.next[found->second];
    return true;
}

Positions index(const std::vector<BankLine>& existing) {
    Positions positions;
    positions.first.reserve(existing.size());
    positions.next.assign(existing.size(), Positions::none);
    // From the last line back, so that each key's first is its earliest line.
    for (std::size_t e = existing.size(); e-- > 0;) {
        auto [at, added] = positions.first.try_emplace(lineKey(existing[e], existing[e].cents), e);
        if (!added) {
            positions.next[e] = at->second;
            at->second = e;
        }
    }
    return positions;
}

std::optional<std::pair<std::int64_t, std::int64_t>> span(const std::vector<const BankLine*>& lines) {
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    for (const BankLine* line : lines) {
        const auto day = dayNumber(line->date);
        if (!day) continue;
        range = range ? std::pair{std::min(range->first, *day), std::max(range->second, *day)} : std::pair{*day, *day};
    }
    return range;
}

bool within(const std::string& date, const std::pair<std::int64_t, std::int64_t>& range) {
    const auto day = dayNumber(date);
    return day && *day >= range.first && *day <= range.second;
}

void nearPass(const std::vector<BankLine>& file, const std::vector<BankLine>& existing, const std::vector<bool>& used,
              std::vector<Status>& statuses) {
    std::vector<const BankLine*> fileLines;
    for (const BankLine& line : file) fileLines.push_back(&line);
    const auto fileSpan = span(fileLines);
    if (!fileSpan) return;
    std::vector<const BankLine*> sharing;
    for (const BankLine& line : existing)
        if (within(line.date, *fileSpan)) sharing.push_back(&line);
    const auto shared = span(sharing);
    if (!shared) return;
    std::vector<BankLine> leftovers;
    for (std::size_t e = 0; e < existing.size(); ++e)
        if (!used[e]) leftovers.push_back({existing[e].date, "", existing[e].cents, std::nullopt});
    std::vector<std::size_t> inside, outside;
    std::vector<BankLine> insideLines, outsideLines;
    for (std::size_t f = 0; f < file.size(); ++f) {
        if (statuses[f] != Status::new_) continue;
        const bool in = within(file[f].date, *shared);
        (in ? inside : outside).push_back(f);
        (in ? insideLines : outsideLines).push_back(file[f]);
    }
    const auto insidePairs = matchBankLines(insideLines, leftovers, nearMatchDays);
    std::vector<bool> pairedLeftover(leftovers.size(), false);
    for (const auto& [i, e] : insidePairs) {
        pairedLeftover[e] = true;
        statuses[inside[i]] = Status::duplicate;
    }
    std::vector<BankLine> unpaired;
    for (std::size_t e = 0; e < leftovers.size(); ++e)
        if (!pairedLeftover[e] && within(leftovers[e].date, *shared)) unpaired.push_back(leftovers[e]);
    for (const auto& [e, o] : matchBankLines(unpaired, outsideLines, nearMatchDays))
        statuses[outside[o]] = Status::duplicate;
}

} // namespace

std::vector<Status> statuses(const std::vector<BankLine>& file, const std::vector<BankLine>& existing,
                             bool nearMatches) {
    std::vector<Status> result(file.size(), Status::new_);
    std::vector<bool> used(existing.size(), false);
    // The exact pass leaves each key the lines it did not take, in their order: the flipped pass
    // looks in the same index.
    Positions positions = index(existing);
    for (std::size_t f = 0; f < file.size(); ++f)
        if (take(positions, lineKey(file[f], file[f].cents), used)) result[f] = Status::duplicate;
    for (std::size_t f = 0; f < file.size(); ++f) {
        // A negated minimum would overflow; no line can hold its opposite.
        if (result[f] != Status::new_ || file[f].cents == INT64_MIN) continue;
        if (take(positions, lineKey(file[f], -file[f].cents), used)) result[f] = Status::flipped;
    }
    if (nearMatches) nearPass(file, existing, used, result);
    return result;
}

} // namespace qor::BankCSV
