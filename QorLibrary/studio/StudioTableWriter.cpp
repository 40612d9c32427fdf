/*
 * Fills a table by planning its columns and then reading rows from the pieces of the sources.
 * table calls tableSchema first, since the cleaned column names shape the later requests, cuts the
 * sources into pieces and hands them to pieceRows. That runs pieceTask on worker threads, which
 * asks through rows and asks again in halves when a reply was cut off. The workers share a task
 * counter, a list of finished tasks and the first failure, but each result has a fixed place in
 * the grid, so row order does not depend on which request ends first.
 */
#include "studio/StudioTableWriter.h"

#include "answers/AnswerText.h"
#include "reading/StatementPrompt.h"
#include "store/chunks/ChunkStore.h"
#include "store/ImportStore.h"
#include "store/cards/EntityNameStore.h"
#include "base/PlainError.h"
#include "base/Regex.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace qor {

namespace {

// A piece shorter than this is not halved again, which ends the recursion in pieceTask.
constexpr std::size_t halvingCharacters = 1000;
constexpr std::size_t requestCharacters = 5000;
constexpr std::size_t titleCharacters = 80;
constexpr std::size_t piecesAtOnce = 4;

std::string firstCharacters(const std::string& text, std::size_t count) {
    const UText16 t = u16(text);
    if (static_cast<std::size_t>(t.countChar32()) <= count) return text;
    return utf8(slice(t, 0, t.moveIndex32(0, static_cast<int32_t>(count))));
}

std::size_t characters(const std::string& text) { return static_cast<std::size_t>(u16(text).countChar32()); }

} // namespace

TableSchema StudioTableWriter::tableSchema(const std::string& request, const std::vector<NotebookSource>& sources,
                                           std::stop_token stop) const {
    const std::string marker = Studio::sourceMarker();
    // Trimming comes first so that a request of blanks counts as none, which picks the automatic
    // prompt below and leaves schema.request unset.
    const std::string wish = firstCharacters(utf8(trimmed(u16(request))), requestCharacters);
    const NotebookStudio::Material made = studio_.material(sources, marker, wish, stop);
    const std::string system =
        std::string("You are a data analyst. ") +
        (wish.empty() ? "Identify the most natural table structure for comparing data across the sources: scan ALL "
                        "sources for repeating entities (invoices, receipts, companies, transactions) and the "
                        "attributes they consistently share. Only include columns where data exists in at least 2 "
                        "sources. Include 4 to 8 columns, most important first."
                      : "Create a table structure that follows the user's request below: decide what each row is and "
                        "which columns it needs, in the order the request implies, and check that the data exists in "
                        "the sources.") +
        " Name columns in plain words under 30 characters (\"Due Date\", not \"due_date\"). Give row_entity as what "
        "each row represents (e.g. Invoice, Receipt, Company). " +
        Studio::instructionGuard(marker);
    const std::string user = made.text + (wish.empty() ? "" : "\n\nUser request: " + wish);
    GenerateRequest planRequest = Studio::request({{"system", system}, {"user", user}}, 1024, 0.0f);
    planRequest.jsonSchema = StudioTable::planSchema;
    TableSchema schema = tableSchemaFromJson(Studio::replyText(studio_.asker().generate(planRequest, stop), "table"));
    // Has to run before the empty check: the plan schema demands at least one column, but a blank
    // name is dropped here.
    schema.columns = StudioTable::cleanedColumns(schema.columns);
    if (schema.columns.empty()) throw PlainError("The sources have nothing to put in a table.");
    schema.request = wish.empty() ? std::nullopt : std::optional<std::string>(wish);
    return schema;
}

