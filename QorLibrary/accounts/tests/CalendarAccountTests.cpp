// Accounts derived from documents: keys and kinds, splits by last four, receipts joining a card,
// status around a year, balance sources, merges (cycles, split keys, targets without documents),
// the order, open events, and a real library's merge table.
#include "accounts/CalendarAccount.h"

#include "people/EntityName.h"
#include "store/ImportStore.h"
#include "store/money/CategoryStore.h"
#include "testing/DocumentStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qor {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// CalendarAccount rather than the test's.
inline void PrintTo(const CalendarAccount& a, std::ostream* out) {
    *out << a.id << " (" << a.institution << ", " << a.type << ", " << a.number.value_or("-") << ", "
         << a.sources.size() << " sources, " << rawValue(a.status) << ")";
}
} // namespace qor

namespace qor::test {
namespace {

using Merges = std::map<std::string, std::string>;

// Spelled out here because the prefix in the code is local to its own source file; the tests thus
// pin the exact text shown.
const std::string bullets = "\u2022\u2022\u2022\u2022 ";

// Keeps the order of the accounts, so each comparison of ids also checks the sorting.
std::vector<std::string> ids(const std::vector<CalendarAccount>& accounts) {
    std::vector<std::string> out;
    for (const CalendarAccount& a : accounts) out.push_back(a.id);
    return out;
}

// Noon on 2025-06-15 in the test's zone.
CalendarClock::time_point noon() {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so 125 and 5 mean June 2025.
    t.tm_year = 125;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 12;
    // Lets mktime work out whether daylight saving time applies.
    t.tm_isdst = -1;
    // mktime reads the zone that SetUp sets, so the fixed moment depends on SetUp having run.
    return CalendarClock::from_time_t(std::mktime(&t));
}

class CalendarAccountTest : public ::testing::Test {
protected:
    // A fixed zone makes the day counts independent of the computer the tests run on; tzset makes
    // the C library take up the new value.
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }

    // The reference points into the documents vector and holds only until the next document is
    // added. Tests therefore change the card right away, or copy the id out.
    CalendarAccountDocument& statement(const std::string& type, const std::string& institution,
                                       std::optional<std::string> date, std::optional<std::string> number = {}) {
        CalendarAccountDocument document;
        // Ids count from 1 in library order and start again after documents.clear().
        document.id = std::int64_t(documents.size()) + 1;
        document.name = institution + " " + date.value_or("undated") + ".pdf";
        // The derivation takes its dates from this field; build doesn't read the card's own date.
        document.date = date;
        document.card.type = DocumentKind::namedOrOther(type);
        document.card.date = CardDay::fromText(date);
        // A statement is attached whatever the type, so its institution counts even when empty. A
        // test that wants the issuer to be used resets the statement.
        CardStatement s;
        s.institution = institution;
        s.accountNumber = std::move(number);
        document.card.statement = s;
        documents.push_back(document);
        return documents.back();
    }
    // A receipt's type has no account kind, so it reaches an account only through the last four of
    // its payment.
    CalendarAccountDocument& receipt(const std::string& method, const std::string& four, std::string date) {
        CalendarAccountDocument document;
        document.id = std::int64_t(documents.size()) + 1;
        document.name = "receipt " + date + ".pdf";
        document.date = date;
        document.card.type = DocumentKind::receipt;
        CardPayment p;
        p.method = method;
        p.lastFour = four;
        p.cents = 1250;
        document.card.payments = {p};
        documents.push_back(document);
        return documents.back();
    }
    std::vector<CalendarAccount> build(const Merges& merges = {},
                                       const EntityResolver& resolver = EntityResolver({}, {}, {})) {
        return CalendarAccount::build(documents, merges, noon(), resolver);
    }
    // Returns a reference into the argument. With a temporary, the result has to be copied or used
    // within the same expression, as the tests do.
    const CalendarAccount& only(const std::vector<CalendarAccount>& accounts) {
        EXPECT_EQ(accounts.size(), 1u);
        return accounts.front();
    }

