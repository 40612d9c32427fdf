/*
 * Exercises mail rules, mailboxes and the link between mail attachments and documents, mostly
 * through the store's own methods. Raw SQL is used where a test needs a row of a kind or type
 * those methods would not write, so that the reading side is checked for tolerance. The rule tests
 * compare ids, patterns and order in one list. The later tests delete documents or close the store
 * to show which answers depend on the library's contents and which are given without a query.
 */
#include "testing/DocumentStoreTestSupport.h"
#include "store/records/MailStore.h"
#include "store/documents/DocumentStore.h"
#include "store/documents/CopyStore.h"
#include "store/documents/DuplicateStore.h"

namespace qor::test {
namespace {

using Kind = MailRule::Kind;
using Action = MailRule::Action;

class MailStoreTest : public DocumentStoreTest {
protected:
    // Joins id and pattern in the order the store lists the rules, so one comparison covers order,
    // ids and contents together.
    std::vector<std::string> patterns() {
        std::vector<std::string> list;
        for (const MailRule& rule : store->mail().mailRules())
            list.push_back(std::to_string(rule.id) + "=" + rule.pattern);
        return list;
    }
};

TEST_F(MailStoreTest, MovingARuleMovesContentsAndKeepsIds) {
    store->mail().addMailRule(Kind::sender, "A", Action::accept);
    store->mail().addMailRule(Kind::domain, "B", Action::reject);
    store->mail().addMailRule(Kind::subject, "C", Action::accept);
    // Rule B is switched off before the move so the test can see that the flag travels with the
    // contents: it must turn up under id 1 afterwards.
    store->mail().setMailRuleEnabled(2, false);
    // Positions count from 0. Taking A from 0 to 2 turns A, B, C into B, C, A, while the ids stay
    // 1, 2, 3 down the list.
    store->mail().moveMailRule(0, 2);
    EXPECT_EQ(patterns(), (std::vector<std::string>{"1=B", "2=C", "3=A"}));
    EXPECT_EQ(store->mail().mailRules()[0], (MailRule{1, Kind::domain, "B", Action::reject, false}));
    // With three rules the valid positions are 0 to 2, so 3 and -1 are out of range at either end,
    // and 1 to 1 is no move. Each pair must leave the list untouched and raise no failure.
    for (auto [from, to] : std::vector<std::pair<int, int>>{{0, 3}, {-1, 0}, {1, 1}, {3, 0}}) {
        store->mail().moveMailRule(from, to);
        EXPECT_EQ(patterns(), (std::vector<std::string>{"1=B", "2=C", "3=A"})) << from << " to " << to;
    }
    // The opposite direction, from last to first, has to shift the others down and so restores the
    // starting order.
    store->mail().moveMailRule(2, 0);
    EXPECT_EQ(patterns(), (std::vector<std::string>{"1=A", "2=B", "3=C"}));
}

TEST_F(MailStoreTest, RulesOfUnknownKindOrActionAreSkipped) {
    store->mail().addMailRule(Kind::sender, "bank@example\\.com", Action::accept);
    // The two unreadable rows take ids 2 and 3 and stay in the table. The listing passes over
    // them, which is why the readable row appears as 4.
    execute("INSERT INTO mail_rules (kind, pattern, action, created_at) VALUES ('header', 'x', 'accept', 0),\n"
            "('sender', 'y', 'archive', 0), ('subject', 'Rechnung|Facture', 'reject', 0)");
    execute("INSERT INTO mail_rules (kind, pattern, action, enabled, created_at) VALUES ('domain', 'z', 'reject', "
            "'no', 0)");
    EXPECT_EQ(patterns(), (std::vector<std::string>{"1=bank@example\\.com", "4=Rechnung|Facture", "5=z"}));
    EXPECT_TRUE(store->mail().mailRules()[2].enabled); // only the integer 0 switches a rule off
    // Updating replaces kind, pattern and action under the same id and leaves the rule enabled.
    store->mail().updateMailRule(1, Kind::domain, "example.org", Action::reject);
    store->mail().deleteMailRule(4);
    EXPECT_EQ(store->mail().mailRules()[0], (MailRule{1, Kind::domain, "example.org", Action::reject, true}));
    EXPECT_EQ(patterns().size(), 2u);
}

TEST_F(MailStoreTest, MailboxesKeepTheirPositionUnlessTheFolderChangesOrARescanIsAsked) {
    // The host is given in mixed case but comes back in lower case from address(), while the user
    // name and the mailbox keep their spelling.
    const auto id = store->mail().addMailSource("IMAP.Example.COM", 993, "anna", "INBOX", "2025-01-01");
    store->mail().recordMailSync(id, 7, 120);
    store->mail().recordMailError(id, "Couldn't sign in.");
    MailSource source = store->mail().mailSources()[0];
    EXPECT_EQ(source.lastUID, 120);
    EXPECT_EQ(source.lastError, "Couldn't sign in.");
    EXPECT_EQ(source.address(), "anna@imap.example.com/INBOX");
    // Searches the text of the whole schema, so a table, column or index mentioning a password
    // would make this fail.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%password%'"), 0);

    struct Case {
        std::string mailbox;
        bool rescan;
        std::int64_t lastUID;
    };
    // The order of the cases matters, as each edit starts from the mailbox the one before it left.
    // INBOX to INBOX keeps 120, the same folder with a rescan falls to 0, and the change to Bills
    // falls to 0 without being asked.
    for (const Case& edit : {Case{"INBOX", false, 120}, Case{"INBOX", true, 0}, Case{"Bills", false, 0}}) {
        // Position and error are written again in each round because the previous edit has cleared
        // the error and may have reset the position.
        store->mail().recordMailSync(id, 7, 120);
        store->mail().recordMailError(id, "timeout");
        // Passing no start date removes the one given when the mailbox was added, and an edit also
        // clears the last error.
        store->mail().updateMailSource(id, edit.mailbox, std::nullopt, edit.rescan);
        source = store->mail().mailSources()[0];
        EXPECT_EQ(source.lastUID, edit.lastUID) << edit.mailbox << edit.rescan;
        EXPECT_EQ(source.lastError, std::nullopt);
        EXPECT_EQ(source.since, std::nullopt);
        // Only the position is reset; the recorded validity stays at 7 even after a rescan or a
        // change of folder.
        EXPECT_EQ(source.uidValidity, 7);
    }
    store->mail().deleteMailSource(id);
    EXPECT_TRUE(store->mail().mailSources().empty());
}

TEST_F(MailStoreTest, MailboxRowsOfOtherTypesReadAsDefaults) {
    // SQLite keeps a value that doesn't fit a column's declared type, so such rows can exist. Here
    // the port falls back to 993, the blob mailbox to INBOX, the position to 0 and the time of the
    // last check to none.
    execute("INSERT INTO mail_sources (id, host, port, username, mailbox, last_uid, last_checked, created_at)\n"
            "VALUES (3, 'h', 'imaps', 'u', X'00', 'many', 'yesterday', 0)");
    EXPECT_EQ(store->mail().mailSources()[0],
              (MailSource{3, "h", 993, "u", "INBOX", std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}));
}

TEST_F(MailStoreTest, AttachmentsCountWhileTheirDocumentIsInTheLibrary) {
    const auto id = addDocument("Invoice.pdf");
    // The origin is tied to the document by digest. The test documents' digests are those of their
    // names, so hashing the name is enough to match.
    ASSERT_TRUE(store->copies().recordMailOrigin(sha256Hex("Invoice.pdf"), "<abc@mail.example>", "Invoice.PDF", false));
    // Surrounding spaces and line ends of the identifier are ignored, and so is the case of the
    // file name.
    EXPECT_TRUE(store->mail().hasMailAttachment("  <abc@mail.example>\r\n", "invoice.pdf"));
    EXPECT_FALSE(store->mail().hasMailAttachment("<abc@mail.example>", "other.pdf"));
    // An identifier that is blank once trimmed matches nothing, even with a file name that is
    // recorded.
    EXPECT_FALSE(store->mail().hasMailAttachment(" \n ", "Invoice.PDF"));
    store->duplicates().deleteDocument(id);
    EXPECT_FALSE(store->mail().hasMailAttachment("<abc@mail.example>", "Invoice.PDF"));
    // Closing makes any query fail, as the locked error below shows, so an answer here proves that
    // the database was not consulted.
    store->close();
    EXPECT_FALSE(store->mail().hasMailAttachment("", "x")); // no query for an empty identifier
    EXPECT_EQ(failureText([&] { store->mail().mailRules(); }), "The library is locked.");
}

// The mail intake knows which of its files are in the library by their digests, all in one read.
TEST_F(MailStoreTest, DocumentsAreFoundByTheDigestsOfTheirFiles) {
    const auto invoice = addDocument("Invoice.pdf");
    const auto letter = addDocument("Letter.pdf");
    EXPECT_TRUE(store->copies().documentsWithDigests({}).empty());
    const std::vector<std::string> asked{sha256Hex("Letter.pdf"), sha256Hex("Invoice.pdf"), sha256Hex("Other.pdf")};
    // The result is keyed by digest, so the order of the request doesn't matter, and a digest
    // without a document is simply absent.
    EXPECT_EQ(
        store->copies().documentsWithDigests(asked),
        (std::map<std::string, std::int64_t>{{sha256Hex("Invoice.pdf"), invoice}, {sha256Hex("Letter.pdf"), letter}}));
    store->duplicates().deleteDocument(letter);
    EXPECT_EQ(store->copies().documentsWithDigests(asked),
              (std::map<std::string, std::int64_t>{{sha256Hex("Invoice.pdf"), invoice}}));
}

} // namespace
} // namespace qor::test
