/*
 * Turns a phone's request into a reply and, for a document, the file's bytes beside it. A request
 * enters through handle, which looks the pin up, answers a hello or an unpairing itself and passes
 * the rest to dispatch with the open store. Code below handle throws a Refusal to stop early, and
 * handle turns it into a refused reply. The free functions shape library rows, cards and answers
 * into what the link carries. Questions share one process-wide flag, so a second one is refused
 * while the first is being answered.
 */
#include "phoneaccess/PhoneService.h"

#include "phoneaccess/PhoneAccess.h"
#include "phoneaccess/PhoneLibrary.h"

#include "base/CalendarDay.h"
#include "base/PlainError.h"
#include "calendar/CalendarDays.h"
#include "intake/ImportIntake.h"
#include "mail/StagingFolders.h"
#include "search/LibrarySearch.h"
#include "store/ImportStore.h"
#include "store/core/ImportStatus.h"
#include "store/documents/DocumentStore.h"
#include "store/money/DueEventStore.h"
#include "store/documents/LibraryRowStore.h"
#include "store/documents/PaperTrailStore.h"
#include "custody/Custody.h"
#include "vault/VaultCrypto.h"

#include "QorLink/link/LinkFrame.h"
#include "QorLink/sealing/SealedScan.h"

#include <QorInference/ModelStore.h>
#include <platform/KeepAwake.h>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>