    std::vector<CalendarAccountDocument> documents;
};

TEST(CalendarAccountKeys, NameKeysWordsAndKinds) {
    // Covers punctuation dropped without a gap, runs of spaces, a tab and a line break that don't
    // separate, accented letters kept and lowered, and names that leave nothing.
    const std::pair<std::string, std::string> names[] = {
        {"First-National Bank, N.A.", "firstnational bank na"},
        {"  MAPLE   Bank ", "maple bank"},
        {"Maple\tBank\nLtd", "maplebankltd"},
        {"Crédit Agricole", "crédit agricole"},
        {"ÖSTERREICHISCHE Post", "österreichische post"},
        {"***", ""},
        {"", ""},
    };
    for (const auto& [name, key] : names) EXPECT_EQ(accountNameKey(name), key) << name;

    // Words keep their case, and digits count as word characters: "401(k)" gives "401" and "k".
    EXPECT_EQ(accountWords("Roth-IRA, 401(k) über"), (std::vector<std::string>{"Roth", "IRA", "401", "k", "über"}));
    EXPECT_TRUE(accountWords(" -- ").empty());

    struct Kind {
        std::string cardType;
        std::optional<std::string> accountType;
        std::optional<std::string> kind;
    };
    // The telling rows are "Loan card", which stays a credit card because its text isn't read;
    // "Irate brokerage", where "ira" is only part of a word; "savings" on an account statement,
    // which doesn't change a merchant; and a receipt, which has no kind whatever its text says.
    const Kind kinds[] = {
        {"bank_statement", std::nullopt, "checking"},
        {"bank_statement", "High-Yield SAVINGS", "savings"},
        {"bank_statement", "Home Mortgage", "mortgage"},
        {"bank_statement", "Student Loan", "loan"},
        {"card_statement", "Loan card", "credit_card"},
        {"investment_statement", "Roth IRA", "retirement"},
        {"investment_statement", "Irate brokerage", "investment"},
        {"investment_statement", "401(k) plan", "retirement"},
        {"investment_statement", "Retirement", "retirement"},
        {"utility_bill", std::nullopt, "utility"},
        {"insurance", std::nullopt, "insurance"},
        {"invoice", std::nullopt, "merchant"},
        {"account_statement", "savings", "merchant"},
        {"receipt", "checking", std::nullopt},
        {"other", std::nullopt, std::nullopt},
    };
    for (const Kind& k : kinds) {
        DocumentCard card;
        card.type = DocumentKind::namedOrOther(k.cardType);
        // Rows without an account type get no statement at all, which covers the path where there
        // is no text to read.
        if (k.accountType) {
            card.statement = CardStatement{};
            card.statement->accountType = k.accountType;
        }
        EXPECT_EQ(CalendarAccount::kind(card), k.kind) << k.cardType << " " << k.accountType.value_or("-");
    }
}

TEST_F(CalendarAccountTest, InstitutionKeysAndWhatGivesNoAccount) {
    // The number ends in 6789, the part that is shown. With only one four for this company, the
    // key stays without a '#'.
    statement("bank_statement", "First-National Bank, N.A.", "2025-05-01", "000123456789");
    statement("bank_statement", "", "2025-05-02").card.issuer = "Issuer Bank"; // empty institution wins
    CalendarAccountDocument& issuerOnly = statement("utility_bill", "", "2025-05-03");
    // With no statement the issuer names the account.
    issuerOnly.card.statement.reset();
    issuerOnly.card.issuer = "City Power";
    // A tax document isn't among the statement-like types, so it adds nothing.
    statement("tax_document", "Revenue Office", "2025-05-04");

    const auto accounts = build();
    // Two accounts from four documents, sorted by institution, "City Power" before "First-National
    // Bank, N.A.".
    EXPECT_EQ(ids(accounts), (std::vector<std::string>{"utility:city power", "checking:firstnational bank na"}));
    EXPECT_EQ(accounts[1].institution, "First-National Bank, N.A.");
    EXPECT_EQ(accounts[1].number, bullets + "6789");
    EXPECT_FALSE(accounts[0].number);

    documents.clear();
    EXPECT_TRUE(build().empty());
    receipt("Visa", "", "2025-05-01");
    EXPECT_TRUE(build().empty()) << "a payment without a last four adds nothing";
}

TEST_F(CalendarAccountTest, SplitByLastFourAndReceiptsJoiningByCard) {
    // The fours 1111 and 2222 under one name are what makes this company split. The third
    // statement's "12" is too short to give a four.
    statement("card_statement", "Maple Bank", "2025-01-10", "4111 1111 1111 1111");
    statement("card_statement", "Maple Bank", "2025-01-12", "5500 0000 0000 2222");
    const std::int64_t noFour = statement("card_statement", "Maple Bank", "2025-01-14", "12").id;
    // Dated after the statement it joins, so it leads that account's sources and gives it its
    // name.
    const std::int64_t joined = receipt("MAPLE VISA", "2222", "2025-03-01").id;
    // No statement has 7777 or 8888, so each forms its own account; this one also lacks a method
    // and is called "Card".
    receipt("", "7777", "2025-02-01");
    receipt("Amex Gold", "8888", "2025-02-02");

    // Both remaining "Maple Bank" accounts tie on the name, so the id orders them, and the plain
    // key sorts before the longer "#1111" key.
    const auto accounts = build();
    // Case-sensitive order by institution: "MAPLE VISA" before "Maple Bank".
    ASSERT_EQ(ids(accounts),
              (std::vector<std::string>{"credit_card:8888", "credit_card:7777", "credit_card:maple bank#2222",
                                        "credit_card:maple bank", "credit_card:maple bank#1111"}));
    EXPECT_EQ(accounts[0].institution, "Amex Gold");
    EXPECT_EQ(accounts[1].institution, "Card");
    EXPECT_EQ(accounts[1].type, "credit_card");
    EXPECT_EQ(accounts[1].number, bullets + "7777");
    // The receipt newer than the statement heads the account: its method names it, the four stays.
    EXPECT_EQ(accounts[2].institution, "MAPLE VISA");
    // Both entries of this group carry the same masked number, so it doesn't matter which of them
    // heads the account.
    EXPECT_EQ(accounts[2].number, bullets + "2222");
    ASSERT_EQ(accounts[2].sources.size(), 2u);
    EXPECT_EQ(accounts[2].sources[0].id, joined);
    // Without a four the statement stays on the plain key and shows no number.
    EXPECT_EQ(accounts[3].sources,
              (std::vector<CalendarAccountSource>{{noFour, "Maple Bank 2025-01-14.pdf", std::string("2025-01-14")}}));
    EXPECT_FALSE(accounts[3].number);
}

TEST_F(CalendarAccountTest, CardStatementFourFromKeyNumbersAndSharedFours) {
    // No account number: the first key number that some payment carries is the four.
    CalendarAccountDocument& keyed = statement("card_statement", "Birch Card", "2025-01-10");
    // 0000 is on no payment and is passed over. Both others are, and 3333 comes first in the list,
    // even though the receipt for 4444 was added first.
    keyed.card.keyNumbers = {"0000", "3333", "4444"};
    receipt("Birch", "4444", "2025-01-20");
    receipt("Birch", "3333", "2025-01-21");
    // Two issuers share a four: receipts go to the later statement in library order.
    statement("card_statement", "Alder Card", "2025-01-01", "9999");
    // Replaces Alder Card as the owner of 9999, because the later statement overwrites the earlier
    // one in the lookup.
    statement("card_statement", "Cedar Card", "2025-01-02", "9999");
    // Older than Cedar's statement, so it is expected as the second source there.
    const std::int64_t shared = receipt("Visa", "9999", "2024-12-30").id;

    const auto accounts = build();
    // 4444 is only a payment, never the statement's four: its receipt forms a card account of its own.
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"credit_card:alder card", "credit_card:4444",
                                                       "credit_card:birch card", "credit_card:cedar card"}));
    // The receipt's payment method names the account, as no statement does.
    EXPECT_EQ(accounts[1].institution, "Birch");
    EXPECT_EQ(accounts[2].number, bullets + "3333");
    // The statement itself and the receipt paid with 3333.
    EXPECT_EQ(accounts[2].sources.size(), 2u);
    EXPECT_EQ(accounts[0].sources.size(), 1u);
    ASSERT_EQ(accounts[3].sources.size(), 2u);
    EXPECT_EQ(accounts[3].sources[1].id, shared);
}

