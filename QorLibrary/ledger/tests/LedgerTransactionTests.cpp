// The ledger's row model over real libraries: covered statement lines, bank-line kinds, account
// labels, left-out documents, pairs of payments and documents, the spending rule, categories,
// storage keys, links and classes.
#include "testing/DocumentStoreTestSupport.h"

#include "ledger/LedgerRows.h"
#include "ledger/LedgerTransaction.h"
#include "store/money/CategoryStore.h"
#include "store/books/BookRecordStore.h"

#include <algorithm>

namespace qor::test {
namespace {

using K = CardTransaction::Kind;

// Tests build a library with helpers that return the ids of what they stored, then read it back as
// rows. Documents go in through addSaved and bank lines straight into their table. The loaded rows
// are values of their own, so anything stored after a load shows up only in the next load.
class LedgerRowsTest : public DocumentStoreTest {
protected:
    // A card statement of the "Credit Card Payable" account (id 14), whose lines bank lines cover.
    std::int64_t cardStatement(std::vector<CardTransaction> lines, const std::string& issuer = "Chase") {
        // Ties the card to account 14, the account that tests hand to bankLine for lines meant to
        // cover this statement. The key ends in the same four digits as accountNumber below. The
        // literal is split before 1234 because a hex escape takes in all the hex digits that
        // follow it, so "\xA2" and "1234" must not touch.
        execute("INSERT OR IGNORE INTO funding_accounts (source, issuer, account_id) VALUES ('card', ?1, 14)",
                {"chase \xE2\x80\xA2\xE2\x80\xA2"
                 "1234"});
        DocumentCard card = cardOf("card_statement", std::nullopt, "2026-03-31", issuer);
        card.transactions = std::move(lines);
        // The statement part is optional and starts out empty, so it has to exist before its
        // account number can be set.
        card.statement = CardStatement{};
        card.statement->accountNumber = "4111 1234";
        return addSaved("card statement.pdf", card);
    }
    // Stores one imported line and returns its id. The cents keep their sign: -900 is money out,
    // 25000 is money in. The number of lines already stored serves as the occurrence, 0 for the
    // first and 1 for the second, so two lines equal in day, text and amount still differ.
    std::int64_t bankLine(std::int64_t account, const std::string& date, const std::string& description, Cents cents) {
        execute("INSERT INTO bank_imports (account_id, date, description, cents, occurrence, imported_at)\n"
                "VALUES (?1, ?2, ?3, ?4, (SELECT count(*) FROM bank_imports), 0)",
                {account, date, description, cents});
        return value("SELECT max(id) FROM bank_imports");
    }
    // Saves a document with a single line and returns the document's id, so its row is docRow(id,
    // 0). Only the type "bill" gives the line the kind bill; any other type, "id_document"
    // included, gives a purchase.
    std::int64_t receipt(const std::string& name, Cents cents, const std::string& date, const std::string& merchant,
                         const std::string& type = "receipt") {
        DocumentCard card = cardOf(type, cents, date, merchant);
        card.transactions = {line(merchant, cents, type == "bill" ? K::bill : K::purchase, date)};
        return addSaved(name, card);
    }
    std::int64_t category(const std::string& name) {
        return value("SELECT id FROM categories WHERE name = ?1", {name});
    }
    std::vector<LedgerTransaction> load(bool includeCovered = false) {
        return loadLedgerTransactions(*store, includeCovered);
    }
    // Finds a row by id. A missing id fails the test but still hands back the first row, so the
    // remaining checks run and report too. The result points into the vector passed in: keep that
    // vector in a variable, and fetch the row again after loading into it anew.
    static const LedgerTransaction& row(const std::vector<LedgerTransaction>& rows, const std::string& id) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const LedgerTransaction& r) { return r.id == id; });
        EXPECT_NE(found, rows.end()) << id;
        return found == rows.end() ? rows.front() : *found;
    }
    // The id of a document's row: the document's id and the line's place in the card, counted from
    // 0. The fourth line of document 12 is "12-3".
    static std::string docRow(std::int64_t document, int position) {
        return std::to_string(document) + "-" + std::to_string(position);
    }
};