namespace qor {

namespace {

// Shared by the whole process, not kept per service: ask turns it on and the end of Answering
// turns it off.
std::atomic<bool> answeringFlag{false};

Refusal refusal(Refusal::Reason reason, const std::string& text) { return Refusal{reason, text}; }

LinkReply refusedReply(const Refusal& refusal) { return LinkReply{LinkReply::Refused{refusal}}; }

bool isPDF(const Bytes& bytes) {
    static constexpr std::string_view signature = "%PDF-";
    // The size is compared first, since std::equal would read past the end of a body shorter than
    // the five bytes of the signature.
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// A card's day in the locale's abbreviated date style; a kept text that names no day as it is.
std::string dayText(const CardDay& cardDay) {
    const std::optional<CalendarDay> day = cardDay.day();
    if (!day) return cardDay.text();
    // Noon UTC, written by a formatter set to UTC, keeps the day the same whatever zone the
    // computer is in. In a zone 13 hours ahead, noon on 5 March would otherwise be written as 6
    // March.
    const auto noon = std::chrono::sys_seconds(day->days()) + std::chrono::hours(12);
    const std::time_t moment = noon.time_since_epoch().count();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    if (!format) return cardDay.text();
    // The formatter takes ownership of the zone, so it isn't freed here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString written;
    // ICU counts milliseconds since the epoch where time_t counts seconds, hence the factor of
    // 1000.
    format->format(static_cast<UDate>(moment) * 1000.0, written);
    std::string result;
    written.toUTF8String(result);
    return result;
}

// Holds the one phone question answered at a time, and the count that keeps the AI mode as it is.
class Answering {
public:
    // To be made only by the caller that has just turned answeringFlag on. It doesn't check the
    // flag, and its end clears it, so one made by a caller that lost the race would release the
    // winner's hold.
    explicit Answering(PhoneLibrary& library) : library(library) { library.answerWritten(true); }
    ~Answering() {
        // The count is given back before the flag is cleared, so the next question can't begin its
        // own count until this one has ended.
        library.answerWritten(false);
        answeringFlag = false;
    }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    PhoneLibrary& library;
};

} // namespace

std::string phoneNeedsModelsText() {
    if (ModelStore{}.canDownload()) return "Questions need the AI models. Download them on your computer.";
    return "Questions need the AI models. This build doesn't download them: put their files on your computer "
           "first.";
}

LinkRow linkRow(const LibraryRow& row) {
    LinkRow link;
    link.id = row.id;
    link.title = row.title.value_or(row.name);
    link.issuer = row.issuer;
    link.date = row.date;
    link.addedAt = LinkDate{row.addedAt};
    link.totalCents = row.totalCents;
    link.currency = row.currency;
    link.pages = row.pages;
    // Any status but saved counts as waiting, which is wider than the queued and reading rows that
    // sentScans counts.
    link.waiting = row.status != ImportStatus::saved;
    return link;
}

std::vector<LinkRow> listedRows(const std::vector<LibraryRow>& rows) {
    // The phone refuses a reply whose JSON is larger than a frame's: send what fits, in order.
    std::size_t size = encodeLinkReply(LinkReply{LinkReply::Rows{}}).size();
    std::vector<LinkRow> listed;
    for (const auto& row : rows) {
        LinkRow link = linkRow(row);
        // Each row is measured by its own JSON, and each after the first costs one byte more for
        // the comma: rows of 200 and 150 bytes add 200 and then 151.
        const std::size_t rowSize = JsonCoding<LinkRow>::write(link).dump().size() + (listed.empty() ? 0 : 1);
        // Stops at the first row that doesn't fit instead of trying smaller ones behind it, so the
        // phone gets an unbroken run from the top of the list.
        if (size + rowSize > LinkFrame::maxJSON) break;
        size += rowSize;
        listed.push_back(std::move(link));
    }
    return listed;
}

std::vector<LinkFact> documentFacts(const DocumentDetail& detail, const std::optional<std::string>& note, bool paid) {
    std::vector<LinkFact> facts;
    if (const auto& card = detail.card) {
        if (card->dueDate) facts.push_back({"Due", dayText(*card->dueDate) + (paid ? ", paid" : "")});
        if (card->expiresAt) {
            facts.push_back({std::string(Expiry::title(Expiry::parse(card->expiresKind))), dayText(*card->expiresAt)});
        }
        if (card->startsAt) facts.push_back({"Subscription starts", dayText(*card->startsAt)});
        if (card->category) facts.push_back({"Category", *card->category});
        if (card->reference) facts.push_back({"Reference", *card->reference});
        for (const auto& number : card->keyNumbers) {
            // A number made of digits and punctuation alone is left out: "4711-22" is dropped and
            // "INV-4711" is kept. A byte from 0x80 up is part of a non-ASCII character in UTF-8
            // and counts as a letter. The unsigned char matters, because isalpha is undefined for
            // negative values.
            const bool hasLetter =
                std::any_of(number.begin(), number.end(), [](unsigned char c) { return std::isalpha(c) || c >= 0x80; });
            if (hasLetter) facts.push_back({"Key number", number});
        }
    }
    if (note) facts.push_back({"Note", *note});
    return facts;
}

bool isDuePaid(const DocumentDetail& detail, ImportStore& store) {
    if (!detail.card || !detail.card->dueDate) return false;
    try {
        const auto states = store.dueEvents().eventStates();
        // The key joins the document's id with the due date's text, so a completed event under
        // another date doesn't mark this one paid.
        const auto found = states.find(EventKey{detail.row.id, detail.card->dueDate->text()});
        return found != states.end() && found->second.status == EventStatus::completed;
    } catch (const std::exception&) {
        // When the events can't be read the date is shown without "paid", and the document still
        // opens.
        return false;
    }
}

std::pair<LinkDocument, Bytes> phoneDocument(std::int64_t id, ImportStore& store) {
    const auto detail = store.rows().documentDetail(id);
    if (!detail) throw refusal(Refusal::Reason::notFound, "This document was removed on your computer.");
    // Unlike the note below, the file is essential: an error here leaves the function and fails
    // the request.
    Bytes file = store.fileData(detail->sha256);
    std::optional<std::string> note;
    try {
        note = store.paperTrail().uploadNote(id);
    } catch (const std::exception&) {
        // A note that can't be read is left out.
    }
    LinkDocument document;
    document.row = linkRow(detail->row);
    document.type = detail->row.type;
    if (detail->card) document.summary = detail->card->summary;
    document.facts = documentFacts(*detail, note, isDuePaid(*detail, store));
    document.text = detail->prose;
    document.fileName = detail->row.fileName.value_or(detail->row.name);
    return {std::move(document), std::move(file)};
}

std::vector<LinkSentItem> sentScans(const std::string& pin, ImportStore& store, PhoneTime now) {
    // 604,800 seconds are seven days, counted back from the time the caller passes in.
    const auto scans = store.paperTrail().phoneScans(pin, now - std::chrono::seconds(604'800));
    std::map<std::int64_t, LibraryRow> rows;
    std::int64_t waiting = 0;
    for (auto& row : store.rows().libraryRows()) {
        // Counts the whole library, not just this phone's scans, in the same pass that indexes the
        // rows by id. With three rows queued and one being read, each unsaved scan below says
        // "Your computer has 4 documents to read".
        if (row.status == ImportStatus::queued || row.status == ImportStatus::reading) ++waiting;
        const std::int64_t id = row.id;
        rows.emplace(id, std::move(row));
    }
    std::vector<LinkSentItem> items;
    for (const auto& scan : scans) {
        LinkSentItem item;
        item.id = LinkUUID::parse(scan.scanID).value_or(LinkUUID{});
        item.receivedAt = LinkDate{std::chrono::duration<double>(scan.at.time_since_epoch()).count()};
        // A scan whose document is not among the library's rows is still listed, with its id and
        // time but no row or reason.
        const auto found = rows.find(scan.documentID);
        if (found != rows.end()) {
            item.row = linkRow(found->second);
            if (found->second.status != ImportStatus::saved) {
                item.waitingReason = "Your computer has " + std::to_string(waiting) + " documents to read";
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Makes one line of an answer readable without table layout: "| Rent | 500 |" becomes "Rent ·
// 500". Lines that don't start with a bar pass unchanged. No value means that the line is to be
// dropped, which differs from an empty string, kept as a blank line.
std::optional<std::string> plainAnswerLine(const std::string& line) {
    if (!line.starts_with("|")) return line;
    if (line.starts_with("|---")) return std::nullopt;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Runs while start equals the size too, so the piece after the last bar is looked at. In "|
    // Rent | 500 |", 14 characters long, that piece starts at 14 and is empty; start then becomes
    // 15 and the loop ends.
    while (start <= line.size()) {
        // Without another bar find gives npos, which min cuts down to the line's end.
        const std::size_t end = std::min(line.find('|', start), line.size());
        std::string cell = line.substr(start, end - start);
        const auto first = cell.find_first_not_of(" \t");
        const auto last = cell.find_last_not_of(" \t");
        cell = first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
        // Empty cells vanish, including those outside the outer bars, so a row with a gap gives
        // fewer parts and doesn't keep its columns.
        if (!cell.empty()) cells.push_back(std::move(cell));
        start = end + 1;
    }
    // A row whose first filled cell is exactly "Date" is taken for the table's heading and
    // dropped.
    if (!cells.empty() && cells.front() == "Date") return std::nullopt;
    std::string joined;
    for (const auto& cell : cells) joined += (joined.empty() ? "" : " \u00B7 ") + cell;
    return joined;
}

std::string plainAnswerText(const std::string& text) {
    std::string result;
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (auto line = plainAnswerLine(text.substr(start, end - start))) {
            // The flag tells "nothing kept yet" from "a blank line kept", which result.empty()
            // could not. A dropped first line leaves no newline behind, while a blank first line
            // is preserved.
            if (!first) result += '\n';
            result += *line;
            first = false;
        }
        start = end + 1;
    }
    return result;
}

std::string scanFileName(PhoneTime scannedAt) {
    // Rounds down to a whole second. The cast cuts towards zero, which for a time before 1970
    // means upwards: half a second before the epoch becomes 0, later than the scan, so one second
    // is taken off.
    const std::time_t moment = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(scannedAt) > scannedAt
            ? std::chrono::time_point_cast<std::chrono::seconds>(scannedAt) - std::chrono::seconds(1)
            : std::chrono::time_point_cast<std::chrono::seconds>(scannedAt));
    std::tm local{};
    // The name carries the computer's local time. The _r form fills a buffer of the caller's own,
    // which matters as several link threads may be here at once.
    localtime_r(&moment, &local);
    char text[32];
    // A scan made at 14:07:09 on 5 March 2024 is named "Phone scan 2024-03-05 14.07.09.pdf".
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return std::string("Phone scan ") + text + ".pdf";
}

bool PhoneService::answering() { return answeringFlag; }

// These three ask the gate, which has a lock of its own, so they don't wait for phone access's
// lock.
bool PhoneService::isPaired(const std::string& pin) { return access.gate().isPaired(pin); }
bool PhoneService::pairing() { return access.gate().pairing(); }
bool PhoneService::isRemoved(const std::string& pin) { return access.gate().isRemoved(pin); }

// Stands apart from handle, which would refuse the pin of a phone that isn't paired yet.
LinkReply PhoneService::pair(const Bytes& token, const std::string& phoneName, const std::string& pin) {
    return access.pair(token, phoneName, pin);
}

std::pair<LinkReply, Bytes> PhoneService::handle(const LinkRequest& request, const Bytes& body,
                                                 const std::string& pin) {
    // Looked up for each request, so a phone removed while its connection is open is refused at
    // its next one.
    const auto phone = access.phone(pin);
    if (!phone) {
        return {refusedReply(refusal(Refusal::Reason::notPaired, "This phone was removed from your computer.")), {}};
    }
    // Noted before the work starts, so a request that ends in a refusal is noted as well.
    access.noteRequest(pin, false);
    try {
        // Hello and unpair are settled before the store is asked for: a hello may be what opens a
        // locked library, and a phone can unpair while it is locked.
        if (const auto* hello = std::get_if<LinkRequest::Hello>(&request.value))
            return {this->hello(*hello, *phone), {}};
        if (std::holds_alternative<LinkRequest::Unpair>(request.value)) {
            // The listener closes the phone's connections once this reply has gone out.
            access.remove(*phone, false);
            return {LinkReply{LinkReply::Done{}}, {}};
        }
        // This shared pointer keeps the store object alive until the reply is made, even if the
        // library is locked meanwhile.
        const auto store = access.library().store();
        if (!store) throw refusal(Refusal::Reason::locked, "Your library is locked.");
        return dispatch(request, body, *store, *phone);
    } catch (const Refusal& refused) {
        return {refusedReply(refused), {}};
    } catch (const std::exception& error) {
        // The phone shows the text: a sentence, never a library's own words.
        return {refusedReply(refusal(Refusal::Reason::failed,
                                     PlainError::report(error, "Your computer couldn't finish this. Try again."))),
                {}};
    }
}

LinkReply PhoneService::hello(const LinkRequest::Hello& hello, const PairedPhone& phone) {
    // Checked before the vault secret is touched, so a phone of an unsuitable version gets its
    // refusal and unlocks nothing.
    if (const auto reason = versionRefusal(hello.version)) {
        const char* text = *reason == Refusal::Reason::updatePhone ? "Update Quorrel on this phone."
                                                                   : "Update Quorrel on your computer.";
        return refusedReply(refusal(*reason, text));
    }
    // A locked library without a secret in the hello is no error: the phone is welcomed and told
    // below that the library isn't open.
    if (!access.library().store() && hello.vaultSecret) {
        try {
            SymmetricKey rootKey = unwrapRootKey(phone.wrappedRootKey, *hello.vaultSecret);
            access.library().unlockFromPhone(rootKey, phone.name);
            VaultCrypto::wipe(rootKey.data(), rootKey.size());
        } catch (const std::exception&) {
            // A secret that doesn't unwrap the key and a library that won't open end alike here,
            // with the phone told to have the library unlocked on the computer.
            return refusedReply(
                refusal(Refusal::Reason::needsVaultKey, "Your library is locked. Unlock it on your computer once."));
        }
        // Reached only when the unlock above didn't throw; the true sets it apart from the plain
        // note that handle has already made for this request.
        access.noteRequest(phone.pin, true);
    }
    // The store is asked for again, so the welcome tells the state after a possible unlock.
    return LinkReply{
        LinkReply::Welcome{LinkWelcome{LinkVersion::current, access.macName(), access.library().store() != nullptr}}};
}

std::pair<LinkReply, Bytes> PhoneService::dispatch(const LinkRequest& request, const Bytes& body, ImportStore& store,
                                                   const PairedPhone& phone) {
    if (const auto* list = std::get_if<LinkRequest::List>(&request.value)) {
        // With the AI models, a query few rows match by words is widened by meaning.
        const std::optional<Asker> asker = access.library().asker();
        // Stays empty without the models or their search, and the rows are then matched by words
        // alone.
        std::optional<LibrarySearch> search;
        if (asker && asker->search) search = *asker->search;
        return {LinkReply{LinkReply::Rows{listedRows(matchingRows(list->query, store, search, [] { return true; }))}},
                {}};
    }
    if (const auto* document = std::get_if<LinkRequest::Document>(&request.value)) {
        auto [made, file] = phoneDocument(document->id, store);
        return {LinkReply{LinkReply::Document{std::move(made)}}, std::move(file)};
    }
    if (const auto* send = std::get_if<LinkRequest::Send>(&request.value)) {
        return {receiveScan(*send, body, store, phone), {}};
    }
    if (std::holds_alternative<LinkRequest::Sent>(request.value)) {
        // The time comes from phone access's timing, so a clock set there also moves the seven-day
        // window.
        return {LinkReply{LinkReply::Sent{sentScans(phone.pin, store, access.timing().now())}}, {}};
    }
    if (const auto* question = std::get_if<LinkRequest::Ask>(&request.value)) {
        return {LinkReply{LinkReply::Answer{ask(*question, store)}}, {}};
    }
    // Hello and unpair don't get this far, as handle has answered them. Any other kind not matched
    // above gets a plain Done.
    return {LinkReply{LinkReply::Done{}}, {}};
}

LinkReply PhoneService::receiveScan(const LinkRequest::Send& send, const Bytes& body, ImportStore& store,
                                    const PairedPhone& phone) {
    // A copy taken under phone access's lock, so the slower opening of the scan runs without
    // holding it.
    const auto held = access.snapshot().store;
    if (!held) throw refusal(Refusal::Reason::failed, "Phone access is off.");
    const auto key = held->sealPrivateKey();
    std::pair<SealedScan::Header, Bytes> opened;
    try {
        opened = SealedScan::open(body, key);
    } catch (const std::exception&) {
        throw refusal(Refusal::Reason::failed, "Your computer couldn't open this scan. Send it again.");
    }
    auto& [header, pdf] = opened;
    // The file is always named .pdf: its bytes, not its name, say whether it is one.
    if (!isPDF(pdf)) throw refusal(Refusal::Reason::failed, "Your computer couldn't add this scan.");
    const std::filesystem::path folder = access.library().folder();
    const std::filesystem::path root = stagingRoots(folder).front();
    // A fresh folder for each scan: file names go down to the second only, so two scans of the
    // same second would otherwise share a path.
    const std::filesystem::path batch = root / VaultCrypto::randomUUID();
    // The person's own folders: nothing of a scan is readable by another user while it waits.
    for (const auto& level : {root.parent_path(), root, batch}) {
        // Goes from the outermost folder inwards, so each level is closed to others before
        // anything is created in it. Folders that already exist are accepted and get the same
        // permissions.
        std::filesystem::create_directories(level);
        std::filesystem::permissions(level, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path file = batch / scanFileName(header.scannedAt.timePoint());
    IntakeSummary summary;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
        // Closed by hand so that a failure while the last bytes are flushed, as on a full disk,
        // shows in the check below and not after the file has been taken in.
        out.close();
        if (!out) {
            discardStagedFiles({file}, folder);
            throw refusal(Refusal::Reason::failed, "Your computer couldn't add this scan.");
        }
        std::map<std::string, std::string> origin{
            {"phone", phone.name},
            {"phone_pin", phone.pin},
            {"scan_id", send.id.text()},
            {"phone_scanned_at", custodyTimeText(header.scannedAt.timePoint())},
        };
        if (header.note && !header.note->empty()) origin["note"] = *header.note;
        // The origin is attached to the staged file, so this has to come after the write and
        // before the intake reads it.
        ImportIntake::setOrigin(origin, file);
        summary = ImportIntake::intake({file}, store, "iphone");
        discardStagedFiles({file}, folder);
    }
    // A scan the library already has counts as success: 0 queued and 1 known is answered as
    // received, marked as a duplicate. Only 0 and 0 is refused.
    if (summary.queued + summary.alreadyInLibrary == 0) {
        throw refusal(Refusal::Reason::failed, "Your computer couldn't add this scan.");
    }
    // The library may have been locked while the scan was taken in. Reading isn't started then,
    // but the phone still hears that the scan arrived.
    if (access.library().store()) access.library().startReading();
    return LinkReply{LinkReply::Received{summary.alreadyInLibrary > 0}};
}

LinkAnswer PhoneService::ask(const LinkRequest::Ask& question, ImportStore& store) {
    const auto limited = limitedAsk(question);
    // This check and the one for the models come before the flag is taken, so their refusals have
    // nothing to give back.
    if (!limited || limited->question.empty()) throw refusal(Refusal::Reason::tooLarge, "Ask that in fewer words.");
    auto asker = access.library().asker();
    if (!asker) {
        throw refusal(Refusal::Reason::failed, phoneNeedsModelsText());
    }
    // Sets the flag and learns its old value in one step, so of two threads arriving together one
    // wins. The loser throws before an Answering exists and so leaves the winner's flag on.
    if (answeringFlag.exchange(true)) {
        throw refusal(Refusal::Reason::busy, "Your computer is answering another question. Try again soon.");
    }
    const Answering holding(access.library());
    KeepAwake awake("idle", "Quorrel", "Answering a question");
    awake.hold();
    try {
        std::vector<ChatTurn> turns;
        for (const auto& turn : limited->history) turns.push_back(ChatTurn{0, turn.question, turn.answer, {}, {}});
        // The callback ignores what it is given: the phone gets the finished answer in one reply.
        const Answer answer =
            asker->ask(limited->question, turns, calendarDayString(CalendarClock::now()), [](const std::string&) {});
        LinkAnswer reply;
        reply.text = plainAnswerText(answer.answer);
        for (const auto& citation : answer.citations) {
            const auto detail = store.rows().documentDetail(citation.documentID);
            // A cited document that is gone is left out and the others keep their numbers: of
            // citations 1, 2 and 3 with the second removed, the phone gets sources 1 and 3.
            if (detail) reply.sources.push_back(LinkSource{citation.number, linkRow(detail->row)});
        }
        return reply;
    } catch (const std::exception& error) {
        // Thrown as a refusal so that handle passes on this sentence about the question and not
        // its general one. Leaving by the throw still ends the Answering and frees the flag.
        throw refusal(Refusal::Reason::failed,
                      PlainError::report(error, "This question couldn't be answered. Try again."));
    }
}

} // namespace qor
