#pragma once

// The notebooks family of the store: notebooks, their sources (at most Notebook::maxSources) and the
// items made with them.

#include "records/Notebook.h"
#include "records/ReadingReceipt.h"
#include "database/SQLConnection.h"
#include "store/core/StoreCore.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qor {

class NotebookStore {
public:
    explicit NotebookStore(StoreCore& core);
    NotebookStore(const NotebookStore&) = delete;
    NotebookStore& operator=(const NotebookStore&) = delete;

    std::vector<Notebook> notebooks();
    std::int64_t createNotebook(const std::string& name);
    void renameNotebook(std::int64_t notebookID, const std::string& name);
    void deleteNotebook(std::int64_t notebookID);
    void touchNotebook(std::int64_t notebookID);
    std::vector<NotebookSource> notebookSources(std::int64_t notebookID);
    // The number of documents left out for lack of room.
    std::int64_t addNotebookSources(const std::vector<std::int64_t>& documentIDs, std::int64_t notebookID);
    void setNotebookSource(std::int64_t documentID, bool enabled, std::int64_t notebookID);
    void removeNotebookSource(std::int64_t documentID, std::int64_t notebookID);
    // The notebooks that hold every one of the documents.
    std::set<std::int64_t> notebooksHolding(const std::set<std::int64_t>& documentIDs);
    std::vector<NotebookItem> notebookItems(std::int64_t notebookID);
    std::int64_t addNotebookItem(NotebookItem::Kind kind, const std::string& title, const std::string& content,
                                 const std::vector<SourceRead>& reading, std::int64_t notebookID);
    void renameNotebookItem(std::int64_t itemID, const std::string& title);
    void deleteNotebookItem(std::int64_t itemID);
    std::map<std::int64_t, std::string> cardSummaries(const std::set<std::int64_t>& documentIDs);
    // SHA-256 of the notebook's sources and their documents' change times, as hexadecimal.
    static std::string sourcesFingerprint(const SQLConnection& connection, std::int64_t notebookID);

private:
    StoreCore& core_;
};

} // namespace qor
