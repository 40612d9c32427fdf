#include "testing/DocumentStoreTestSupport.h"
#include "store/documents/DocumentStore.h"
#include "store/chunks/ChunkStore.h"

#include <csignal>
#include <sys/wait.h>

namespace qor {

void PrintTo(const SQLValue& value, std::ostream* out) {
    if (value.isNull()) *out << "NULL";
    if (auto i = value.intValue()) *out << *i;
    if (auto d = value.doubleValue()) *out << *d;
    if (auto t = value.textValue()) *out << '"' << *t << '"';
    if (auto b = value.blobValue()) *out << "blob of " << b->size();
}

} // namespace qor

namespace qor::test {

void DocumentStoreTest::SetUp() {
    LibraryFolder::SetUp();
    HomeCurrency::setCachedCode(std::string("USD"));
    store = openStore({}, std::nullopt, documentStoreHooks());
}

void DocumentStoreTest::TearDown() {
    store.reset();
    LibraryFolder::TearDown();
}

std::int64_t DocumentStoreTest::addDocument(const std::string& name, const std::vector<std::string>& pages) {
    EXPECT_TRUE(store->documents().addDocument(sha256Hex(name), name, 1000, "queued", "test", {}));
    const std::int64_t id = value("SELECT id FROM documents WHERE name = ?1", {name});
    for (std::size_t p = 0; p < pages.size(); ++p)
        store->documents().savePage(id, static_cast<std::int64_t>(p), pages[p], std::nullopt, std::nullopt, "vision",
                                    std::nullopt, 0, std::nullopt);
    store->documents().setPageCount(static_cast<std::int64_t>(pages.size()), id);
    return id;
}

std::int64_t DocumentStoreTest::addSaved(const std::string& name, const DocumentCard& card,
                                         const std::vector<std::string>& pages, const std::string& markdown) {
    const std::int64_t id = addDocument(name, pages);
    index(id, card, markdown);
    finish(id);
    return id;
}

void DocumentStoreTest::index(std::int64_t documentID, const DocumentCard& card, const std::string& markdown) {
    const std::vector<Chunk> chunks = Chunker::chunks(markdown, card.title);
    store->chunks().saveIndex(card, chunks, std::vector<std::vector<float>>(chunks.size()), std::nullopt, documentID,
                              1.5);
}

void DocumentStoreTest::finish(std::int64_t documentID) {
    execute("UPDATE documents SET status = 'reading' WHERE id = ?1", {documentID});
    store->documents().finishDocument(documentID);
}

void DocumentStoreTest::execute(const std::string& sql, const std::vector<SQLValue>& arguments) {
    store->database().withConnection([&](const SQLConnection& c) { c.execute(sql, arguments); });
}

SQLRows DocumentStoreTest::rows(const std::string& sql, const std::vector<SQLValue>& arguments) {
    return store->database().withConnection([&](const SQLConnection& c) { return c.query(sql, arguments); });
}

std::int64_t DocumentStoreTest::value(const std::string& sql, const std::vector<SQLValue>& arguments) {
    return scalar(store->database(), sql, arguments);
}

std::string DocumentStoreTest::text(const std::string& sql, const std::vector<SQLValue>& arguments) {
    const SQLRows found = rows(sql, arguments);
    return found.empty() ? "(no row)" : found[0][0].textValue().value_or("(not text)");
}

std::vector<std::string> DocumentStoreTest::custodyTypes(std::int64_t documentID) {
    std::vector<std::string> types;
    for (const SQLRow& row :
         rows("SELECT type FROM custody_events WHERE document_id = ?1 ORDER BY sequence", {documentID}))
        types.push_back(row[0].textValue().value_or(""));
    return types;
}

void DocumentStoreTest::expectIndexInStep() {
    EXPECT_NO_THROW(execute("INSERT INTO chunks_fts (chunks_fts, rank) VALUES ('integrity-check', 1)"));
}

Child forkReporting(const std::function<void(int pipe)>& body) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

void killAfter(const Child& child, int reports, useconds_t delay) {
    std::int64_t report = 0;
    for (int i = 0; i < reports; ++i)
        EXPECT_EQ(::read(child.pipe, &report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::usleep(delay);
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    ::close(child.pipe);
}

DocumentCard cardOf(const std::string& type, std::optional<Cents> total, std::optional<std::string> date,
                    const std::string& issuer) {
    DocumentCard card;
    card.type = DocumentKind::namedOrOther(type);
    card.totalCents = total;
    card.date = CardDay::fromText(std::move(date));
    card.issuer = issuer;
    return card;
}

CardTransaction line(const std::string& merchant, Cents cents, CardTransaction::Kind kind,
                     std::optional<std::string> date) {
    CardTransaction t;
    t.merchant = merchant;
    t.cents = cents;
    t.kind = kind;
    t.date = CardDay::fromText(std::move(date));
    return t;
}

} // namespace qor::test
