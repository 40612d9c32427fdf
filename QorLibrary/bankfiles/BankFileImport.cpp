#include "bankfiles/BankFileImport.h"

#include "base/HomeCurrency.h"
#include "ledger/PostingSummary.h"
#include "store/ImportStore.h"
#include "store/books/BankLineStore.h"
#include "store/books/ChartOfAccountsStore.h"
#include "store/money/CoverageStore.h"

#include <algorithm>

namespace qor {

namespace {

// Files this long say how far their read has come; shorter ones are read before a word could help.
constexpr std::size_t longRows = 50000;
constexpr std::size_t longText = 4u << 20;

// Hands a long read's progress on, each thousandth once, and stops it when asked.
class ReadProgress {
public:
    ReadProgress(std::stop_token stop, const std::function<void(int)>& told, bool tells)
        : stop(std::move(stop)), told(told), tells(tells) {}
    void tellFrom(bool on) { tells = tells || on; }
    // The part of the read the next steps make, in thousandths.
    void phase(int from, int to) {
        start = from;
        span = to - from;
    }
    void operator()(std::size_t done, std::size_t total) {
        if (stop.stop_requested()) throw BankReadStopped{};
        if (!tells || !told || total == 0) return;
        const int now = start + static_cast<int>(static_cast<double>(span) * static_cast<double>(done) /
                                                 static_cast<double>(total));
        if (now == last) return;
        last = now;
        told(now);
    }

private:
    std::stop_token stop;
    const std::function<void(int)>& told;
    bool tells;
    int start = 0, span = 1000, last = -1;
};

// Two mappings that read the same lines but for the sign of charges.
bool readsAlike(BankCSVMapping a, BankCSVMapping b) {
    a.chargesPositive = b.chargesPositive = false;
    a.dayOrderKnown = b.dayOrderKnown = false;
    a.recordTypeChosen = b.recordTypeChosen = false;
    a.datePatternTyped = b.datePatternTyped = false;
    return a == b;
}

// Two mappings that take the money from the same columns.
bool sameMoney(const BankCSVMapping& a, const BankCSVMapping& b) {
    return a.amount == b.amount && a.debit == b.debit && a.credit == b.credit && a.direction == b.direction &&
           a.balance == b.balance && a.fee == b.fee && a.feeTakenOff == b.feeTakenOff;
}

// The top rows of a text, split at a separator, enough to find a header.
BankRows topRows(const std::string& text, const std::string& delimiter) {
    std::size_t end = 0;
    for (std::size_t lines = 0; end < text.size() && lines < bankHeaderSearchRows + 1; ++end)
        if (text[end] == '\n') ++lines;
    BankRows rows = BankCSV::rows(text.substr(0, end), delimiter);
    if (rows.size() > bankHeaderSearchRows) rows.resize(bankHeaderSearchRows);
    return rows;
}

// The mapping as the import confirms it: a day order that the file's own dates settled is known for
// the next file of the same layout, whose dates may not settle it.
BankCSVMapping confirmedMapping(const BankImportRead& read) {
    BankCSVMapping mapping = read.mapping;
    if (read.file.dayOrder == DayOrder::dayFirst || read.file.dayOrder == DayOrder::monthFirst)
        mapping.dayOrderKnown = true;
    // So is the way its rows run, for a file whose lines all fall on one day.
    if (read.file.balances && read.file.balances->orderShown && !read.file.balances->eitherSign)
        mapping.newestFirst = read.file.balances->newestFirst;
    return mapping;
}

// The lines read taken against the account: their sign guessed by its known lines when asked,
// their statuses against its lines, and the other account that holds most of them.
void againstAccount(BankImportRead& read, const BankImportOrder& order) {
    // Lines far from the file's days match none of its lines; leaving them out changes no answer.
    const std::vector<BankImport> near = importsNear(read.unturned.parsed->lines, *order.imports);
    std::vector<BankImport> existing;
    for (const BankImport& line : near)
        if (order.account && line.accountID == *order.account) existing.push_back(line);
    if (order.guessSign) {
        std::vector<BankLine> known;
        if (const auto found = order.statements->find(order.account.value_or(0)); found != order.statements->end())
            known = found->second;
        for (const BankImport& line : existing) known.push_back({line.date, "", line.cents, std::nullopt});
        read.mapping.chargesPositive = BankFileReading::chargesPositive(read.unturned, known, order.card);
    }
    // Charges written positive turn every amount read; the rows read and set aside are the same.
    read.file = BankFileReading::withSign(read.unturned, read.mapping.chargesPositive, order.card);
    read.file.mapping = read.mapping;
    read.statuses = std::make_shared<const std::vector<BankCSV::Status>>(
        BankCSV::statuses(read.file.parsed->lines, bankLinesOf(existing), true));
    read.held = accountHoldingLines(read.file.parsed->lines, near, order.account);
}

std::vector<LedgerAccount> activeBankAccounts(ImportStore& store) {
    std::vector<LedgerAccount> active;
    for (LedgerAccount& account : store.chart().bankAccounts())
        if (account.active) active.push_back(std::move(account));
    return active;
}

} // namespace

BankFileImport::BankFileImport(BankFile file, BankMappingMemory memory)
    : file_(std::move(file)), memory(std::move(memory)) {}

BankImportBooks BankFileImport::load(ImportStore& store) {
    BankImportBooks books;
    books.accounts = activeBankAccounts(store);
    books.imports = std::make_shared<const std::vector<BankImport>>(store.bankLines().bankImports());
    std::map<std::int64_t, std::vector<BankLine>> statements;
    for (auto& [account, lines] : store.coverage().statementBankLines())
        if (std::any_of(books.accounts.begin(), books.accounts.end(),
                        [&](const LedgerAccount& a) { return a.id == account; }))
            statements.emplace(account, std::move(lines));
    books.statements = std::make_shared<const std::map<std::int64_t, std::vector<BankLine>>>(std::move(statements));
    return books;
}

// The mapping confirmed before for the file's header, found under any of the separators; its own
// separator, when it has one, is the one its header was found under. Top rows too wide at a
// separator hold no header under it: at the file's own, the split of the whole file says why.
std::optional<BankCSVMapping> BankFileImport::rememberedMapping() const {
    const std::string own = BankCSV::delimiter(file_.text);
    std::vector<std::string> splits{own};
    for (const char* other : {",", ";", "\t"})
        if (other != own) splits.push_back(other);
    for (const std::string& delimiter : splits) {
        BankRows top;
        try {
            top = topRows(file_.text, delimiter);
        } catch (const BankCSV::SplitRefused&) {
            continue;
        }
        std::optional<BankCSVMapping> found = qor::rememberedMapping(top, memory);
        if (!found) continue;
        if (delimiter != own) found->delimiter = delimiter;
        return found;
    }
    return std::nullopt;
}

BankImportRead BankFileImport::read(const BankImportOrder& given, std::stop_token stop,
                                    const std::function<void(int)>& told) const {
    const BankImportRead& from = *given.from;
    const std::string& text = file_.text;
    BankImportRead read;
    BankImportOrder started = given;
    if (given.first) {
        const std::optional<BankCSVMapping> remembered = rememberedMapping();
        started.mapping = remembered.value_or(BankCSVMapping{});
        started.guess = !remembered;
    }
    const std::string delimiter = BankCSV::delimiter(text, started.mapping);
    // A file in a code page is read again in the one the mapping names.
    std::optional<std::string> again;
    read.encoding = file_.encoding;
    if (started.mapping.encoding && *started.mapping.encoding != file_.encoding)
        if ((again = readAgainAs(text, file_.encoding, *started.mapping.encoding)))
            read.encoding = *started.mapping.encoding;
    const bool split = from.rows->empty() || delimiter != from.delimiter || read.encoding != from.encoding;
    ReadProgress progress(stop, told, text.size() > longText || from.rows->size() > longRows);
    if (split) {
        progress.phase(0, 300);
        read.rows =
            std::make_shared<const BankRows>(BankCSV::rows(again ? *again : text, delimiter, std::ref(progress)));
    } else {
        read.rows = from.rows;
    }
    again.reset();
    read.delimiter = delimiter;
    progress.tellFrom(read.rows->size() > longRows);
    const BankFileReading reading(read.rows, delimiter == ";", HomeCurrency::cachedCode());
    // A file read at another separator has other columns: they are guessed again from its new rows.
    if (started.guess) {
        const BankColumnGuess guess = reading.guess();
        started.mapping = guess.mapping;
        if (!given.first || delimiter != BankCSV::delimiter(text)) started.mapping.delimiter = delimiter;
        started.lines = guess.dateFound;
        read.dateFound = guess.dateFound;
        read.amountUnsure = guess.amountUnsure;
        read.feeUnsure = guess.feeUnsure;
        read.signUnsure = guess.signUnsure;
    } else {
        read.amountUnsure = from.amountUnsure && sameMoney(from.mapping, started.mapping);
        read.feeUnsure = from.feeUnsure && sameMoney(from.mapping, started.mapping);
        read.signUnsure = from.signUnsure && sameMoney(from.mapping, started.mapping);
        if (!given.first) started.mapping = withColumnsChanged(*read.rows, from.mapping, started.mapping);
    }
    const BankImportOrder& order = started;
    read.mapping = order.mapping;
    const bool reuse = !split && from.linesRead && readsAlike(from.mapping, order.mapping) && order.lines;
    read.linesRead = order.lines;
    if (reuse) {
        read.unturned = from.unturned;
    } else if (order.lines) {
        progress.phase(split ? 300 : 0, 1000);
        read.unturned = reading.read(order.mapping, std::ref(progress));
    }
    if (stop.stop_requested()) throw BankReadStopped{};
    againstAccount(read, order);
    return read;
}

std::optional<std::int64_t> BankFileImport::suggestedTarget(const BankImportRead& read, const BankImportBooks& books) {
    const std::optional<std::int64_t> suggested =
        suggestedAccount(read.file.parsed->lines, *books.imports, *books.statements);
    const bool listed = suggested && std::any_of(books.accounts.begin(), books.accounts.end(),
                                                 [&](const LedgerAccount& a) { return a.id == *suggested; });
    if (!listed) return std::nullopt;
    return suggested;
}

BankImportDone BankFileImport::commit(ImportStore& store, const BankImportRead& read,
                                      const BankImportTarget& target) const {
    BankImportDone done;
    if (target.account) {
        done.account = *target.account;
        done.result = store.bankLines().importBankLines(*read.file.parsed, done.account, file_.sha256);
    } else {
        NewAccountImport made =
            store.bankLines().importBankLinesIntoNewAccount(*read.file.parsed, target.name, target.card, file_.sha256);
        done.account = made.account;
        done.result = std::move(made.result);
    }
    done.summary = bankImportSummary(done.result);
    done.mapping = confirmedMapping(read);
    return done;
}

void BankFileImport::remember(const BankImportDone& done, const BankImportRead& read) const {
    rememberMapping(done.mapping, *read.rows, memory);
}

namespace {

// A read whose amounts the file's own figures do not bear out, as the review warns of it.
bool figuresPart(const BankFileRead& file, bool card) {
    if (file.balances && (!file.balances->disagreeing.empty() || (file.balances->turned && !card))) return true;
    // Nor a sign that rests on an order of the rows nothing in the file shows.
    if (file.balances && file.balances->eitherSign && !card) return true;
    return std::any_of(file.stated.begin(), file.stated.end(), [](const BankStatedCheck& c) { return !c.agrees(); });
}

// A guessed column the kept mapping has no use for yet.
std::optional<std::int64_t> freeColumn(const std::optional<std::int64_t>& guessed, const BankCSVMapping& mapping) {
    if (!guessed) return std::nullopt;
    for (const auto& used :
         {std::optional<std::int64_t>(mapping.date), std::optional<std::int64_t>(mapping.description), mapping.amount,
          mapping.debit, mapping.credit, mapping.currency, mapping.direction, mapping.status, mapping.balance,
          mapping.recordType, mapping.fee})
        if (used == guessed) return std::nullopt;
    return guessed;
}

} // namespace

FetchedBankImport BankFileImport::importFetched(ImportStore& store, const BankCSVMapping& mapping,
                                                std::int64_t account) const {
    const BankImportBooks books = load(store);
    BankImportOrder order;
    order.from = std::make_shared<const BankImportRead>();
    order.mapping = mapping;
    order.account = account;
    order.card = std::any_of(books.accounts.begin(), books.accounts.end(), [&](const LedgerAccount& a) {
        return a.id == account && a.type == AccountType::liability;
    });
    order.imports = books.imports;
    order.statements = books.statements;
    auto read = std::make_shared<const BankImportRead>(this->read(order));
    const bool recordTypeOpen = !mapping.recordType && !mapping.recordTypeChosen;
    if (!mapping.balance || recordTypeOpen) {
        const BankCSVMapping guessed =
            BankFileReading(read->rows, read->delimiter == ";", HomeCurrency::cachedCode()).guess().mapping;
        BankCSVMapping checked = mapping;
        if (!checked.balance) checked.balance = freeColumn(guessed.balance, mapping);
        if (recordTypeOpen) checked.recordType = freeColumn(guessed.recordType, mapping);
        if (!(checked == mapping)) {
            order.from = read;
            order.mapping = checked;
            read = std::make_shared<const BankImportRead>(this->read(order));
        }
    }
    FetchedBankImport fetched{std::nullopt, read->file.balances, read->file.stated};
    if (!figuresPart(read->file, order.card)) fetched.done = commit(store, *read, BankImportTarget{account, "", false});
    return fetched;
}

} // namespace qor