TEST_F(CalendarAccountTest, StatusAroundAYear) {
    // The boundary lies between 365 and 366 days. Text that isn't a date and a missing date both
    // count as unknown.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"2024-06-15", "active"},  // exactly 365 days before
        {"2024-06-14", "unknown"}, // 366 days
        {"2026-01-01", "active"},  // in the future
        {"2025-06-15", "active"},  {"last spring", "unknown"}, {std::nullopt, "unknown"},
    };
    for (const auto& [date, status] : cases) {
        // Each case needs a library of its own; leftover documents would join the same account and
        // decide its status.
        documents.clear();
        statement("utility_bill", "City Power", date);
        EXPECT_EQ(rawValue(only(build()).status), status) << date.value_or("none");
    }
    // The newest dated document decides, an undated one sorting last.
    documents.clear();
    // Added oldest last on purpose: the derivation has to sort them itself. The newest,
    // 2025-01-01, is 165 days back and makes the account active, which the one from 2023 would
    // not.
    statement("utility_bill", "City Power", std::nullopt);
    statement("utility_bill", "City Power", "2023-01-01");
    statement("utility_bill", "City Power", "2025-01-01");
    EXPECT_EQ(only(build()).status, CalendarAccount::Status::active);
}

TEST_F(CalendarAccountTest, BalanceHolderAndSummarySources) {
    // Newest statement with a closing balance: that balance, its currency and date.
    CalendarAccountDocument& older = statement("bank_statement", "Maple Bank", "2025-04-30", "1234");
    older.card.statement->closingCents = 100;
    // Only the older statement has a holder and a summary. The holder is still found, while the
    // summary is not, since that is read from the newest statement alone.
    older.card.statement->accountHolder = "Ana Ortiz";
    older.card.summary = "April statement";
    CalendarAccountDocument& newer = statement("bank_statement", "Maple Bank", "2025-05-31", "1234");
    newer.card.statement->closingCents = 250'000;
    newer.card.currency = "KWD";
    const CalendarAccount closing = only(build());
    EXPECT_EQ(closing.balanceCents, 250'000);
    EXPECT_EQ(closing.currency, "KWD");
    EXPECT_EQ(closing.balanceDate, "2025-05-31");
    EXPECT_EQ(closing.holder, "Ana Ortiz") << "the first statement that names a holder";
    EXPECT_FALSE(closing.summary) << "the newest statement's summary is empty";

    // No closing balance on the newest: a card statement's total.
    documents.clear();
    CalendarAccountDocument& card = statement("card_statement", "Oak Card", "2025-03-01", "4321");
    // The older card carries a currency that must not show up in the result: the newest card's
    // total is used, and its missing currency stays missing.
    card.card.totalCents = 4'200;
    card.card.currency = "EUR";
    card.card.summary = "Card statement";
    statement("card_statement", "Oak Card", "2025-04-01", "4321");
    documents.back().card.totalCents = 5'100;
    documents.back().card.summary = "Newest";
    const CalendarAccount total = only(build());
    EXPECT_EQ(total.balanceCents, 5'100);
    EXPECT_EQ(total.currency, std::nullopt);
    EXPECT_EQ(total.balanceDate, "2025-04-01");
    EXPECT_EQ(total.summary, "Newest");

    // Neither: no balance, currency or balance date.
    documents.clear();
    // A utility bill's total isn't a balance; only a closing balance or a card statement's total
    // is.
    statement("utility_bill", "City Power", "2025-03-01").card.totalCents = 8'000;
    documents.back().card.currency = "USD";
    const CalendarAccount none = only(build());
    EXPECT_FALSE(none.balanceCents);
    EXPECT_FALSE(none.currency);
    EXPECT_FALSE(none.balanceDate);
}

TEST_F(CalendarAccountTest, MergesFoldAccountsAndKeepTheirKeepers) {
    statement("bank_statement", "Maple Bank", "2025-01-01");
    statement("bank_statement", "Birch Bank", "2025-02-01");
    statement("utility_bill", "City Power", "2025-03-01");

    // A stored merge joins one account into another; the target keeps its name and lists the keeper.
    auto accounts = build({{"checking:birch bank", "checking:maple bank"}});
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"utility:city power", "checking:maple bank"}));
    EXPECT_EQ(accounts[1].institution, "Maple Bank");
    EXPECT_EQ(accounts[1].sources.size(), 2u);
    EXPECT_EQ(accounts[1].keepers, (std::vector<std::string>{"checking:maple bank"}));
    // An account that no stored merge touches has no keepers.
    EXPECT_TRUE(accounts[0].keepers.empty());

    // A target without documents of its own: the account carries its id, named by its newest document.
    accounts = build({{"checking:birch bank", "checking:gone"}, {"checking:maple bank", "checking:gone"}});
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"checking:gone", "utility:city power"}));
    EXPECT_EQ(accounts[0].institution, "Birch Bank");

    // A cycle ends after sixteen links and loses no document.
    accounts = build({{"checking:birch bank", "checking:maple bank"}, {"checking:maple bank", "checking:birch bank"}});
    std::size_t sources = 0;
    for (const CalendarAccount& a : accounts) sources += a.sources.size();
    EXPECT_EQ(sources, 3u);
    Merges ring;
    // A straight chain from k0 to k40, longer than the limit, so the walk from k0 stops at k16.
    for (int i = 0; i < 40; ++i) ring["k" + std::to_string(i)] = "k" + std::to_string(i + 1);
    EXPECT_EQ(CalendarAccount::resolve("k0", ring), "k16");
    EXPECT_EQ(CalendarAccount::resolve("k0", {{"k0", "k0"}}), "k0");
}

