/*
 * Decides which addresses, hosts and downloads the agent's browser accepts, and how they are
 * named. Host checks first bring names to one form, lower-case ASCII without trailing dots, and
 * then compare whole names or dot-bounded suffixes. For a download, the same-site test, the kind
 * with its size limit, the staged path and the content checks are separate steps that the caller
 * combines. Apart from staging, which creates a folder, and the two functions that read a file,
 * results depend only on the arguments and the host list.
 */
#include "browser/AgentRules.h"

#include "mail/StagingFolders.h"

#include <QCryptographicHash>
#include <QFile>

#include <fstream>
#include <system_error>

namespace qor::agentrules {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only, independent of locale, so the bytes of UTF-8 text pass through
// unchanged.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string withoutWWW(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// The encoded form gives international names in their ASCII spelling, so both sides of a host
// comparison must come through it. A URL without a host gives an empty string.
std::string hostOf(const QUrl& url) { return url.host(QUrl::FullyEncoded).toStdString(); }

} // namespace

std::optional<QUrl> normalizedWebAddress(const QString& typed) {
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    for (const QChar c : trimmed)
        if (c.isSpace()) return std::nullopt;
    // The folded copy serves only to recognise the scheme; the URL is built from the typed text,
    // because paths can be case-sensitive.
    const QString folded = trimmed.toLower();
    QString text;
    if (folded.startsWith("http://"))
        text = "https://" + trimmed.mid(7);
    else if (folded.startsWith("https://"))
        text = trimmed;
    else if (folded.contains("://"))
        return std::nullopt;
    else
        text = "https://" + trimmed;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString host = url.host().toLower();
    if (!host.contains('.') && host != "localhost") return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return std::nullopt;
    url.setScheme("https");
    url.setHost(host);
    return url;
}

std::string trimmedHost(const std::string& host) {
    std::string h = lower(host);
    while (h.ends_with('.')) h.pop_back();
    return h;
}

std::string registrableDomain(const std::string& host) {
    const std::string h = withoutWWW(trimmedHost(host));
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (start <= h.size()) {
        const std::size_t dot = h.find('.', start);
        const std::string label = h.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!label.empty()) labels.push_back(label);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Joins the last k labels; the min keeps the unsigned subtraction from wrapping when there are
    // fewer.
    auto join = [&](std::size_t k) {
        std::string out;
        for (std::size_t i = labels.size() - std::min(k, labels.size()); i < labels.size(); ++i)
            out += (out.empty() ? "" : ".") + labels[i];
        return out;
    };
    if (labels.size() <= 2) return join(labels.size());
    const bool countryPair = labels.back().size() == 2 && labels[labels.size() - 2].size() <= 3;
    if (countryPair && labels.size() == 3) return join(3);
    return join(countryPair ? 3 : 2);
}

QUuid siteDataStoreID(const std::string& host) {
    const std::string text = "quorreldocs.browser." + withoutWWW(lower(host));
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).left(16);
    return QUuid::fromRfc4122(digest);
}

std::optional<std::string> stepAddress(const std::optional<QUrl>& address) {
    if (!address) return std::nullopt;
    const QString host = address->host(QUrl::FullyEncoded);
    if (host.isEmpty()) return address->toString(QUrl::FullyEncoded).toStdString();
    const QString path = address->path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == "/") return host.toStdString();
    return (host + path).toStdString();
}

// Needs a recent click and one page, of those passed in, with the source's registrable domain.
// Pages that are missing or have no host are skipped, so an empty list gives false.
bool isSameSiteDownload(const std::optional<QUrl>& source, const std::vector<std::optional<QUrl>>& pages,
                        bool clickedRecently) {
    if (!clickedRecently || !source || source->host().isEmpty()) return false;
    const std::string domain = registrableDomain(hostOf(*source));
    for (const auto& page : pages)
        if (page && !page->host().isEmpty() && registrableDomain(hostOf(*page)) == domain) return true;
    return false;
}

bool AgentAllowList::allows(const std::optional<std::string>& host) const {
    const std::string h = trimmedHost(host.value_or(""));
    for (const std::string& a : hosts)
        if (h == a || h.ends_with("." + a) || a == "www." + h) return true;
    return false;
}

