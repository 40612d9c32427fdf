// The mail intake's rules and mailboxes. Passwords are in the keyring, never here.

#include "store/records/MailStore.h"
#include "base/Regex.h"
#include "base/StoreTime.h"

namespace qor {

namespace {

// Keeps the mail rules and the mailboxes with their read positions, and answers whether an
// attachment is already held as a document. Rules are read in id order, so moving one rewrites the
// contents under fixed ids. A mailbox row carries the last UID read: a successful sync advances
// it, an error leaves it, and a change of folder or a rescan sets it back to 0. Both add methods
// insert and fetch the new id inside one transaction, because last_insert_rowid() is tied to the
// connection that made the insert.
std::int64_t insertedID(const SQLConnection& c) {
    const SQLRows rows = c.query("SELECT last_insert_rowid()");
    return rows.empty() ? 0 : rows[0][0].intValue().value_or(0);
}

} // namespace

MailStore::MailStore(StoreCore& core) : core_(core) {}

std::vector<MailRule> MailStore::mailRules() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, kind, pattern, action, enabled FROM mail_rules ORDER BY id");
    });
    std::vector<MailRule> list;
    for (const SQLRow& row : rows) {
        const auto kind = mailRuleKind(row[1].textValue().value_or(""));
        const auto action = mailRuleAction(row[3].textValue().value_or(""));
        // A row whose kind or action isn't recognised is left out of the list but stays in the
        // table.
        if (!kind || !action) continue;
        // Comparing the optional itself with 0 means that a rule with no stored value counts as
        // enabled; only a stored 0 disables it.
        list.push_back(
            {row[0].intValue().value_or(0), *kind, row[2].textValue().value_or(""), *action, row[4].intValue() != 0});
    }
    return list;
}

std::int64_t MailStore::addMailRule(MailRule::Kind kind, const std::string& pattern, MailRule::Action action) {
    return core_.database().transaction([&](const SQLConnection& c) {
        // The enabled column isn't named here, so a new rule takes the default of the table.
        c.execute("INSERT INTO mail_rules (kind, pattern, action, created_at) VALUES (?1, ?2, ?3, ?4)",
                  {rawValue(kind), pattern, rawValue(action), secondsSince1970()});
        return insertedID(c);
    });
}

void MailStore::updateMailRule(std::int64_t ruleID, MailRule::Kind kind, const std::string& pattern,
                               MailRule::Action action) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE mail_rules SET kind = ?2, pattern = ?3, action = ?4 WHERE id = ?1",
                  {ruleID, rawValue(kind), pattern, rawValue(action)});
    });
}

void MailStore::setMailRuleEnabled(std::int64_t ruleID, bool enabled) {
    core_.database().withConnection([&](const SQLConnection& c) {
        c.execute("UPDATE mail_rules SET enabled = ?2 WHERE id = ?1", {ruleID, enabled ? 1 : 0});
    });
}

void MailStore::deleteMailRule(std::int64_t ruleID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM mail_rules WHERE id = ?1", {ruleID}); });
}

void MailStore::moveMailRule(std::int64_t from, std::int64_t to) {
    // Positions refer to this list, not to rule ids, so rows skipped by mailRules() have no
    // position and are not rewritten by the move.
    std::vector<MailRule> rules = mailRules();
    const auto count = static_cast<std::int64_t>(rules.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    // The order of evaluation is the id order: the ids stay in place and the contents move.
    std::vector<std::int64_t> ids;
    for (const MailRule& rule : rules) ids.push_back(rule.id);
    // Copied first, as erase destroys the element. With ids 1, 4, 7 holding A, B, C, a move from 0
    // to 2 erases A, leaving B, C, and inserts it at index 2. The result is B, C, A, so id 1 gets
    // B, 4 gets C and 7 gets A.
    const MailRule moved = rules[static_cast<std::size_t>(from)];
    rules.erase(rules.begin() + from);
    rules.insert(rules.begin() + to, moved);
    // One transaction for all rows: stopping halfway would leave one rule stored twice and another
    // lost. The enabled flag travels with its rule, while created_at stays with the id.
    core_.database().transaction([&](const SQLConnection& c) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            c.execute("UPDATE mail_rules SET kind = ?2, pattern = ?3, action = ?4, enabled = ?5 WHERE id = ?1",
                      {ids[i], rawValue(rules[i].kind), rules[i].pattern, rawValue(rules[i].action),
                       rules[i].enabled ? 1 : 0});
    });
}