TEST_F(CalendarAccountTest, MergesFollowSplitKeysAndResolverSpellings) {
    statement("card_statement", "Maple Bank", "2025-01-10", "1111");
    statement("card_statement", "Maple Bank", "2025-01-12", "2222");
    statement("card_statement", "Oak Card", "2025-01-13", "3333");
    // Merged before the account split by four: both split keys follow the merge.
    auto accounts = build({{"credit_card:maple bank", "credit_card:oak card"}});
    EXPECT_EQ(ids(accounts), (std::vector<std::string>{"credit_card:oak card"}));
    // A merge into the base of split keys goes to its first split key.
    accounts = build({{"credit_card:oak card", "credit_card:maple bank"}});
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"credit_card:maple bank#1111", "credit_card:maple bank#2222"}));
    // The 1111 statement and Oak Card's.
    EXPECT_EQ(accounts[0].sources.size(), 2u);
    // The keeper is the target as stored, the base key, and not the split key the merge was
    // redirected to; unmerging needs the stored one.
    EXPECT_EQ(accounts[0].keepers, (std::vector<std::string>{"credit_card:maple bank"}));

    // Two spellings grouped under one root fold into one account under the smaller key, or under
    // the key a stored merge targets.
    documents.clear();
    // The names give different keys, "utility:city power co" and "utility:citypower", so only the
    // resolver can bring them together.
    statement("utility_bill", "City Power Co", "2025-01-01");
    statement("utility_bill", "CityPower", "2025-02-01");
    const EntityResolver resolver(
        {{"City Power Co", 1}, {"CityPower", 1}},
        {EntityDecision::ordered(EntityName::key("City Power Co"), EntityName::key("CityPower"), true)}, {});
    EXPECT_EQ(ids(build({}, resolver)), (std::vector<std::string>{"utility:city power co"}));
    // "utility:x" has no documents. Its merge matters only because its target becomes a keeper,
    // which then wins over the smaller key.
    EXPECT_EQ(ids(build({{"utility:x", "utility:citypower"}}, resolver)),
              (std::vector<std::string>{"utility:citypower"}));
    // Different kinds never fold.
    statement("insurance", "CityPower", "2025-02-01");
    EXPECT_EQ(build({}, resolver).size(), 2u);
}

