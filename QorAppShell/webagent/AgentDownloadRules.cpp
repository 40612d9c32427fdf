/*
 * Sorts downloaded files into kinds, sets their size limits, and prepares the names and folders
 * they are staged under. The kind comes from the declared type first and the file name second, and
 * it decides the limit and the wording of the message when a file is too large. stagedDownloadURL
 * combines the name cleaning with a fresh folder for each call. The last two functions read the
 * file itself, for its signature and its hash.
 */
#include "webagent/AgentDownloadRules.h"

#include "mail/StagingFolders.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cerrno>
#include <system_error>

namespace qor {
namespace {

bool isPlainBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Drops parameters, outer blanks and case: "Text/CSV; charset=utf-8" becomes "text/csv".
std::string normalizedType(const std::string& mime) {
    const QStringList pieces = QString::fromStdString(mime).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return {};
    QString type = pieces.front();
    while (!type.isEmpty() && isPlainBlank(type.front())) type.remove(0, 1);
    while (!type.isEmpty() && isPlainBlank(type.back())) type.chop(1);
    return type.toLower().toStdString();
}

// Looks at the last path component alone, so a dot in a folder name is not taken for an extension.
// "a.b/file" has none.
std::string extension(const std::string& fileName) {
    const QString name = QString::fromStdString(fileName).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return name.mid(dot + 1).toLower().toStdString();
}

bool holdsControlOrFormat(QStringView grapheme) {
    for (const char32_t c : grapheme.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format) return true;
    }
    return false;
}

// Works on whole graphemes: if one character in a cluster is a control or format character, the
// cluster goes with it. An emoji sequence held together by zero-width joiners therefore disappears
// completely instead of falling into pieces.
QString withoutControlGraphemes(const QString& text) {
    QString kept;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to >= 0; to = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(text).mid(from, to - from);
        if (!holdsControlOrFormat(grapheme)) kept += grapheme;
        from = to;
    }
    return kept;
}

std::filesystem::filesystem_error readError(const std::filesystem::path& file, int error) {
    return std::filesystem::filesystem_error("Couldn't read the file", file,
                                             std::error_code(error ? error : EIO, std::generic_category()));
}

} // namespace

const std::set<std::string>& pictureTypes() {
    static const std::set<std::string> types{"image/jpeg", "image/png", "image/heic", "image/heif", "image/tiff"};
    return types;
}

const std::set<std::string>& pictureExtensions() {
    static const std::set<std::string> extensions{"jpg", "jpeg", "png", "heic", "heif", "tif", "tiff"};
    return extensions;
}

// A recognized type beats the name: "text/csv" with "x.pdf" is csv. An absent or general type such
// as "application/octet-stream" leaves the decision to the extension.
DownloadKind downloadKind(const std::optional<std::string>& mime, const std::string& fileName) {
    const std::string type = mime ? normalizedType(*mime) : std::string();
    if (type == "application/pdf" || type == "application/x-pdf") return DownloadKind::pdf;
    if (type == "text/csv" || type == "application/csv" || type == "text/comma-separated-values")
        return DownloadKind::csv;
    if (pictureTypes().contains(type)) return DownloadKind::picture;
    const std::string ext = extension(fileName);
    if (ext == "pdf") return DownloadKind::pdf;
    if (ext == "csv") return DownloadKind::csv;
    if (pictureExtensions().contains(ext)) return DownloadKind::picture;
    return DownloadKind::other;
}

std::int64_t downloadSizeLimit(DownloadKind kind) { return kind == DownloadKind::csv ? 20'000'000 : 200'000'000; }

// A file of exactly the limit passes: 20,000,000 bytes of CSV are accepted, one more is not.
bool isTooLarge(DownloadKind kind, std::int64_t bytes) { return bytes > downloadSizeLimit(kind); }

std::string downloadTooLargeMessage(DownloadKind kind) {
    // The numbers repeat those in downloadSizeLimit and must change together with them.
    // isTurnedDown recognizes the opening words, so they must stay as they are too.
    return std::string("Not imported: the file is over ") + (kind == DownloadKind::csv ? "20" : "200") + " MB";
}

bool isTurnedDown(const std::string& downloadResult) {
    return downloadResult.starts_with("Not imported:") || downloadResult.starts_with("Discarded:");
}

// "../a:b.pdf" becomes "..-a-b.pdf" and then "-a-b.pdf". Trimming comes before the dots are
// removed, so a blank in front cannot shield a leading dot. A name of dots alone ends up empty and
// becomes "download".
std::string safeDownloadName(const std::string& suggested) {
    QString name = QString::fromStdString(suggested);
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name = withoutControlGraphemes(name).trimmed();
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    const std::string kept = utf8Prefix(name.toStdString(), 180);
    return kept.empty() ? "download" : kept;
}

// Each call makes its own folder, so two downloads with the same name cannot overwrite each other.
// The folder exists on return, the file does not; failure to create the folder throws.
std::filesystem::path stagedDownloadURL(const std::string& suggested) {
    const std::filesystem::path folder =
        browserDownloadsFolder() / QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    std::filesystem::create_directories(folder);
    return folder / safeDownloadName(suggested);
}

// Judges by the first five bytes, not by name or type. A file that is shorter or cannot be opened
// is not a PDF.
bool isPDFFile(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return false;
    return in.read(5) == QByteArrayLiteral("%PDF-");
}

std::string fileSHA256Hex(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) throw readError(file, errno);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file in pieces rather than loading it whole. Both tests are needed so that a read
    // that breaks off throws instead of returning the hash of a part.
    if (!hash.addData(&in) || in.error() != QFileDevice::NoError) throw readError(file, errno);
    return hash.result().toHex().toStdString();
}

} // namespace qor
