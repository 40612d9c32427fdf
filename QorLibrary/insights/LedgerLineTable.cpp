/*
 * Sorts the rows of the books into profit and loss lines one time, then answers for some of those
 * rows by position alone. The constructor has the report do the sorting and notes for each row its
 * section, its line and whether it lowers that line. Both queries pass their pointers through the
 * same walk, which turns a pointer into a position by its distance from the start of rows. So the
 * pointers must point into the vector given with them, and that vector must hold the constructor's
 * rows in the same order.
 */
#include "insights/LedgerLineTable.h"

#include "base/Money.h"

#include <algorithm>
#include <unordered_map>

namespace qor {

LedgerLineTable::LedgerLineTable(const std::vector<LedgerTransaction>& rows,
                                 const LedgerProfitLoss::PairedPayments& paired)
    : entries(rows.size()) {
    // Every row whatever its day: the widest span there is, so that only the sorting into lines
    // applies. A row without a day is in no period's rows.
    const std::string last(16, '\xff');
    const LedgerProfitLoss::LineRows lines = LedgerProfitLoss::rowsOfLines(rows, "", last, paired);
    // The index into this array is the section kept in an Entry and the index into names: 0
    // revenue, 1 expenses.
    const std::unordered_map<std::string, std::vector<const LedgerTransaction*>>* sections[2] = {&lines.revenue,
                                                                                                 &lines.expenses};
    // An unordered_map has no fixed order, so line numbers may differ between two tables of the
    // same rows. They serve just as indexes into names, and no result shows them.
    for (std::int8_t section = 0; section < 2; ++section)
        for (const auto& [name, members] : *sections[section]) {
            const auto line = static_cast<std::uint32_t>(names[section].size());
            names[section].push_back(name);
            // A row the report puts in no line keeps the default entry, whose section is -1.
            for (const LedgerTransaction* row : members)
                entries[static_cast<std::size_t>(row - rows.data())] = {section, line, section == 1 && row->isCredit()};
        }
}

template <class Each>
void LedgerLineTable::each(const std::vector<LedgerTransaction>& rows, const Rows& some, Each each) const {
    for (const LedgerTransaction* row : some) {
        const Entry& entry = entries[static_cast<std::size_t>(row - rows.data())];
        // Skips the rows that count in no line, so callers may index names with the entry's
        // section and line.
        if (entry.section >= 0) each(entry, *row);
    }
}

LedgerProfitLoss LedgerLineTable::sums(const std::vector<LedgerTransaction>& rows, const Rows& some) const {
    // Lines in the order their first row comes, summed in row order, then sorted as the report sorts them.
    std::vector<std::int32_t> at[2] = {std::vector<std::int32_t>(names[0].size(), -1),
                                       std::vector<std::int32_t>(names[1].size(), -1)};
    LedgerProfitLoss report;
    std::vector<LedgerProfitLoss::Line>* lines[2] = {&report.revenue, &report.expenses};
    each(rows, some, [&](const Entry& entry, const LedgerTransaction& row) {
        std::int32_t& slot = at[entry.section][entry.line];
        std::vector<LedgerProfitLoss::Line>& section = *lines[entry.section];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(section.size());
            section.push_back({names[entry.section][entry.line], 0, {}});
        }
        // Taken after the push_back, which may move the section's elements; for the same reason
        // the slot keeps an index and not a pointer.
        LedgerProfitLoss::Line& line = section[static_cast<std::size_t>(slot)];
        line.cents = Money::add(line.cents, entry.lowers ? Money::subtract(0, row.cents) : row.cents);
    });
    for (std::vector<LedgerProfitLoss::Line>* section : lines)
        std::sort(section->begin(), section->end(),
                  [](const LedgerProfitLoss::Line& a, const LedgerProfitLoss::Line& b) {
                      // Names differ within a section, so amount and then name leave no ties and
                      // the order does not depend on the sort.
                      if (a.cents != b.cents) return a.cents > b.cents;
                      return a.name < b.name;
                  });
    return report;
}

LedgerProfitLoss::LineRows LedgerLineTable::lineRows(const std::vector<LedgerTransaction>& rows,
                                                     const Rows& some) const {
    // Gathered by line first, so that each name is looked up once rather than once a row.
    std::vector<Rows> gathered[2] = {std::vector<Rows>(names[0].size()), std::vector<Rows>(names[1].size())};
    each(rows, some, [&](const Entry& entry, const LedgerTransaction& row) {
        gathered[entry.section][entry.line].push_back(&row);
    });
    LedgerProfitLoss::LineRows lines;
    // A line without a row among those given gets no entry, not an empty one.
    for (int section = 0; section < 2; ++section)
        for (std::size_t line = 0; line < gathered[section].size(); ++line)
            if (!gathered[section][line].empty())
                (section == 0 ? lines.revenue : lines.expenses)
                    .emplace(names[section][line], std::move(gathered[section][line]));
    return lines;
}

} // namespace qor