std::pair<StudioTableWriter::Rows, bool> StudioTableWriter::rows(const std::string& title, const std::string& piece,
                                                                 const TableSchema& schema,
                                                                 std::stop_token stop) const {
    // The same value goes to the instruction guard and into the tags around the document, so one
    // call must serve both.
    const std::string marker = Studio::sourceMarker();
    std::string columnLines;
    std::vector<std::string> names;
    for (const TableSchema::Column& column : schema.columns) {
        columnLines += (columnLines.empty() ? "- " : "\n- ") + column.name + ": " + column.description;
        names.push_back(column.name);
    }
    const std::string asked =
        schema.request ? "The user asked for: " + *schema.request + "\nGive only rows that fit it.\n\n" : "";
    const std::string system =
        "You are a precise data extractor filling a table from one document. Each row is one " + schema.rowEntity +
        ". A document that is itself a " + schema.rowEntity +
        " (a bill, receipt, invoice or letter) is one row; a document that lists several (a statement, a schedule) "
        "has one row per entry. The columns:\n" +
        columnLines + "\n\n" + asked +
        "Give every column a value, \"\" when the document doesn't state it. Write dates as YYYY-MM-DD and amounts "
        "with a $ prefix. Use only what the document states; do not guess. Return no rows only if nothing in the "
        "document fits. " +
        Studio::instructionGuard(marker);
    const std::string user = "<" + marker + ">\n" + title + "\n" + piece + "\n</" + marker + ">";
    GenerateRequest request = Studio::request({{"system", system}, {"user", user}}, 8192, 0.0f);
    request.jsonSchema = StudioTable::rowsSchema(names);
    const GenerateReply reply = studio_.asker().generate(request, stop);
    const bool truncated = reply.stop == StopReason::maxTokens;
    const std::string text = AnswerText::withoutPromptTags(Studio::replyText(reply, "table"));
    // The flag is returned even when rows were read, because a reply closed after its last whole
    // row can lack later ones.
    return {StudioTable::parseRows(text, names, truncated), truncated};
}

StudioTableWriter::Rows StudioTableWriter::pieceTask(const std::string& title, const std::string& piece,
                                                     const std::optional<std::string>& header,
                                                     const TableSchema& schema, std::stop_token stop) const {
    // The header lets a half from the middle of a long table still show its column names. It is
    // kept apart from piece, so it neither counts towards the length below nor gets halved.
    const std::string sent = header ? *header + "\n" + piece : piece;
    auto [found, truncated] = rows(title, sent, schema, stop);
    // Rows of a cut reply are kept only for a short piece; otherwise they are dropped and the
    // halves read afresh, so no row is added twice. If each reply is cut off, 8000 characters
    // without line breaks go down through 4000, 2000 and 1000 to 500, where the rows found are
    // accepted.
    if (!truncated || characters(piece) < halvingCharacters) return found;
    const std::vector<std::string> halves = StudioTable::halveAtLineBreak(piece);
    Rows all;
    std::optional<std::string> carried = header;
    for (std::size_t i = 0; i < halves.size(); ++i) {
        for (auto& row : pieceTask(title, halves[i], carried, schema, stop)) all.push_back(std::move(row));
        // The second half continues under the last table header seen in the first; without one
        // there, the header passed in still applies.
        if (auto next = StatementPrompt::lastTableHeader(halves[i])) carried = next;
    }
    return all;
}

