// The filing of one e-mail: its attachments, its pictures as PDFs and its own printed PDF staged in
// a batch folder of their own, each file described for the intake and the chain of custody. Names,
// addresses, subjects, message ids and mailboxes leave the mail origins table only as digests under
// the library's custody key.

#include "mail/IntakeLog.h"

#include "mail/EmailPage.h"
#include "mail/StagingFolders.h"

#include <base/PlainError.h>
#include <base/Regex.h>
#include <custody/KeyedDigest.h>
#include <intake/ImportIntake.h>
#include <intake/ImportPreparation.h>
#include <intake/PictureConversion.h>
#include <opening/Library.h>
#include <services/Inflected.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/records/MailStore.h>
#include <store/records/TriggerSiteStore.h>
#include <store/documents/CopyStore.h>
#include <custody/Custody.h>

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qor {
namespace fs = std::filesystem;
namespace {

// Bounds the number of frames in one picture; the pixel limit below holds for each frame, not for
// their sum. A frame of 10,000 by 5,000 just passes.
constexpr int maxPictureFrames = 100;
constexpr std::int64_t maxFramePixels = 50'000'000;

// Opens the status of an e-mail of which nothing was filed; the reason follows it.
const std::string savingFailed = "Couldn't save the email: ";

std::string sha256Hex(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hexString(digest);
}

// The one line the person reads for an error.
std::string messageOf(const std::exception& error) {
    // Takes only the code's own message, since what() can carry call details in front of it. "No
    // space left on device" gets its full stop here; toupper needs the unsigned cast for bytes
    // from 0x80 up.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        std::string text = system->code().message();
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (!text.ends_with('.')) text += '.';
        return text;
    }
    return PlainError::report(
        error, "Quorrel couldn't read or save this. Try again; if it keeps happening, quit and reopen Quorrel.");
}

// Decides whether an e-mail has a usable message id and gives the text that is digested. The
// origin rows and printed_ keep the id untrimmed.
std::string trimmedID(const std::string& id) { return utf8(trimmed(u16(id))); }

// A missing header and an empty one look alike here, so describe asks the map itself where the
// difference matters.
std::string header(const IntakeEmail& email, const char* name) {
    const auto found = email.headers.find(name);
    return found == email.headers.end() ? std::string() : found->second;
}

// A file that can't be opened gives none, an empty file an empty string; photoPDF counts none as a
// lost picture.
std::optional<std::string> readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Keeps the order of the locations, so entry.pdfs lines up with the digests in entry.documents.
std::vector<std::string> fileNames(const IntakeLog::Files& locations) {
    std::vector<std::string> names;
    for (const fs::path& location : locations) names.push_back(location.filename().string());
    return names;
}

// Starts with a full stop because it is appended to a status that ends without one.
std::string lostPictures(int lost) {
    return ". " + inflected("^[%lld photo](inflect: true)", static_cast<long long>(lost)) + " couldn't be read";
}

// The caller must have checked that at + size lies within the bytes, and size may be at most 4.
// The bytes 0x01 0x2C give 300; without the unsigned cast a byte from 0x80 up would turn negative
// and spoil the higher bits.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

} // namespace

// The count includes the printed page, which the text names apart: 3 files with a printed page
// read as "Saved as PDF with 2 PDFs", 1 file as "Saved as PDF" alone.
std::string filingResultText(std::size_t count, bool rendered) {
    const std::size_t n = rendered && count > 0 ? count - 1 : count;
    const std::string phrase = inflected("^[%lld PDF](inflect: true)", static_cast<long long>(n));
    if (rendered && n == 0) return "Saved as PDF and sent to the library";
    if (rendered) return "Saved as PDF with " + phrase + " and sent to the library";
    return phrase + " sent to the library";
}

// An empty list is refused, which is how a picture with an unreadable size fails. photoPDF asks
// this twice, of the declared size and of the pages written.
bool framesWithinLimits(const std::vector<std::pair<std::int64_t, std::int64_t>>& frames) {
    if (frames.empty() || frames.size() > std::size_t(maxPictureFrames)) return false;
    for (const auto& [width, height] : frames) {
        if (width < 1 || height < 1) return false;
        // Past this side the product can't stay within the limit, and can't overflow below it.
        if (width > maxFramePixels || height > maxFramePixels || width * height > maxFramePixels) return false;
    }
    return true;
}