TEST_F(CalendarAccountTest, OpenEventsOfTheSources) {
    // The first document gets id 1, which the events below refer to.
    statement("utility_bill", "City Power", "2025-06-01");
    const CalendarAccount account = only(build());
    // Every event has the same due date, so only the document id, the status and the snooze can
    // decide the outcome. Without a status, the event carries no state at all.
    const auto event = [](std::int64_t id, std::optional<EventStatus> status, std::optional<std::string> snoozed) {
        CalendarEvent e;
        e.id = id;
        e.dueDate = "2025-06-20";
        if (status) {
            EventState state;
            state.status = *status;
            state.snoozedUntil = std::move(snoozed);
            e.state = state;
        }
        return e;
    };
    const std::vector<CalendarEvent> events = {
        event(1, std::nullopt, std::nullopt),              // pending, no state
        event(1, EventStatus::acknowledged, "2025-06-15"), // snoozed until today: open
        event(1, EventStatus::pending, "2025-06-16"),      // snoozed past today
        event(1, EventStatus::completed, std::nullopt),    // done
        event(2, std::nullopt, std::nullopt),              // another document
        event(-1, std::nullopt, std::nullopt),             // a manual event
    };
    const auto open = account.openEvents(events, noon());
    ASSERT_EQ(open.size(), 2u);
    // Comparing whole events in their places also shows that the input order is kept.
    EXPECT_EQ(open[0], events[0]);
    EXPECT_EQ(open[1], events[1]);
}