// The statement states the charge as 900 and the bank line as -900, yet they meet: same account,
// same day, and a bank text that starts with the shop's name. Both rows show 900, as the sign of a
// bank line goes into its kind and not into the row's cents.
TEST_F(LedgerRowsTest, ACoveredStatementLineGivesWayToItsBankLineUnlessCoveredRowsAreAsked) {
    const std::int64_t doc = cardStatement(
        {line("Shop", 900, K::bill, "2026-03-05"), line("Caf\xC3\xA9 Mitte", 300, K::purchase, "2026-03-25")});
    const std::int64_t bank = bankLine(14, "2026-03-05", "SHOP 4411", -900);

    // Two lines on the statement and one bank line make two rows, because the bank line replaces
    // the Shop line. The uncovered line of 25 March comes before the bank line of 5 March.
    const auto rows = load();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, docRow(doc, 1));
    const LedgerTransaction& bankRow = row(rows, "import-" + std::to_string(bank));
    EXPECT_EQ(bankRow.kind, K::bill) << "the bank line takes the kind of the statement line it covers";
    EXPECT_EQ(bankRow.cents, 900);
    EXPECT_EQ(bankRow.account, "Credit Card Payable");
    EXPECT_FALSE(bankRow.bank) << "a liability account is a card";

    // With covered rows asked for, the Shop line returns as a third row and names the import that
    // covers it. The other statement line carries no such mark.
    const auto all = load(true);
    ASSERT_EQ(all.size(), 3u);
    const LedgerTransaction& covered = row(all, docRow(doc, 0));
    ASSERT_TRUE(covered.covered);
    EXPECT_EQ(covered.covered->importID, bank);
    EXPECT_FALSE(row(all, docRow(doc, 1)).covered);
}

TEST_F(LedgerRowsTest, BankLinesTakeTheirKindFromSignWordsAndAccount) {
    const std::int64_t checking = 1, card = 14, unknown = 999;
    struct Case {
        std::int64_t account;
        std::string description;
        Cents cents;
        K kind;
    };
    // Sign, words and account decide together. Money out with the word fee or fees is a fee on
    // either account: the 2 in "fEe2" ends the word, the second E in "FEESE" goes on with it, and
    // in "COFFEE" a letter stands before it. A transfer out is a payment from checking but a
    // purchase on the card. Money in is a payment on the card when the text says so, and a deposit
    // in the checking and unknown account cases.
    const std::vector<Case> cases = {
        {checking, "Monthly maintenance FEE", -1200, K::fee},
        {checking, "Overdraft-fees", -3500, K::fee},
        {checking, "Feedback survey gift", -500, K::purchase},
        // A fee is a word of its own, in any case, ended by anything but a letter, in ASCII or not.
        {card, "COFFEE HOUSE", -450, K::purchase},
        {card, "Late fEe2", -3900, K::fee},
        {card, "FEESE", -100, K::purchase},
        {card, "Geb\xC3\xBChr/fees", -250, K::fee},
        {card, "Caf\xC3\xA9 feeling", -250, K::purchase},
        {checking, "ONLINE TRANSFER TO SAVINGS", -10000, K::payment},
        {card, "ONLINE TRANSFER", -10000, K::purchase},
        {card, "PAYMENT THANK YOU", 25000, K::payment},
        {checking, "Payroll", 250000, K::deposit},
        {unknown, "Refund", 700, K::deposit},
    };
    // Runs parallel to cases, so ids[i] is the line of cases[i]. The checks after the loop take
    // the last id as the line without an account, so a new case belongs before the last one.
    std::vector<std::int64_t> ids;
    // Only a damaged file holds a line of an account that is gone.
    execute("PRAGMA foreign_keys = OFF");
    for (const Case& c : cases) ids.push_back(bankLine(c.account, "2026-02-01", c.description, c.cents));
    // SQLite does not check rows already stored when enforcement comes back on, so the line of
    // account 999 stays in place for the load.
    execute("PRAGMA foreign_keys = ON");
    const auto rows = load();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LedgerTransaction& r = row(rows, "import-" + std::to_string(ids[i]));
        EXPECT_EQ(r.kind, cases[i].kind) << cases[i].description;
        EXPECT_EQ(r.statement, true);
        EXPECT_EQ(r.bank, cases[i].account == checking) << cases[i].description;
    }
    // With no account to name it, the row falls back to the label "Bank" and an empty document
    // name, and its bank flag stays false. The storage key is written with a colon, "import:5",
    // while the row's id has a dash, "import-5"; the two can't stand in for each other.
    const LedgerTransaction& orphan = row(rows, "import-" + std::to_string(ids.back()));
    EXPECT_EQ(orphan.account, "Bank");
    EXPECT_EQ(orphan.documentName, "");
    EXPECT_EQ(orphan.storageKey(), "import:" + std::to_string(ids.back()));
}

