#pragma once

// A library with the document store's hooks, and short ways to put documents, pages and cards in it.

#include "documents/DocumentStoreHooks.h"
#include "base/HomeCurrency.h"
#include "testing/StorageTestSupport.h"

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace qor {
// Readable values in failure messages.
void PrintTo(const SQLValue& value, std::ostream* out);
} // namespace qor

namespace qor::test {

class DocumentStoreTest : public LibraryFolder {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // A queued document with these page texts.
    std::int64_t addDocument(const std::string& name, const std::vector<std::string>& pages = {"page one"});
    // A document read to the end: its pages, its card and chunks written by the index write, and saved.
    std::int64_t addSaved(const std::string& name, const DocumentCard& card,
                          const std::vector<std::string>& pages = {"page one"}, const std::string& markdown = "");
    // Reads the document again and saves it with this card and these chunks.
    void index(std::int64_t documentID, const DocumentCard& card, const std::string& markdown = "");
    void finish(std::int64_t documentID);

    void execute(const std::string& sql, const std::vector<SQLValue>& arguments = {});
    SQLRows rows(const std::string& sql, const std::vector<SQLValue>& arguments = {});
    std::int64_t value(const std::string& sql, const std::vector<SQLValue>& arguments = {});
    std::string text(const std::string& sql, const std::vector<SQLValue>& arguments = {});
    std::vector<std::string> custodyTypes(std::int64_t documentID);
    // FTS5's own check of the full-text table against the chunks it indexes.
    void expectIndexInStep();

    std::unique_ptr<ImportStore> store;
};

// A child process running body, which reports its progress by writing eight bytes at a time on pipe.
struct Child {
    pid_t pid = 0;
    int pipe = -1;
};
Child forkReporting(const std::function<void(int pipe)>& body);
// Waits for that many reports, waits a moment more, then kills the child and reaps it.
void killAfter(const Child& child, int reports, useconds_t delay);

DocumentCard cardOf(const std::string& type, std::optional<Cents> total = std::nullopt,
                    std::optional<std::string> date = std::nullopt, const std::string& issuer = "");
CardTransaction line(const std::string& merchant, Cents cents, CardTransaction::Kind kind,
                     std::optional<std::string> date = std::nullopt);

} // namespace qor::test