std::vector<std::vector<StudioTableWriter::Rows>>
StudioTableWriter::pieceRows(const std::vector<std::vector<std::string>>& pieces,
                             const std::vector<NotebookSource>& sources, const TableSchema& schema,
                             const std::function<void(std::size_t, std::size_t)>& onProgress,
                             std::stop_token stop) const {
    // One entry per piece, as source and piece index: sources with 2, 0 and 1 pieces give (0,0),
    // (0,1) and (2,0).
    std::vector<std::pair<std::size_t, std::size_t>> tasks;
    // Takes its full size before any worker starts, so each task writes its own slot without the
    // lock and nothing is reallocated meanwhile.
    std::vector<std::vector<Rows>> grid(pieces.size());
    std::vector<std::size_t> open(pieces.size());
    for (std::size_t s = 0; s < pieces.size(); ++s) {
        grid[s].resize(pieces[s].size());
        open[s] = pieces[s].size();
        for (std::size_t p = 0; p < pieces[s].size(); ++p) tasks.emplace_back(s, p);
    }
    std::mutex lock;
    std::condition_variable finished;
    std::vector<std::size_t> done; // task indices, in the order they finish
    std::exception_ptr failure;
    std::atomic<std::size_t> next{0};
    // A separate source lets one failed task stop its fellows without touching the caller's token.
    std::stop_source group;
    std::stop_callback passOn(stop, [&group] { group.request_stop(); });
    auto work = [&] {
        for (std::size_t t = next++; t < tasks.size() && !group.stop_requested(); t = next++) {
            const auto [s, p] = tasks[t];
            try {
                grid[s][p] = pieceTask(sources[s].title, pieces[s][p], std::nullopt, schema, group.get_token());
            } catch (...) {
                std::lock_guard hold(lock);
                // Only the first failure is kept, so errors from requests that the group stop then
                // ends do not replace the cause.
                if (!failure) failure = std::current_exception();
                group.request_stop();
            }
            std::lock_guard hold(lock);
            done.push_back(t);
            finished.notify_one();
        }
    };
    // Declared after all that the workers use, so if onProgress throws, they are joined before the
    // lock, the list and the grid are destroyed.
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < std::min(piecesAtOnce, tasks.size()); ++i) workers.emplace_back(work);
    std::size_t finishedSources = 0, collected = 0;
    while (collected < tasks.size()) {
        std::unique_lock hold(lock);
        finished.wait(hold, [&] { return collected < done.size() || failure; });
        if (failure) break;
        const std::size_t s = tasks[done[collected++]].first;
        // onProgress runs on the calling thread without the lock, so a slow callback does not hold
        // up workers that report a finished task.
        hold.unlock();
        if (--open[s] == 0 && onProgress) onProgress(++finishedSources, sources.size());
    }
    // Destroying the threads joins them, after which failure can be read without the lock.
    workers.clear();
    if (failure) std::rethrow_exception(failure);
    // A source without pieces has no task to count down, so it is reported here. With three
    // sources, one of them empty, the calls are (1, 3), (2, 3) and then (3, 3).
    for (std::size_t s = 0; s < pieces.size(); ++s)
        if (pieces[s].empty() && onProgress) onProgress(++finishedSources, sources.size());
    return grid;
}

std::pair<std::string, TableData>
StudioTableWriter::table(const std::string& request, const std::vector<NotebookSource>& sources,
                         const std::function<void(std::size_t, std::size_t)>& onProgress, std::stop_token stop) const {
    const TableSchema schema = tableSchema(request, sources, stop);
    std::vector<std::vector<std::string>> pieces;
    for (const NotebookSource& source : sources)
        pieces.push_back(
            StudioTable::splitIntoPieces(chunkTexts(studio_.asker().store->chunks().documentChunks(source.id)),
                                         studio_.asker().budget.characters(StudioTable::pieceCharacters)));
    const auto grid = pieceRows(pieces, sources, schema, onProgress, stop);
    const EntityResolver resolver = studio_.asker().store->entityNames().entityResolver();
    TableData table;
    for (const TableSchema::Column& column : schema.columns) table.columns.push_back(column.name);
    // Comes last to match the source title added to the end of each row; cleanedColumns keeps the
    // model from using the same name.
    table.columns.push_back("Source");
    for (std::size_t s = 0; s < sources.size(); ++s)
        for (const Rows& pieceRows : grid[s])
            for (const auto& row : pieceRows) {
                std::vector<std::string> cells;
                for (const std::string& cell : row) cells.push_back(resolver.nameFor(cell));
                cells.push_back(sources[s].title);
                table.rows.push_back(std::move(cells));
            }
    std::string title = firstCharacters(utf8(trimmed(u16(request))), titleCharacters);
    // Without a request the title comes from the plan, for example "Invoice Table" when each row
    // is an Invoice.
    if (title.empty()) title = schema.rowEntity + " Table";
    return {title, table};
}

} // namespace qor