TEST_F(LedgerRowsTest, DocumentsAreLabelledByTheirAccount) {
    DocumentCard bankStatement = cardOf("bank_statement", std::nullopt, "2026-01-31", "");
    // The issuer is empty and the account number has dashes, so the label below is built from the
    // word "Bank" and the last four digits, 1234.
    bankStatement.statement = CardStatement{};
    bankStatement.statement->accountNumber = "00-77-1234";
    bankStatement.transactions = {line("ATM", 2000, K::purchase)};
    const std::int64_t bank = addSaved("bank.pdf", bankStatement);

    DocumentCard paid = cardOf("receipt", 1250, "2026-01-10", "Corner Market");
    // Two payments, of which the first has an amount of 0 and no digits. The label comes from the
    // second, which holds the full 1250 and the digits 9876. The two documents after this one have
    // no payments and are labelled by their type instead.
    paid.payments = {{"Visa", std::nullopt, 0, std::nullopt}, {"Mastercard", "9876", 1250, std::nullopt}};
    paid.transactions = {line("Corner Market", 1250, K::purchase)};
    const std::int64_t receiptID = addSaved("receipt.pdf", paid);
    const std::int64_t plain = receipt("plain.pdf", 800, "2026-01-09", "Kiosk");
    const std::int64_t license = receipt("license.pdf", 4500, "2026-01-08", "City", "id_document");

    const auto rows = load();
    EXPECT_EQ(row(rows, docRow(bank, 0)).account, "Bank \xE2\x80\xA2\xE2\x80\xA2"
                                                  "1234");
    EXPECT_TRUE(row(rows, docRow(bank, 0)).bank);
    EXPECT_EQ(row(rows, docRow(bank, 0)).date, "2026-01-31") << "the card's day stands in for a missing one";
    EXPECT_EQ(row(rows, docRow(receiptID, 0)).account, "Mastercard \xE2\x80\xA2\xE2\x80\xA2"
                                                       "9876");
    EXPECT_EQ(row(rows, docRow(plain, 0)).account, "Receipt");
    EXPECT_EQ(row(rows, docRow(license, 0)).account, "ID document");
}

// Five documents, two rows. The cut card statement goes because of its page note, and the invoice
// goes because its issuer is the account holder. The bank statement has no lines; it is here to
// supply the holder's name.
TEST_F(LedgerRowsTest, IncompleteStatementsAndTheUsersOwnInvoicesAreLeftOut) {
    const std::int64_t cut = cardStatement({line("Shop", 900, K::purchase, "2026-03-05")});
    execute("UPDATE pages SET note = 'cut off after 40 lines' WHERE document_id = ?1", {cut});
    // Differs from the holder's name below in letter case, outer spaces and the comma, and still
    // has to count as the same name. If the comparison were exact, the invoice would show up as a
    // bill of 50000 to pay.
    DocumentCard own = cardOf("invoice", 50000, "2026-03-01", "  ACME Consulting, LLC ");
    own.transactions = {line("ACME Consulting", 50000, K::bill)};
    const std::int64_t invoice = addSaved("invoice.pdf", own);
    DocumentCard statement = cardOf("bank_statement", std::nullopt, "2026-03-31", "First Bank");
    statement.statement = CardStatement{};
    statement.statement->accountHolder = "Acme consulting LLC";
    const std::int64_t holderStatement = addSaved("statement.pdf", statement);
    DocumentCard other = cardOf("invoice", 7000, "2026-03-09", "Globex");
    other.transactions = {line("Globex", 7000, K::bill)};
    const std::int64_t toPay = addSaved("globex.pdf", other);
    DocumentCard cutReceipt = cardOf("receipt", 100, "2026-03-02", "Kiosk");
    cutReceipt.transactions = {line("Kiosk", 100, K::purchase)};
    const std::int64_t receiptID = addSaved("kiosk.pdf", cutReceipt);
    // A receipt with a note about an incomplete page keeps its row, unlike the statement above.
    // The order expected below follows the days: 9 March for Globex, whose line has no day and
    // takes the card's, then 2 March for the receipt.
    execute("UPDATE pages SET note = 'read incompletely' WHERE document_id = ?1", {receiptID});

    const auto rows = load();
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{docRow(toPay, 0), docRow(receiptID, 0)}))
        << "only statements are left out for a cut page; " << cut << " " << invoice << " " << holderStatement;
}

