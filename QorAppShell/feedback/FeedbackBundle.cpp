#include "feedback/FeedbackBundle.h"

#include "appcore/AppInfo.h"
#include "appcore/SupportAddress.h"
#include "appcore/ByteCountText.h"
#include "feedback/GraphemeCount.h"
#include "models/ModelSets.h"
#include "models/ModelsModel.h"

#include <base/AppVersion.h>
#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRow.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace qor {
namespace {

QString orUnknown(const QString& text) { return text.isEmpty() ? QStringLiteral("unknown") : text; }

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

} // namespace

FeedbackBundle FeedbackBundle::collect(const ModelsModel& models) {
    FeedbackBundle bundle;
    // The application object carries no version on this platform: the build's own text gives it,
    // "0.1.0 (212)", or "0.1.0" from a build without a number.
    const QString built = QString::fromStdString(appVersion());
    const qsizetype open = built.indexOf(QStringLiteral(" ("));
    bundle.version = orUnknown(QCoreApplication::applicationVersion());
    if (bundle.version == QStringLiteral("unknown")) bundle.version = open > 0 ? built.left(open) : built;
    bundle.build = qApp ? qApp->property("build").toString() : QString();
    if (bundle.build.isEmpty())
        bundle.build = open > 0 && built.endsWith(u')') ? built.mid(open + 2, built.size() - open - 3)
                                                        : QStringLiteral("no build number");
    bundle.system = bundle.model = QStringLiteral("unknown");
    bundle.memoryBytes = physicalMemory();
    bundle.models = modelsSummary(models);
    return bundle;
}

void FeedbackBundle::readLibrary(FeedbackBundle& bundle, ImportStore& store) {
    try {
        bundle.counts = store.documents().counts();
    } catch (const std::exception&) {
        bundle.counts.reset();
    }
    try {
        for (const ImportFailure& failure : store.documents().failures(10))
            bundle.failures << scrubFailure(QString::fromStdString(failure.reason),
                                            QString::fromStdString(failure.name));
    } catch (const std::exception&) {
        bundle.failures.clear();
    }
}

QString FeedbackBundle::systemLine(const QString& osRelease) {
    QFile file(osRelease);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    QString name;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const auto value = [&line](const char* key) -> std::optional<QString> {
            const QString prefix = QString::fromUtf8(key) + QLatin1Char('=');
            if (!line.startsWith(prefix)) return std::nullopt;
            QString v = line.mid(prefix.size());
            if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            return v;
        };
        if (auto pretty = value("PRETTY_NAME")) return orUnknown(*pretty);
        if (auto plain = value("NAME")) name = *plain;
    }
    return orUnknown(name);
}

QString FeedbackBundle::hardwareModel(const QString& productName, const QString& cpuInfo) {
    QFile file(productName);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.read(256);
        if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) bytes.truncate(zero);
        const QString product = QString::fromUtf8(bytes).trimmed();
        if (!product.isEmpty()) return product;
    }
    // Virtual machines and some boards give no product name: the processor still says what runs it.
    QFile cpu(cpuInfo);
    if (!cpu.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    // The kernel's file reports no size, so it is at its end from the start: read until no line comes.
    for (int lines = 0; lines < 64; ++lines) {
        const QByteArray read = cpu.readLine(1024);
        if (read.isEmpty()) break;
        const QString line = QString::fromUtf8(read);
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == QStringLiteral("model name")) {
            const QString name = line.mid(colon + 1).simplified();
            if (!name.isEmpty()) return name;
        }
    }
    return QStringLiteral("unknown");
}

QString FeedbackBundle::packTitles(const QStringList& packs) {
    QStringList titles;
    for (const QString& pack : packs) {
        // The catalog names a pack it does not know by the pack's own name.
        const std::string title = ModelSets::label(pack.toStdString());
        titles << (title == pack.toStdString() ? QStringLiteral("another model") : QString::fromStdString(title));
    }
    return titles.join(QStringLiteral(", "));
}

QString FeedbackBundle::modelsSummary(const ModelsModel& models) {
    if (!models.missing().isEmpty()) return QStringLiteral("not downloaded (") + packTitles(models.missing()) + u')';
    if (!models.damaged().isEmpty()) return QStringLiteral("damaged (") + packTitles(models.damaged()) + u')';
    if (models.checked()) {
        // Only files with a known digest are proved by a check; the rest are merely here.
        const QStringList unproved = models.unpinned();
        if (unproved.isEmpty()) return QStringLiteral("all present and verified");
        if (unproved.size() == static_cast<qsizetype>(ModelsModel::modelSet().size()))
            return QStringLiteral("all present, none verified (no known fingerprints)");
        return QStringLiteral("all present; not verified: ") + packTitles(unproved) +
               QStringLiteral(" (no known fingerprints)");
    }
    if (!models.problem()) return QStringLiteral("not checked yet");
    return QStringLiteral("not checked: ") + scrubPaths(*models.problem());
}

QString FeedbackBundle::scrubPaths(const QString& text) {
    static const QRegularExpression path(QStringLiteral("(?:file://|~/|/[A-Za-z])[^\\n;]*?(?=: |;|\\n|$)"));
    QString out = text;
    return out.replace(path, QStringLiteral("<path>"));
}

QString FeedbackBundle::scrubFailure(const QString& reason, const QString& name) {
    QString out = scrubPaths(reason);
    if (graphemeCount(name) > 2) out.replace(name, QStringLiteral("<document>"), Qt::CaseInsensitive);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    if (graphemeCount(stem) > 2) out.replace(stem, QStringLiteral("<document>"), Qt::CaseInsensitive);
    return out;
}

QString FeedbackBundle::documentLine(const LibraryRow& row) {
    return QStringLiteral("Reported document: id %1, type %2, %3 pages")
        .arg(row.id)
        .arg(row.type ? QString::fromStdString(*row.type) : QStringLiteral("unknown"))
        .arg(row.pages ? QString::number(*row.pages) : QStringLiteral("unknown"));
}

QString FeedbackBundle::text() const {
    QStringList lines;
    lines << appName() + QStringLiteral(" diagnostics");
    lines << QStringLiteral("App: %1 (%2)").arg(version, build);
    lines << QStringLiteral("System: ") + system;
    lines << QStringLiteral("Computer: ") + model + QStringLiteral(", ") + ByteCountText::memory(memoryBytes) +
                 QStringLiteral(" memory");
    lines << QStringLiteral("AI models: ") + models;
    if (counts)
        lines << QStringLiteral("Documents: %1 saved, %2 queued, %3 reading, %4 failed; %5 pages")
                     .arg(counts->saved)
                     .arg(counts->queued)
                     .arg(counts->reading)
                     .arg(counts->failed)
                     .arg(counts->pages);
    else
        lines << QStringLiteral("Documents: library locked");
    lines << (failures.isEmpty() ? QStringLiteral("Latest import failures: none")
                                 : QStringLiteral("Latest import failures: "));
    for (const QString& failure : failures) lines << QStringLiteral("- ") + failure;
    if (document) lines << *document;
    if (context) lines << context->lines();
    return lines.join(QLatin1Char('\n'));
}

QByteArray FeedbackBundle::percentEncoded(const QString& text) {
    static const QByteArray unreserved = "-._~";
    QByteArray out;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || unreserved.contains(byte)) {
            out += byte;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

std::optional<QUrl> FeedbackBundle::mailURL(const QString& subject, const QString& body) {
    const QByteArray text =
        "mailto:" + supportAddress().toUtf8() + "?subject=" + percentEncoded(subject) + "&body=" + percentEncoded(body);
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

} // namespace qor