// Reads the size from the header without decoding the picture. None means neither PNG nor JPEG,
// and photoPDF goes on to convert it; an empty list means one of the two whose size can't be
// found, and it is refused.
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> declaredFrames(std::string_view picture) {
    using Frames = std::vector<std::pair<std::int64_t, std::int64_t>>;
    constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (picture.starts_with(pngSignature)) {
        // The signature takes 8 bytes, the chunk's length and type 4 each, so the width lies at
        // 16, the height at 20, and both end at 24.
        if (picture.size() < 24 || picture.substr(12, 4) != "IHDR") return Frames{};
        return Frames{{bigEndian(picture, 16, 4), bigEndian(picture, 20, 4)}};
    }
    if (!picture.starts_with("\xFF\xD8")) return std::nullopt;
    // The first start-of-frame marker of a JPEG holds its height and width.
    for (std::size_t at = 2; at + 4 <= picture.size();) {
        // A segment must start with 0xFF; any other byte means the walk has lost its place.
        if (static_cast<unsigned char>(picture[at]) != 0xFF) return Frames{};
        const unsigned marker = static_cast<unsigned char>(picture[at + 1]);
        // A marker may have extra 0xFF bytes in front, so the walk moves on by one and looks
        // again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker's. A segment at 2 with length 16
        // ends at 20, where the next marker starts.
        const std::uint32_t length = bigEndian(picture, at + 2, 2);
        // C4, C8 and CC lie in the same range but don't start a frame: they are Huffman tables, a
        // reserved marker and arithmetic coding conditions.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (at + 9 > picture.size()) return Frames{};
            // After marker, length and one byte of precision comes the height at 5, then the width
            // at 7, so the pair is read in reverse to put the width first.
            return Frames{{bigEndian(picture, at + 7, 2), bigEndian(picture, at + 5, 2)}};
        }
        if (length < 2) return Frames{};
        at += 2 + length;
    }
    return Frames{};
}

// Asks the printed pages remembered in memory first, then the library. The name must come out as
// it did when the page was staged; the set of taken names is empty because file puts the page
// ahead of the attachments.
bool IntakeLog::bodyAlreadyFiled(const IntakeEmail& email, const IntakeProcessed& entry) {
    std::set<std::string> taken;
    const std::string name = attachmentFileName(entry.subject + ".pdf", taken);
    const std::string id = header(email, "message-id");
    {
        // The lock ends with this block, so it isn't held while the store is asked.
        const std::lock_guard lock(mutex_);
        if (printed_.contains(id + "\n" + name)) return true;
    }
    const auto store = library();
    if (!store) return false;
    try {
        return (*store)([&](ImportStore& s) { return s.mail().hasMailAttachment(id, name); });
    } catch (const std::exception&) {
        // When in doubt the page is printed again: a second copy is better than an e-mail without
        // its text.
        return false;
    }
}

std::optional<IntakeAttachment> IntakeLog::photoPDF(const IntakeAttachment& picture) {
    // Checked before the converter sees the bytes, so a small file that declares a huge picture is
    // never decoded.
    if (const auto frames = declaredFrames(picture.data); frames && !framesWithinLimits(*frames)) return std::nullopt;
    std::set<std::string> taken;
    std::string base = attachmentFileName(picture.filename, taken);
    // Takes off the four characters of ".pdf", leaving the name for the picture itself. The name
    // must have at least four, or the size would wrap around.
    base.resize(base.size() - 4);
    fs::path folder;
    // Runs on success and on failure. The folder is still empty when creating it threw, and the
    // error code keeps a failed removal from replacing the result.
    const auto discard = [&] {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    };
    try {
        folder = ImportPreparation::newStagingFolder(stagingRoot());
        const fs::path file = folder / base;
        {
            std::ofstream out(file, std::ios::binary);
            out.write(picture.data.data(), static_cast<std::streamsize>(picture.data.size()));
            // Flushing brings out a write that failed late, such as on a full disk, before the
            // converter reads a cut-off picture. The stream closes with this block.
            if (!out.flush()) throw std::runtime_error("can't write the picture");
        }
        fs::path pdf = folder / file.stem();
        pdf += ".pdf";
        std::vector<PixelSize> written;
        const std::string digest = PictureConversion::stablePDFDigest(file, pdf, &written);
        // Read before discard, which removes the folder the PDF lies in.
        const std::optional<std::string> bytes = readWhole(pdf);
        discard();
        std::vector<std::pair<std::int64_t, std::int64_t>> frames;
        for (const PixelSize& frame : written) frames.emplace_back(frame.width, frame.height);
        // Covers what the first check couldn't know: formats without declared frames, and pictures
        // of several frames. One of 101 frames is lost here.
        if (!bytes || !framesWithinLimits(frames)) return std::nullopt;
        return IntakeAttachment(pdf.filename().string(), *bytes, false, false, digest);
    } catch (const std::exception&) {
        discard();
        return std::nullopt;
    }
}