TEST_F(LedgerRowsTest, AReceiptAndTheCardChargeThatPaidItPairAndAreCountedOnce) {
    const std::int64_t receiptID = receipt("receipt.pdf", 3000, "2026-03-03", "Corner Market");
    const std::int64_t doc = cardStatement({line("CORNER MARKET #12", 3000, K::purchase, "2026-03-05")});
    // The category is given to the statement line, named by document, day, text and cents. These
    // four must repeat the saved line's values, or the choice belongs to no line. The receipt gets
    // no choice of its own, so the category found on it below can only have come through the pair.
    store->categories().setCategory(category("Groceries & Supplies"), {doc, "2026-03-05", "CORNER MARKET #12", 3000});

    const auto rows = load();
    const LedgerTransaction& r = row(rows, docRow(receiptID, 0));
    const LedgerTransaction& charge = row(rows, docRow(doc, 0));
    EXPECT_EQ(r.partner, charge.id);
    EXPECT_EQ(charge.partner, r.id);
    EXPECT_EQ(r.matchedDocument, doc);
    EXPECT_EQ(charge.matchedDocument, receiptID);
    // Both rows show 3000, but the receipt alone counts as spending. If the charge counted as
    // well, one purchase would add 6000 to a total.
    EXPECT_TRUE(r.isSpending());
    EXPECT_FALSE(charge.isSpending());
    ASSERT_TRUE(r.category);
    EXPECT_EQ(r.category->name, "Groceries & Supplies") << "a receipt takes the category of the line that paid it";
    EXPECT_FALSE(r.ruled);
}

// The bank line comes 17 days after the bill and two days before it is due. The payment day is the
// bank line's own, 18 February, and not the due date. The line becomes a payment although its text
// has neither "payment" nor "transfer" in it.
TEST_F(LedgerRowsTest, ABillPaidByALaterBankLineGetsThePaymentDay) {
    DocumentCard bill = cardOf("bill", 8900, "2026-02-01", "City Power");
    bill.dueDate = CardDay::fromText("2026-02-20");
    bill.transactions = {line("City Power", 8900, K::bill, "2026-02-01")};
    const std::int64_t billID = addSaved("power.pdf", bill);
    const std::int64_t paid = bankLine(1, "2026-02-18", "CITY POWER AUTOPAY", -8900);

    const auto rows = load();
    const LedgerTransaction& b = row(rows, docRow(billID, 0));
    EXPECT_EQ(b.paidDate, "2026-02-18");
    EXPECT_EQ(b.due, "2026-02-20");
    EXPECT_EQ(b.partner, "import-" + std::to_string(paid));
    EXPECT_EQ(row(rows, "import-" + std::to_string(paid)).kind, K::payment);
}