std::vector<MailSource> MailStore::mailSources() {
    const SQLRows rows = core_.database().withConnection([](const SQLConnection& c) {
        return c.query("SELECT id, host, port, username, mailbox, since, uid_validity, last_uid, last_checked,\n"
                       "last_error FROM mail_sources ORDER BY id");
    });
    // A missing port reads as 993, a missing mailbox as INBOX and a missing last UID as 0. The
    // start date, UID validity, last check and last error stay optional, so a mailbox that was
    // never checked can be told from one that was.
    std::vector<MailSource> list;
    for (const SQLRow& row : rows)
        list.push_back({row[0].intValue().value_or(0), row[1].textValue().value_or(""), row[2].intValue().value_or(993),
                        row[3].textValue().value_or(""), row[4].textValue().value_or("INBOX"), row[5].textValue(),
                        row[6].intValue(), row[7].intValue().value_or(0), row[8].doubleValue(), row[9].textValue()});
    return list;
}

std::int64_t MailStore::addMailSource(const std::string& host, std::int64_t port, const std::string& username,
                                      const std::string& mailbox, const std::optional<std::string>& since) {
    return core_.database().transaction([&](const SQLConnection& c) {
        c.execute("INSERT INTO mail_sources (host, port, username, mailbox, since, created_at)\n"
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                  {host, port, username, mailbox, SQLValue(since), secondsSince1970()});
        return insertedID(c);
    });
}

void MailStore::updateMailSource(std::int64_t sourceID, const std::string& mailbox,
                                 const std::optional<std::string>& since, bool rescan) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // SQL evaluates the right-hand sides against the row as it was, so the CASE compares the
        // old mailbox with the new one although mailbox is set in the same statement. With
        // last_uid 120, the same folder and no rescan keep 120; another folder or a rescan gives
        // 0. A new date alone doesn't reset it.
        c.execute("UPDATE mail_sources SET\n"
                  "last_uid = CASE WHEN ?4 OR mailbox != ?2 THEN 0 ELSE last_uid END,\n"
                  "mailbox = ?2, since = ?3, last_error = NULL WHERE id = ?1",
                  {sourceID, mailbox, SQLValue(since), rescan ? 1 : 0});
    });
}

void MailStore::recordMailSync(std::int64_t sourceID, std::int64_t uidValidity, std::int64_t lastUID) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Stores the UID together with its validity value, since in IMAP a UID only has meaning
        // under the UIDVALIDITY it was read with. Success also clears the last error.
        c.execute("UPDATE mail_sources SET uid_validity = ?2, last_uid = ?3, last_checked = ?4, last_error = NULL\n"
                  "WHERE id = ?1",
                  {sourceID, uidValidity, lastUID, secondsSince1970()});
    });
}

void MailStore::recordMailError(std::int64_t sourceID, const std::string& message) {
    core_.database().withConnection([&](const SQLConnection& c) {
        // Leaves last_uid and uid_validity as they are, so a failed check doesn't lose the read
        // position.
        c.execute("UPDATE mail_sources SET last_checked = ?2, last_error = ?3 WHERE id = ?1",
                  {sourceID, secondsSince1970(), message});
    });
}

void MailStore::deleteMailSource(std::int64_t sourceID) {
    core_.database().withConnection(
        [&](const SQLConnection& c) { c.execute("DELETE FROM mail_sources WHERE id = ?1", {sourceID}); });
}

bool MailStore::hasMailAttachment(const std::string& messageID, const std::string& attachment) {
    // Trimmed as the origins are recorded.
    const std::string message = utf8(trimmed(u16(messageID)));
    // Without a message id there is nothing to match, so the answer is false and no query runs.
    if (message.empty()) return false;
    return !core_.database()
                .withConnection([&](const SQLConnection& c) {
                    // The join on sha256 demands a document with the same content, so an origin
                    // whose document has been removed no longer counts. SQLite's built-in lower()
                    // folds ASCII letters only: "Invoice.PDF" matches "invoice.pdf", but accented
                    // letters must agree in case.
                    return c.query("SELECT 1 FROM mail_origins m JOIN documents d ON d.sha256 = m.sha256\n"
                                   "WHERE m.message_id = ?1 AND lower(m.attachment) = lower(?2)",
                                   {message, attachment});
                })
                .empty();
}

} // namespace qor