// Other attachments pass through unchanged and the order is kept. A picture that can't be
// converted is left out and counted, so that it doesn't stop the rest of the e-mail.
std::pair<std::vector<IntakeAttachment>, int>
IntakeLog::convertPhotos(const std::vector<IntakeAttachment>& attachments) {
    std::vector<IntakeAttachment> kept;
    int lost = 0;
    for (const IntakeAttachment& attachment : attachments) {
        if (!attachment.image) {
            kept.push_back(attachment);
            continue;
        }
        if (std::optional<IntakeAttachment> pdf = photoPDF(attachment))
            kept.push_back(std::move(*pdf));
        else
            ++lost;
    }
    return {std::move(kept), lost};
}

// Describes and writes in one go, while save writes only after file has returned. The digests come
// back even when no origin could be written.
std::vector<std::string> IntakeLog::recordProvenance(const IntakeEmail& email,
                                                     const std::vector<IntakeAttachment>& files, const Files& locations,
                                                     const std::string& origin, bool renderedFirst) {
    std::vector<MailOrigin> origins;
    std::vector<std::string> digests = describe(email, files, locations, origin, renderedFirst, origins);
    writeOrigins(origins);
    return digests;
}

// Pairs files and locations by index, up to the shorter list, and adds one origin for each pair.
// Without a custody key the origins are still added, but carry no event.
std::vector<std::string> IntakeLog::describe(const IntakeEmail& email, const std::vector<IntakeAttachment>& files,
                                             const Files& locations, const std::string& origin, bool renderedFirst,
                                             std::vector<MailOrigin>& origins) {
    const std::shared_ptr<const SymmetricKey> key = providers_.custodyKey ? providers_.custodyKey() : nullptr;
    const std::string id = header(email, "message-id");
    const std::string trimmed = trimmedID(id);
    const std::string address = mailAddress(email.from);
    std::vector<std::string> digests;
    for (std::size_t i = 0; i < files.size() && i < locations.size(); ++i) {
        const IntakeAttachment& file = files[i];
        const fs::path& location = locations[i];
        // Only the first file can be the printed page, so whoever calls this with renderedFirst
        // must have put it there.
        const bool rendered = renderedFirst && i == 0;
        const std::string name = location.filename().string();

        // Without a key the origin is a bare "email": the message id isn't written in the clear
        // instead.
        std::map<std::string, std::string> originData{
            {"origin", trimmed.empty() || !key ? std::string("email") : "email:" + keyedDigestHex(trimmed, *key)}};
        if (file.convertedFrom) originData["converted_from"] = *file.convertedFrom;
        ImportIntake::setOrigin(originData, location);

        const std::string digest = sha256Hex(file.data);
        digests.push_back(digest);
        // Without a message id nothing is remembered, or two different e-mails with the same
        // subject would count as one.
        if (rendered && !trimmed.empty()) {
            const std::lock_guard lock(mutex_);
            printed_.insert(id + "\n" + name);
        }
        // The reference holds only until the next emplace_back, so the event must be set within
        // this turn of the loop. The row takes the id as it is; the event below gets its digest.
        MailOrigin& described = origins.emplace_back(MailOrigin{digest, id, name, rendered, std::nullopt});
        if (!key) continue;
        std::map<std::string, std::string> data{
            {"sha256", digest},
            {"rendered", rendered ? "1" : "0"},
            {"source", origin == "eml" ? std::string("eml") : "imap:" + keyedDigestHex(origin, *key)}};
        // Asks for the header, not for its text, so a blank message id still leaves an entry.
        if (email.headers.contains("message-id")) data["message_id"] = keyedDigestHex(trimmed, *key);
        if (!address.empty()) data["from"] = keyedDigestHex(address, *key);
        // The domain goes in readable, unlike the address, so a sender without an @ gives none.
        if (address.find('@') != std::string::npos)
            if (const auto domain = lastAtPiece(address)) data["sender_domain"] = std::string(*domain);
        if (email.subject) data["subject"] = keyedDigestHex(*email.subject, *key);
        if (email.date)
            data["date"] = custodyTimeText(std::chrono::time_point_cast<CustodyClock::duration>(*email.date));
        if (file.convertedFrom) data["converted_from"] = *file.convertedFrom;
        described.event = CustodyEvent{"mail_origin", std::nullopt, data, {}};
    }
    return digests;
}