// Four unpaired lines, one for each outcome. Money out of kind payment counts once it has a
// category, as the rent does, unless that category is the transfer one. Without a category it does
// not count, and money in does not either.
TEST_F(LedgerRowsTest, PaymentsAndTransfersCountAsSpendingOnlyWhenCategorisedAndUnpaired) {
    const std::int64_t transfer = bankLine(1, "2026-04-01", "ONLINE TRANSFER", -5000);
    const std::int64_t loose = bankLine(1, "2026-04-02", "PAYMENT TO LANDLORD", -120000);
    const std::int64_t rent = bankLine(1, "2026-04-03", "PAYMENT RENT", -120000);
    const std::int64_t refund = bankLine(1, "2026-04-04", "Refund", 700);
    // Renamed before the choices are stored, because category() looks the id up by the name in
    // force at that moment.
    execute("UPDATE categories SET name = 'TRANSFER' WHERE name = 'Transfer'");
    // A bank line is named by its import id, with the place for a document's line left empty.
    store->categories().setCategories({{transfer, {}, category("TRANSFER")}, {rent, {}, category("Other")}});

    const auto rows = load();
    EXPECT_FALSE(row(rows, "import-" + std::to_string(transfer)).isSpending()) << "transfers in any letter case";
    EXPECT_FALSE(row(rows, "import-" + std::to_string(loose)).isSpending()) << "an uncategorised payment";
    EXPECT_TRUE(row(rows, "import-" + std::to_string(rent)).isSpending());
    EXPECT_FALSE(row(rows, "import-" + std::to_string(refund)).isSpending()) << "money in";
}

// One card, three ways to a category. Bistro's choice points to a deleted category, so the row has
// none and falls back to the card's suggestion. Taxi has a valid choice, which leaves no
// suggestion. The third line has no choice and is caught by the merchant rule, which sets the
// ruled flag.
TEST_F(LedgerRowsTest, CategoriesComeFromChoicesRulesSuggestionsAndNeverFromADeletedCategory) {
    DocumentCard card = cardOf("receipt", 1500, "2026-05-01", "Bistro");
    card.category = "TRAVEL";
    card.transactions = {line("Bistro", 1500, K::purchase), line("Taxi", 2000, K::purchase),
                         line("AMZN Mktp DE", 999, K::purchase)};
    const std::int64_t doc = addSaved("bistro.pdf", card);
    const std::int64_t gone = store->categories().addCategory("Gone").id;
    // The lines were saved without a day and are addressed here by the card's day, 1 May.
    store->categories().setCategory(gone, {doc, "2026-05-01", "Bistro", 1500});
    store->categories().setCategory(category("Health"), {doc, "2026-05-01", "Taxi", 2000});
    store->categories().setMerchantRule("amzn", category("Shopping"));
    // A damaged or older file keeps a choice whose category is gone.
    execute("PRAGMA foreign_keys = OFF");
    // Enforcement is off so that the delete leaves Bistro's choice behind, still holding the id of
    // a category that no longer exists.
    execute("DELETE FROM categories WHERE id = ?1", {gone});
    execute("PRAGMA foreign_keys = ON");

    const auto rows = load();
    const LedgerTransaction& deleted = row(rows, docRow(doc, 0));
    EXPECT_FALSE(deleted.category);
    ASSERT_TRUE(deleted.suggestion);
    EXPECT_EQ(deleted.suggestion->name, "Travel") << "named by the card, any letter case";
    EXPECT_EQ(row(rows, docRow(doc, 1)).category->name, "Health");
    EXPECT_FALSE(row(rows, docRow(doc, 1)).suggestion);
    EXPECT_EQ(row(rows, docRow(doc, 2)).category->name, "Shopping");
    EXPECT_TRUE(row(rows, docRow(doc, 2)).ruled);
}

