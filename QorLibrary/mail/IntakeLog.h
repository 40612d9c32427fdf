#pragma once

// The one road by which e-mails reach the library. A batch of e-mail files or fetched messages is
// read, screened with the person's rules, filed (attachments, pictures as PDFs, the e-mail itself
// printed) into the intake staging folder, the provenance of the batch's files written in one
// transaction, and its staged files handed on in one call at the end. Each e-mail leaves an entry
// with a one-line result; an e-mail skipped or with nothing to file is held in its entry so that it
// can be filed anyway.
//
// A batch runs on the caller's worker thread, never the GUI's: it reads files, parses, prints and
// reaches the store (through the library's lane) as it goes. The log's state is shared by every
// thread under one lock, and `changed` is heard after each change, on the thread that made it.

#include "mail/BillLinks.h"
#include "mail/IntakeEmail.h"
#include "mail/MailScreening.h"

#include <store/LanedStore.h>
#include <store/documents/CopyStore.h>
#include <vault/SymmetricKey.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qor {

struct MailOrigin;

// An e-mail to take in: a ".eml" file, or the bytes of one message.
struct IntakeSource {
    std::variant<std::filesystem::path, std::string> value;

    static IntakeSource file(std::filesystem::path location) { return {std::move(location)}; }
    static IntakeSource data(std::string bytes) { return {std::move(bytes)}; }
};

// One source read and screened.
struct IntakeRead {
    std::optional<IntakeEmail> email;
    std::optional<std::string> error; // "Couldn't read <name>" for a file that can't be read
    IntakeVerdict verdict{IntakeVerdict::Nothing{}};
    std::vector<IntakeBillLink> links;
};

// One handled e-mail, as the pages list it.
struct IntakeProcessed {
    std::string id; // a fresh UUID
    std::string subject;
    std::optional<std::string> from;
    std::optional<IntakeEmail::Date> date;
    std::vector<std::string> pdfs; // staged file names, in filing order
    std::string status;
    bool failed = false;
    std::vector<IntakeBillLink> links;
    std::vector<std::string> documents; // SHA-256 of each filed file, as pdfs
    std::optional<IntakeEmail> held;    // skipped, or nothing to file, and not filed since
    bool skipped = false;
    std::string origin; // "eml", or the mailbox's origin text
};

// The e-mail that stopped a mailbox's recent checks, and how many checks in a row.
struct IntakeRepeatFailure {
    std::int64_t uid = 0;
    int count = 0;
    bool operator==(const IntakeRepeatFailure&) const = default;
};

class IntakeLog {
public:
    using Files = std::vector<std::filesystem::path>;
    using Send = std::function<void(const Files&)>;

    static constexpr std::size_t maxEntries = 200;

    struct Providers {
        // The open library's store as this thread reaches it, or none.
        std::function<std::optional<LanedStore>()> library;
        // "emailKeepAll": file every e-mail that would file nothing as itself.
        std::function<bool()> keepsAll;
        std::function<std::shared_ptr<const SymmetricKey>()> custodyKey;
        // The e-mail's page printed as Letter pages; throws an error that speaks to the person.
        std::function<std::string(const std::string& html)> printPDF;
        // Offers the log's bill links to statement fetching; none until that is built.
        std::function<void(const std::vector<IntakeProcessed>& entries, const LanedStore& store)> billLinkSites;
        // The library folder whose staging folders hold the staged files.
        std::filesystem::path libraryFolder;
    };

    explicit IntakeLog(Providers providers);
    IntakeLog(const IntakeLog&) = delete;
    IntakeLog& operator=(const IntakeLog&) = delete;

    // Handles the sources in order and hands every staged file to send in one call at the end (none
    // without files). Answers the index of the first source whose entry failed, 0 when the log was
    // cleared meanwhile (its files are then removed and send isn't called), or none.
    std::optional<std::size_t> handle(const std::vector<IntakeSource>& sources, bool stopAtFailure,
                                      const std::string& origin, const Send& send);
    // Files the e-mail held in the entry; nothing while a batch runs.
    void importHeld(const std::string& entryID, const Send& send);
    // Empties the entries and the repeat failures; a running batch gives up at its next step.
    void clear();
    // The drop page's Clear: the entries only, a running batch goes on.
    void clearEntries();

