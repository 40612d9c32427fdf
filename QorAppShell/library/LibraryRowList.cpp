#include "library/LibraryRowList.h"

namespace qor {

LibraryRowList::LibraryRowList(std::vector<LibraryRow> rows) {
    rows_.reserve(rows.size());
    for (LibraryRow& row : rows) rows_.push_back(std::make_shared<const LibraryRow>(std::move(row)));
}

} // namespace qor