TEST_F(LedgerRowsTest, StorageKeysCarryLinksAndClassesAndRowsRunNewestFirst) {
    DocumentCard card = cardOf("receipt", 1500, std::nullopt, "Kiosk");
    card.transactions = {line("Kiosk \xE2\x80\x94 Z\xC3\xBCrich", 1500, K::purchase),
                         line("Bakery", 400, K::purchase, "2026-06-02"), line("Deli", 400, K::purchase, "2026-06-02")};
    const std::int64_t doc = addSaved("kiosk.pdf", card);
    const std::int64_t other = receipt("other.pdf", 100, "2026-06-09", "Stand");
    const std::int64_t bank = bankLine(1, "2026-06-02", "Bakery", -1);
    // Neither the line nor its card has a day, so the day's place in the key stays empty between
    // two bars. For document 1 the key reads "1||Kiosk — Zürich|1500".
    const std::string undated = std::to_string(doc) + "||Kiosk \xE2\x80\x94 Z\xC3\xBCrich|1500";
    store->bookRecords().setTransactionLink(other, undated, TransactionLink::attached);
    // Links and classes are stored under the storage key and not under the row's id, so the bank
    // line is addressed with "import:" here. Its amount of one cent equals no other row's, which
    // keeps it from covering or pairing with the Bakery line of the same day and name.
    store->bookRecords().setTransactionLink(doc, "import:" + std::to_string(bank), TransactionLink::rejected);
    execute("INSERT INTO classes (id, name) VALUES (7, 'Farm')");
    store->bookRecords().setTransactionClass("import:" + std::to_string(bank), 7);

    const auto rows = load();
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.id);
    // Two lines and a bank line share 2 June. The document's rows keep the card's order, Bakery
    // before Deli, and the bank line follows them. The row without a day ends the list even though
    // it is the first line on its card.
    EXPECT_EQ(order, (std::vector<std::string>{docRow(other, 0), docRow(doc, 1), docRow(doc, 2),
                                               "import-" + std::to_string(bank), docRow(doc, 0)}))
        << "newest first, one day's rows in load order, undated last";
    const LedgerTransaction& kiosk = row(rows, docRow(doc, 0));
    EXPECT_EQ(kiosk.storageKey(), undated);
    EXPECT_EQ(kiosk.links, (std::map<std::int64_t, TransactionLink>{{other, TransactionLink::attached}}));
    const LedgerTransaction& bankRow = row(rows, "import-" + std::to_string(bank));
    EXPECT_EQ(bankRow.links.at(doc), TransactionLink::rejected);
    EXPECT_EQ(bankRow.classID, 7);
    EXPECT_TRUE(row(rows, docRow(doc, 1)).links.empty());
    EXPECT_FALSE(row(rows, docRow(doc, 1)).classID);
}

// Bank lines imported out of day order take their days' places; lines of one day stay in import
// order, after the day's document rows.
TEST_F(LedgerRowsTest, BankLinesImportedInAnyDayOrderRunNewestFirst) {
    // The receipt is for 500 and the bank lines are for 11 each, so nothing pairs or is covered
    // and the order is all that is tested.
    const std::int64_t doc = receipt("kiosk.pdf", 500, "2026-01-05", "Kiosk");
    std::vector<std::string> lines;
    for (const auto& [date, description] : std::vector<std::pair<std::string, std::string>>{
             {"2026-01-05", "A"}, {"2026-03-01", "B"}, {"2026-01-05", "C"}, {"2026-02-01", "D"}})
        lines.push_back("import-" + std::to_string(bankLine(1, date, description, -11)));

    std::vector<std::string> order;
    for (const auto& r : load()) order.push_back(r.id);
    // Imported as A, B, C, D, the lines come back as B of 1 March, D of 1 February, then the
    // receipt of 5 January, then A and C of that same day in their import order.
    EXPECT_EQ(order, (std::vector<std::string>{lines[1], lines[3], docRow(doc, 0), lines[0], lines[2]}));
}