// Tries all the origins in one call and goes one by one only if that throws. Failures of the store
// end here, so they never undo the filing.
void IntakeLog::writeOrigins(const std::vector<MailOrigin>& origins) const {
    const std::optional<LanedStore> store = library();
    if (!store || origins.empty()) return;
    try {
        (*store)([&](ImportStore& s) { s.copies().recordMailOrigins(origins); });
        return;
    } catch (const std::exception&) {
        // Each origin on its own, so that one that can't be written leaves the others.
    }
    for (const MailOrigin& origin : origins) {
        // Without a message id there is no mail row to tell a repeat by; the origin then counts as
        // new when the library has no document with that digest.
        const bool named = !trimmedID(origin.messageID).empty();
        bool isNew = false;
        try {
            isNew = (*store)([&](ImportStore& s) {
                if (!named) return !s.triggers().documentStatus(origin.sha256).has_value();
                return s.copies().recordMailOrigin(origin.sha256, origin.messageID, origin.attachment, origin.message);
            });
        } catch (const std::exception&) {
            // If the store can't answer, a named origin writes no event, while an unnamed one
            // still does, since the event is its only trace here.
            isNew = !named;
        }
        if (!isNew || !origin.event) continue;
        try {
            (*store)([&](ImportStore& s) { s.appendCustody({*origin.event}); });
        } catch (const std::exception&) {
            // The file is filed all the same; its origin row holds where it came from.
        }
    }
}

// Where file gives up early, origins is still empty and writeOrigins does nothing.
IntakeLog::Files IntakeLog::save(const IntakeEmail& email, bool withBody, IntakeProcessed& entry) {
    std::vector<MailOrigin> origins;
    Files files = file(email, withBody, entry, origins);
    writeOrigins(origins);
    return files;
}

// Sets the entry's status and failed on each way out. An empty result isn't always a failure: the
// e-mail may be in the library already.
IntakeLog::Files IntakeLog::file(const IntakeEmail& email, bool withBody, IntakeProcessed& entry,
                                 std::vector<MailOrigin>& origins) {
    const bool bodyWanted = withBody && !bodyAlreadyFiled(email, entry);
    fs::path root;
    try {
        // Comes before converting and printing, which would be wasted work without a place to
        // stage the files.
        root = stagingRoot();
    } catch (const std::exception& error) {
        entry.status = savingFailed + messageOf(error);
        entry.failed = true;
        return {};
    }
    auto [files, lost] = convertPhotos(email.attachments);

    std::optional<std::string> printError;
    bool printed = false;
    if (bodyWanted) {
        try {
            // Without a printer this goes the way of a failed print, so the attachments are still
            // filed.
            if (!providers_.printPDF) throw PlainError();
            std::string pdf = providers_.printPDF(emailPageHTML(email));
            // Put in front because describe takes the first file as the printed page when printed
            // is true.
            files.insert(files.begin(), IntakeAttachment(entry.subject + ".pdf", std::move(pdf), false, false, {}));
            printed = true;
        } catch (const std::exception& error) {
            printError = messageOf(error);
        }
        // A failed print ends the filing only when nothing else is left to save.
        if (printError && files.empty()) {
            entry.status = savingFailed + *printError;
            entry.failed = true;
            return {};
        }
    } else if (withBody && files.empty()) {
        entry.status = "Already in the library";
        entry.failed = false;
        return {};
    }

    Files locations;
    try {
        locations = stageAttachments(files, root);
    } catch (const std::exception& error) {
        entry.status = savingFailed + messageOf(error);
        entry.failed = true;
        return {};
    }
    // Needs the staged locations, since the names in the origins are those the files got on disk.
    entry.documents = describe(email, files, locations, entry.origin, printed, origins);
    entry.pdfs = fileNames(locations);
    entry.status = filingResultText(locations.size(), printed);
    if (lost > 0) entry.status += lostPictures(lost);
    // Two attachments and a failed print give "2 PDFs sent to the library. Its text couldn't be
    // saved: " and the reason, with failed set although the locations are returned.
    entry.failed = printError.has_value();
    if (printError) entry.status += ". Its text couldn't be saved: " + *printError;
    return locations;
}

} // namespace qor