class CalendarAccountLibraryTest : public DocumentStoreTest {};

TEST_F(CalendarAccountLibraryTest, LoadsSavedDocumentsAndStoredMerges) {
    // Goes through a real store, so what is checked includes how cards, rows and merges are read
    // back.
    DocumentCard maple = cardOf("bank_statement", 1000, "2025-01-31", "Maple Bank");
    maple.statement = CardStatement{};
    maple.statement->institution = "Maple Bank";
    // The last four digits run across the space in the printed number: "3249 31" gives 4931.
    maple.statement->accountNumber = "DE44 5001 0517 5407 3249 31";
    maple.statement->closingCents = 123'456;
    addSaved("maple-jan.pdf", maple);
    // This card gets no explicit CardStatement here, and so no account number to show.
    DocumentCard birch = cardOf("bank_statement", 1000, "2025-02-28", "Birch Bank");
    const std::int64_t birchID = addSaved("birch-feb.pdf", birch);
    // A document of type "other" has no account kind and must not appear.
    addSaved("notes.pdf", cardOf("other", std::nullopt, "2025-02-01", "Nobody"));

    auto accounts = CalendarAccount::load(*store);
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"checking:birch bank", "checking:maple bank"}));
    EXPECT_EQ(accounts[1].number, bullets + "4931");
    EXPECT_EQ(accounts[1].balanceCents, 123'456);

    // The target is also in the list of accounts to merge, and must come out as the surviving
    // account.
    store->categories().mergeAccounts({"checking:birch bank", "checking:maple bank"}, "checking:maple bank");
    accounts = CalendarAccount::load(*store);
    ASSERT_EQ(ids(accounts), (std::vector<std::string>{"checking:maple bank"}));
    // February is newer than January, so Birch Bank's document leads the merged sources.
    EXPECT_EQ(accounts[0].sources.front().id, birchID);
    EXPECT_EQ(accounts[0].keepers, (std::vector<std::string>{"checking:maple bank"}));

    // Unmerging by the keepers alone has to undo the merge completely, which brings both accounts
    // back.
    for (const std::string& keeper : accounts[0].keepers) store->categories().unmergeAccounts(keeper);
    EXPECT_EQ(CalendarAccount::load(*store).size(), 2u);
}

} // namespace
} // namespace qor::test