// The class is stored on the statement line alone. The receipt of the same amount, one day
// earlier, is matched to it and shows class 3, while the receipt of 4100 matches nothing and has
// no class.
TEST_F(LedgerRowsTest, AReceiptTakesTheClassOfTheStatementLineMatchedToIt) {
    const std::int64_t receiptID = receipt("receipt.pdf", 3000, "2026-03-03", "Corner Market");
    const std::int64_t lone = receipt("lone.pdf", 4100, "2026-03-03", "Hardware");
    const std::int64_t doc = cardStatement({line("CORNER MARKET", 3000, K::purchase, "2026-03-04")});
    execute("INSERT INTO classes (id, name) VALUES (3, 'Shop')");
    store->bookRecords().setTransactionClass(std::to_string(doc) + "|2026-03-04|CORNER MARKET|3000", 3);

    auto rows = load();
    EXPECT_EQ(row(rows, docRow(receiptID, 0)).classID, 3);
    EXPECT_FALSE(row(rows, docRow(lone, 0)).classID);

    execute("INSERT INTO classes (id, name) VALUES (4, 'Home')");
    // Stored under the receipt's own key, with its own day and spelling. The rows have to be
    // loaded again for it to show, and class 4 then takes the place of the class that came through
    // the match.
    store->bookRecords().setTransactionClass(std::to_string(receiptID) + "|2026-03-03|Corner Market|3000", 4);
    rows = load();
    EXPECT_EQ(row(rows, docRow(receiptID, 0)).classID, 4) << "its own class comes first";
}

// One read serves the pages with covered rows and those without: covered lines paired, categorised
// and classed among the rest, the newest row a covered one.
TEST_F(LedgerRowsTest, OneReadHoldsTheRowsWithAndWithoutCoveredLines) {
    // Eight rows in total: four statement lines, three bank lines and a receipt. The bank lines
    // cover Shop, Fuel and Kiosk, which leaves five uncovered rows. Fuel of 31 March puts a
    // covered row first in the list, where putting the covered rows back has no earlier row to
    // follow.
    const std::int64_t doc = cardStatement(
        {line("Shop", 900, K::bill, "2026-03-05"), line("Caf\xC3\xA9 Mitte", 300, K::purchase, "2026-03-25"),
         line("Fuel", 4000, K::purchase, "2026-03-31"), line("Kiosk", 120, K::purchase, "2026-02-01")});
    bankLine(14, "2026-03-05", "SHOP 4411", -900);
    bankLine(14, "2026-03-31", "FUEL 77", -4000);
    bankLine(14, "2026-02-01", "KIOSK", -120);
    receipt("receipt.pdf", 300, "2026-03-24", "Caf\xC3\xA9 Mitte");
    store->categories().setCategory(category("Groceries & Supplies"), {doc, "2026-03-25", "Caf\xC3\xA9 Mitte", 300});
    execute("INSERT INTO classes (id, name) VALUES (3, 'Shop')");
    store->bookRecords().setTransactionClass(std::to_string(doc) + "|2026-03-05|Shop|900", 3);

    const LedgerRows read = LedgerRows::load(*store);
    std::vector<LedgerTransaction> all;
    read.forEach([&](const LedgerTransaction& r) { all.push_back(r); });
    // Compares order as well as content, so forEach has to weave the covered rows back into the
    // places that a load with covered rows gives them.
    EXPECT_EQ(all, load(true));
    EXPECT_EQ(read.uncovered, load(false));
    EXPECT_EQ(read.covered.size(), 3u);
    EXPECT_EQ(read.size(), all.size());
}

// Each letter is a row, c covered and u not. The patterns put covered rows at the start, at the
// end, side by side and alone, and include a list with no rows. In "uuccu", rows 0, 1 and 4 go to
// one part and 2 and 3 to the other, and forEach must return 0 to 4 in order.
TEST(LedgerRowsSplit, CoveredRowsKeepTheirPlacesAmongTheRest) {
    for (const std::string pattern : {"", "c", "u", "cuc", "ucu", "cc", "uuccu"}) {
        SCOPED_TRACE(pattern);
        std::vector<LedgerTransaction> rows;
        for (std::size_t at = 0; at < pattern.size(); ++at) {
            LedgerTransaction& row = rows.emplace_back();
            row.id = std::to_string(at);
            if (pattern[at] == 'c') row.covered = CoveredLine{};
        }
        const LedgerRows parted = LedgerRows::split(rows);
        std::vector<LedgerTransaction> again;
        parted.forEach([&](const LedgerTransaction& r) { again.push_back(r); });
        EXPECT_EQ(again, rows);
        for (const LedgerTransaction& r : parted.uncovered) EXPECT_FALSE(r.covered);
        EXPECT_EQ(parted.covered.size(), static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), 'c')));
    }
}

