/*
 * Turns a custody step, a type name with a map of text values, into the English of a timeline row.
 * custodyTitle tries the types whose data change their meaning, then the shared label table, then
 * spells out the type name, so an unlisted type still gets a title. custodyDetail chooses a rule
 * by type and mostly gives nothing when the value it needs is absent. Both read the data through
 * one lookup helper, and the word tables are built once and then only read.
 */
#include "custodyviews/CustodyWording.h"

#include "appcore/ByteCountText.h"

#include <QStringList>
#include <charconv>
#include <cstdint>

namespace qor {
namespace {

using Data = std::map<std::string, std::string>;

QString storedText(const std::string& value) { return QString::fromStdString(value); }

// Points into the map, so the result is good only while that entry exists. Null means the key is
// absent, which callers tell apart from an empty value.
const std::string* value(const Data& data, const char* key) {
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &found->second;
}

// Made to take the result of value directly: a null key and a word missing from the table both
// give nothing, so an unknown kind shows no detail rather than a raw stored word.
std::optional<QString> row(const std::map<std::string, QString>& table, const std::string* key) {
    if (!key) return std::nullopt;
    const auto found = table.find(*key);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

const std::map<std::string, QString>& exportKindSentences() {
    static const std::map<std::string, QString> sentences{
        {"original", QStringLiteral("The original file, unchanged")},
        {"searchable", QStringLiteral("A searchable copy")},
        {"pdfa", QStringLiteral("An archive copy (PDF/A)")},
        {"csv", QStringLiteral("Its details as a spreadsheet (CSV)")},
    };
    return sentences;
}

const std::map<std::string, QString>& actorSentences() {
    static const std::map<std::string, QString> sentences{
        {"person", QStringLiteral("By you")},
        {"recipe", QStringLiteral("By your recipe")},
        {"agent", QStringLiteral("By Riduv ive Ze")},
    };
    return sentences;
}

// Worded to follow "Added from ", which originSentence puts in front: "email" reads "Added from an
// email".
const std::map<std::string, QString>& originSentences() {
    static const std::map<std::string, QString> places{
        {"drop", QStringLiteral("a drop")},
        {"picked", QStringLiteral("a file you chose")},
        {"watched_folder", QStringLiteral("the watched folder")},
        {"iphone", QStringLiteral("a phone or tablet")},
        {"email", QStringLiteral("an email")},
        {"browser", QStringLiteral("a website")},
        {"sample", QStringLiteral("the samples")},
    };
    return places;
}

// Underscores become spaces and each word gets one capital: "new_thing" reads "New Thing".
QString spelledOut(const std::string& type) {
    QStringList words = storedText(type).split(QLatin1Char('_'));
    // Empty parts are left in the list, so a doubled underscore gives two spaces. The rest of each
    // word is lowered: "PDF_made" reads "Pdf Made".
    for (QString& word : words)
        if (!word.isEmpty()) word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// Counts are shown as stored: only the exact text "1" is singular.
QString counted(const std::string& count, const char* one, const char* many) {
    // "12", "0" and even "01" are put in front of many as they stand, which is why many has to
    // begin with a space.
    return count == "1" ? QString::fromLatin1(one) : storedText(count) + QString::fromLatin1(many);
}

std::optional<std::int64_t> decimal(const std::string& digits) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars stops at the first character it can't use, so the end must be reached for the
    // whole text to count. "2048" gives 2048; "2048 B", "+5", an empty text and a number too large
    // for 64 bits give nothing.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}

// Each part is added only when its value is present and usable, so no separator is left dangling.
// An origin of "drop" with converted_from present reads "Added from a drop · Made into a PDF from
// a photo"; what converted_from holds is not looked at.
std::optional<QString> addedDetail(const Data& data) {
    QStringList parts;
    const std::string* origin = value(data, "origin");
    if (auto sentence = originSentence(origin ? std::optional<std::string>(*origin) : std::nullopt)) parts << *sentence;
    if (value(data, "converted_from")) parts << QStringLiteral("Made into a PDF from a photo");
    if (const std::string* bytes = value(data, "bytes"))
        if (auto count = decimal(*bytes)) parts << ByteCountText::file(*count);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

// Unlike addedDetail this always has text. With no sender_domain and rendered at "1" it reads
// "From an email, saved as a PDF"; any other value of rendered adds nothing.
QString mailDetail(const Data& data) {
    const std::string* domain = value(data, "sender_domain");
    QString detail = domain ? QStringLiteral("From ") + storedText(*domain) : QStringLiteral("From an email");
    if (const std::string* rendered = value(data, "rendered"); rendered && *rendered == "1")
        detail += QStringLiteral(", saved as a PDF");
    if (value(data, "converted_from")) detail += QStringLiteral(", a photo made into a PDF");
    return detail;
}

} // namespace

QString custodyTitle(const CustodyStep& step) {
    const Data& data = step.data;
    // This and the next two tests come before the label table because the data, not the type
    // alone, decide the title. Without the telling key or value, the same type falls through to
    // its label in the table.
    if (step.type == "duplicate_kept" && value(data, "other_deleted"))
        return QStringLiteral("Kept: the other copy was deleted");
    if (step.type == "ledger_entry" && value(data, "reverses")) return QStringLiteral("Taken off the books");
    if (const std::string* kind = value(data, "kind"); step.type == "fetch_step" && kind && *kind == "download")
        return QStringLiteral("Downloaded from a website");
    const auto& labels = custodyEventLabels();
    if (const auto found = labels.find(step.type); found != labels.end()) return storedText(found->second);
    return spelledOut(step.type);
}

std::optional<QString> custodyDetail(const CustodyStep& step) {
    const Data& data = step.data;
    const std::string& type = step.type;
    // These first four types are answered outright. The later ones return only when their key is
    // present and otherwise reach the nullopt at the end, as does a type with no rule.
    if (type == "document_added") return addedDetail(data);
    if (type == "mail_origin") return mailDetail(data);
    if (type == "exported") return row(exportKindSentences(), value(data, "kind"));
    if (type == "fetch_step") return row(actorSentences(), value(data, "by"));
    if (type == "document_saved") {
        if (const std::string* pages = value(data, "pages")) return counted(*pages, "1 page", " pages");
    } else if (type == "document_edited") {
        if (const std::string* field = value(data, "field")) return QStringLiteral("Changed the ") + storedText(*field);
    } else if (type == "ledger_entry") {
        // Tested before entry, so a step holding both tells of the entry it reverses: reverses
        // "12" with entry "15" reads "Reverses journal entry 12".
        if (const std::string* reverses = value(data, "reverses"))
            return QStringLiteral("Reverses journal entry ") + storedText(*reverses);
        if (const std::string* entry = value(data, "entry"))
            return QStringLiteral("Journal entry ") + storedText(*entry);
    } else if (type == "bank_csv_imported") {
        if (const std::string* added = value(data, "added")) return bankImportSentence(*added, data);
    } else if (type == "bank_rows_deleted") {
        if (const std::string* count = value(data, "count")) return counted(*count, "1 row", " rows");
    }
    return std::nullopt;
}

std::optional<QString> originSentence(const std::optional<std::string>& origin) {
    if (!origin) return std::nullopt;
    // With no colon, find gives npos and substr keeps the whole text, so "drop" and
    // "watched_folder:abc" both match. What follows the colon is not shown.
    const std::string prefix = origin->substr(0, origin->find(':'));
    const auto& places = originSentences();
    const auto found = places.find(prefix);
    if (found == places.end()) return std::nullopt;
    return QStringLiteral("Added from ") + found->second;
}

QString bankImportSentence(const std::string& added, const std::map<std::string, std::string>& data) {
    QString sentence = storedText(added) + QStringLiteral(" added");
    // An added of "12" with duplicates of "3" reads "12 added, 3 already imported". Only a missing
    // key leaves out the second half; a stored "0" is still told.
    if (const std::string* duplicates = value(data, "duplicates"))
        sentence += QStringLiteral(", ") + storedText(*duplicates) + QStringLiteral(" already imported");
    return sentence;
}

} // namespace qor
