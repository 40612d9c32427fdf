#pragma once

// A studio table written by the model from a notebook's sources: a plan of rows and columns, then
// the rows of every piece of every source, at most four requests at a time, with the names as the
// library resolves them. Calls block the calling thread; a requested stop ends the job with
// ModelCancelled.

#include "records/Notebook.h"
#include "studio/NotebookStudio.h"
#include "studio/StudioTable.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qor {

class StudioTableWriter {
public:
    using Rows = std::vector<std::vector<std::string>>;

    // The studio's sources material and its asker; the studio outlives the writer.
    explicit StudioTableWriter(const NotebookStudio& studio) : studio_(studio) {}

    // The title and the table; onProgress gets the sources finished and the number of sources.
    std::pair<std::string, TableData> table(const std::string& request, const std::vector<NotebookSource>& sources,
                                            const std::function<void(std::size_t, std::size_t)>& onProgress,
                                            std::stop_token stop = {}) const;
    TableSchema tableSchema(const std::string& request, const std::vector<NotebookSource>& sources,
                            std::stop_token stop) const;
    // The rows of every piece, by source and piece, at most four requests at a time.
    std::vector<std::vector<Rows>> pieceRows(const std::vector<std::vector<std::string>>& pieces,
                                             const std::vector<NotebookSource>& sources, const TableSchema& schema,
                                             const std::function<void(std::size_t, std::size_t)>& onProgress,
                                             std::stop_token stop) const;
    // One request for one piece: its rows and whether the reply stopped at its token limit.
    std::pair<Rows, bool> rows(const std::string& title, const std::string& piece, const TableSchema& schema,
                               std::stop_token stop) const;

private:
    Rows pieceTask(const std::string& title, const std::string& piece, const std::optional<std::string>& header,
                   const TableSchema& schema, std::stop_token stop) const;

    const NotebookStudio& studio_;
};

} // namespace qor