    std::vector<IntakeProcessed> emails() const;
    bool working() const;
    // While a batch runs: the index of the e-mail being handled and the batch's size.
    std::optional<std::pair<std::size_t, std::size_t>> progress() const;
    std::optional<IntakeRepeatFailure> stuck(std::int64_t sourceID) const;
    void setStuck(std::int64_t sourceID, std::optional<IntakeRepeatFailure> failure);
    const std::filesystem::path& libraryFolder() const { return providers_.libraryFolder; }
    // Heard after every change of the entries, working or progress.
    void setChanged(std::function<void()> changed);

    // The filing of one e-mail: stages its files, writes the entry's names, digests, status and
    // failure, and records where the files came from. Answers the staged files in filing order.
    Files save(const IntakeEmail& email, bool withBody, IntakeProcessed& entry);
    // The e-mail's own PDF printed earlier in this batch, or a document of the library already.
    bool bodyAlreadyFiled(const IntakeEmail& email, const IntakeProcessed& entry);
    // Each picture replaced by its PDF, or dropped when it can't be; with the number dropped.
    std::pair<std::vector<IntakeAttachment>, int> convertPhotos(const std::vector<IntakeAttachment>& attachments);
    std::optional<IntakeAttachment> photoPDF(const IntakeAttachment& picture);
    // Hands each file's origin to the intake, writes the mail origins and custody records; answers
    // the files' digests.
    std::vector<std::string> recordProvenance(const IntakeEmail& email, const std::vector<IntakeAttachment>& files,
                                              const Files& locations, const std::string& origin, bool renderedFirst);

private:
    IntakeRead readSource(const IntakeSource& source, const std::vector<MailRule>& rules, bool keepAll) const;
    // The filing of a batch's e-mail as save does it, its mail origins left in `origins` for the
    // batch to write together before its files go on.
    Files apply(const IntakeVerdict& verdict, const IntakeEmail& email, IntakeProcessed& entry,
                std::vector<MailOrigin>& origins);
    Files file(const IntakeEmail& email, bool withBody, IntakeProcessed& entry, std::vector<MailOrigin>& origins);
    std::vector<std::string> describe(const IntakeEmail& email, const std::vector<IntakeAttachment>& files,
                                      const Files& locations, const std::string& origin, bool renderedFirst,
                                      std::vector<MailOrigin>& origins);
    // The mail origins into the open library, all in one transaction; where that fails, each alone.
    void writeOrigins(const std::vector<MailOrigin>& origins) const;
    void append(IntakeProcessed entry);
    void finishBatch();
    void notify() const;
    std::uint64_t generation() const;
    std::filesystem::path stagingRoot() const;
    std::optional<LanedStore> library() const;

    const Providers providers_;
    mutable std::mutex mutex_;
    std::vector<IntakeProcessed> emails_;
    bool working_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> progress_;
    std::uint64_t generation_ = 0;
    std::set<std::string> printed_; // message id, line feed, own PDF's name
    std::map<std::int64_t, IntakeRepeatFailure> stuck_;
    std::function<void()> changed_;
};

// "^[%lld PDF](inflect: true)" sent to the library, with or without the e-mail's own PDF first.
std::string filingResultText(std::size_t count, bool rendered);
// The pixel sizes a PNG or JPEG declares before any decoding, as the frames' sizes; none for
// anything else, whose frames the page service tells as it writes their PDF.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> declaredFrames(std::string_view picture);
// Whether a picture's frames are within what the mail intake files: 1 to 100 frames, each of 1 to
// 50,000,000 pixels.
bool framesWithinLimits(const std::vector<std::pair<std::int64_t, std::int64_t>>& frames);

} // namespace qor