// A row's links are its own: a copy's edits leave the row as it was, and a row whose links were
// cleared is the same as one that never had any.
TEST(LedgerLinks, ARowsLinksAreItsOwnValue) {
    LedgerTransaction row;
    EXPECT_TRUE(row.links.empty());
    EXPECT_EQ(row.links.find(4), row.links.end());
    row.links[4] = TransactionLink::attached;
    // The copy starts with the link to 4. Changing that link and adding one to 5 must not reach
    // the row it was copied from, which still holds its single attached link.
    LedgerTransaction copy = row;
    copy.links[5] = TransactionLink::rejected;
    copy.links[4] = TransactionLink::rejected;
    EXPECT_EQ(row.links, (TransactionLinks::Map{{4, TransactionLink::attached}}));
    EXPECT_EQ(copy.links.size(), 2u);
    copy = row;
    EXPECT_EQ(copy, row);
    copy.links.clear();
    // The row had nothing set but its links, so once they are cleared the copy must equal a fresh
    // transaction. A difference between cleared links and links never set would make equal rows
    // compare as different.
    EXPECT_EQ(copy, LedgerTransaction());
    copy.links = TransactionLinks::Map{};
    EXPECT_EQ(copy, LedgerTransaction()) << "an empty map is no links";
    EXPECT_EQ(linkedDocumentIDs(std::nullopt, std::nullopt, row.links), (std::vector<std::int64_t>{4}));
}

TEST(LedgerLinks, LinkedDocumentsListAttachedOnesThenTheMatchUnlessRejected) {
    using L = TransactionLink;
    struct Case {
        std::optional<std::int64_t> own, matched;
        std::map<std::int64_t, L> links;
        std::vector<std::int64_t> expected;
    };
    // In the third case the match, 9, is also attached: it is listed once, and the result runs in
    // order of id. In the fourth the row's own document is both matched and attached and is still
    // left out. A rejected link removes the match in the second case and adds nothing in the
    // fourth.
    const std::vector<Case> cases = {
        {1, 9, {}, {9}},
        {1, 9, {{9, L::rejected}}, {}},
        {1, 9, {{12, L::attached}, {9, L::attached}, {4, L::attached}}, {4, 9, 12}},
        {1, 1, {{1, L::attached}, {5, L::rejected}}, {}},
        {std::nullopt, std::nullopt, {{3, L::attached}}, {3}},
    };
    for (const Case& c : cases) EXPECT_EQ(linkedDocumentIDs(c.own, c.matched, c.links), c.expected);
}

// A load tells how many rows it has made of the rows the library holds, and ends with all of them.
TEST_F(LedgerRowsTest, ALoadCountsTheRowsItMakes) {
    // Both passes use the same library. The first counts an empty one, where total and made must
    // both be 0; the second adds three receipts, whose amounts of 1000 to 1002 keep them apart.
    for (const int receipts : {0, 3}) {
        SCOPED_TRACE(receipts);
        for (int n = 0; n < receipts; ++n)
            receipt("receipt " + std::to_string(receipts) + "-" + std::to_string(n) + ".pdf", 1000 + n, "2026-03-03",
                    "Corner Market");
        LedgerLoadProgress progress;
        const std::size_t rows = loadLedgerTransactions(*store, true, {}, &progress).size();
        EXPECT_EQ(progress.total.load(), rows);
        EXPECT_EQ(progress.made.load(), rows);
    }
}

TEST_F(LedgerRowsTest, ALoadStopsWhenCancelledAndFailsOnALockedLibrary) {
    receipt("receipt.pdf", 3000, "2026-03-03", "Corner Market");
    std::stop_source stop;
    // The stop is requested before the load starts, so the load has to look at the token even when
    // there is only one row to make. It reports the stop by throwing and does not return a partial
    // list.
    stop.request_stop();
    EXPECT_THROW(loadLedgerTransactions(*store, false, stop.get_token()), LedgerLoadCancelled);
    // Comes last, since a closed store can't be read by any later step of the test.
    store->close();
    EXPECT_EQ(failureText([&] { load(); }), "The library is locked.");
}

} // namespace
} // namespace qor::test