bool AgentAllowList::allowsURL(const std::optional<QUrl>& url) const {
    if (!url || url->scheme().isEmpty()) return false;
    // Must come before the scheme test, which would refuse the blank page.
    if (url->toString(QUrl::FullyEncoded) == "about:blank") return true;
    const QString scheme = url->scheme().toLower();
    if (scheme != "https" && scheme != "quorrel-demo") return false;
    return allows(hostOf(*url));
}

DownloadKind downloadKind(const std::optional<std::string>& mime, const std::string& fileName) {
    static const std::set<std::string> pictureTypes{"image/jpeg", "image/png", "image/heic", "image/heif",
                                                    "image/tiff"};
    static const std::set<std::string> pictureExtensions{"jpg", "jpeg", "png", "heic", "heif", "tif", "tiff"};
    if (mime) {
        std::string type;
        std::size_t start = 0;
        // Takes the first non-empty part before a semicolon, so "Text/CSV; charset=utf-8" ends up
        // as "text/csv".
        while (start <= mime->size() && type.empty()) {
            const std::size_t semicolon = mime->find(';', start);
            type = mime->substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
            if (semicolon == std::string::npos) break;
            start = semicolon + 1;
        }
        const auto first = type.find_first_not_of(" \t");
        type = first == std::string::npos ? "" : lower(type.substr(first, type.find_last_not_of(" \t") - first + 1));
        if (type == "application/pdf" || type == "application/x-pdf") return DownloadKind::pdf;
        if (type == "text/csv" || type == "application/csv" || type == "text/comma-separated-values")
            return DownloadKind::csv;
        if (pictureTypes.contains(type)) return DownloadKind::picture;
    }
    // Reached without a type or with one not listed above, so "application/octet-stream" with
    // "June.CSV" still counts as csv. A recognised type wins over the extension.
    const std::string last = fs::path(fileName).filename().string();
    const auto dot = last.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : lower(last.substr(dot + 1));
    if (extension == "pdf") return DownloadKind::pdf;
    if (extension == "csv") return DownloadKind::csv;
    if (pictureExtensions.contains(extension)) return DownloadKind::picture;
    return DownloadKind::other;
}

// In bytes, with decimal megabytes; the figures in downloadTooLargeMessage must change along with
// these.
std::int64_t downloadSizeLimit(DownloadKind kind) { return kind == DownloadKind::csv ? 20'000'000 : 200'000'000; }

std::string downloadTooLargeMessage(DownloadKind kind) {
    return std::string("Not imported: the file is over ") + (kind == DownloadKind::csv ? "20" : "200") + " MB";
}

std::string safeDownloadName(const std::string& suggested) {
    QString name = QString::fromStdString(suggested);
    name.replace('/', '-').replace(':', '-');
    QString kept;
    // Walks whole code points, so characters outside the 16-bit range aren't split. Dropping
    // format characters removes direction overrides that can make an extension display
    // differently.
    for (const char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
        kept += QString::fromUcs4(&c, 1);
    }
    kept = kept.trimmed();
    while (kept.startsWith('.')) kept.remove(0, 1);
    // Leading dots are gone by now, so "../a:b.pdf" has become "-a-b.pdf", and a name of dots
    // alone is empty and falls back to "download".
    const std::string out = utf8Prefix(kept.toStdString(), 180);
    return out.empty() ? "download" : out;
}

// A fresh folder for each call keeps equal file names apart. Only the folder is created, not the
// file; a failure to create it throws.
fs::path stagedDownloadURL(const std::string& suggested) {
    const fs::path folder =
        browserDownloadsFolder() / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    fs::create_directories(folder);
    return folder / safeDownloadName(suggested);
}

bool isPDFFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[5] = {};
    // A file that can't be opened or has fewer than five bytes fails here and counts as no PDF.
    if (!in.read(head, 5)) return false;
    return std::string(head, 5) == "%PDF-";
}

// Reads through the open device rather than loading the file into one buffer. Failure to open or
// read throws, so a caller never gets the hash of a partly read file.
std::string fileSHA256Hex(const fs::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        throw fs::filesystem_error("can't read the file", file, std::make_error_code(std::errc::io_error));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        throw fs::filesystem_error("can't read the file", file, std::make_error_code(std::errc::io_error));
    return hash.result().toHex().toStdString();
}

} // namespace qor::agentrules
