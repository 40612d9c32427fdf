#include "feedback/FeedbackContext.h"

#include "appcore/ByteCountText.h"
#include "feedback/FeedbackBundle.h"

#include <store/ImportStore.h>
#include <store/books/ChartOfAccountsStore.h>
#include <store/records/MailStore.h>
#include <store/records/NotebookStore.h>
#include <store/records/WatchFolderStore.h>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <systemd/sd-journal.h>
#include <unistd.h>

#include <deque>

namespace qor {
namespace {

constexpr int keptErrors = 20;
const QString subsystem = QStringLiteral("com.tarnwicklabs.quorreldocs");

template <class Read>
std::optional<std::int64_t> countOf(Read read) {
    try {
        return static_cast<std::int64_t>(read());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The standard time of the locale, without its zone.
QString timeText(const QDateTime& when) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return QLocale().toString(when.time(), format.trimmed());
}

QString journalField(sd_journal* journal, const char* field) {
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, field, &data, &length) < 0) return {};
    const QString whole = QString::fromUtf8(static_cast<const char*>(data), static_cast<qsizetype>(length));
    return whole.mid(whole.indexOf(u'=') + 1);
}

} // namespace

QString FeedbackContext::countPhrase(std::optional<std::int64_t> count, const QString& label) {
    return (count ? QString::number(*count) : QStringLiteral("?")) + u' ' + label;
}

QString FeedbackContext::setupSummary(ImportStore& store) {
    std::int64_t watched = 0;
    try {
        watched = store.watched().watchFolder() ? 1 : 0;
    } catch (const std::exception&) {
        watched = 0;
    }
    return QStringList{
        countPhrase(countOf([&] { return store.mail().mailSources().size(); }), QStringLiteral("mail sources")),
        countPhrase(watched, QStringLiteral("watch folders")),
        countPhrase(countOf([&] { return store.mail().mailRules().size(); }), QStringLiteral("rules")),
        countPhrase(countOf([&] { return store.notebooks().notebooks().size(); }), QStringLiteral("notebooks")),
        countPhrase(countOf([&] { return store.chart().accounts().size(); }), QStringLiteral("accounts"))}
        .join(QStringLiteral(", "));
}

std::int64_t FeedbackContext::processUptime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly)) return 0;
    // The command name in parentheses may hold spaces: the fields count from its closing one.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20) return 0;
    bool ok = false;
    const double ticks = fields[19].toDouble(&ok); // the 22nd field of the whole line
    if (!ok) return 0;
    double boot = 0;
    for (const QByteArray& entry : system.readAll().split('\n'))
        if (entry.startsWith("btime ")) boot = entry.mid(6).trimmed().toDouble();
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (boot <= 0 || perSecond <= 0) return 0;
    const double started = boot + ticks / static_cast<double>(perSecond);
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return now > started ? static_cast<std::int64_t>(now - started) : 0;
}

QString FeedbackContext::durationText(std::int64_t seconds) {
    const struct {
        std::int64_t size;
        const char* one;
        const char* many;
    } units[] = {{86400, "day", "days"}, {3600, "hr", "hr"}, {60, "min", "min"}, {1, "sec", "sec"}};
    QStringList parts;
    std::int64_t left = std::max<std::int64_t>(0, seconds);
    for (const auto& unit : units) {
        const std::int64_t value = left / unit.size;
        left %= unit.size;
        if (value == 0 || parts.size() == 2) continue;
        parts << QLocale().toString(static_cast<qlonglong>(value)) + u' ' +
                     QString::fromUtf8(value == 1 ? unit.one : unit.many);
    }
    // Only the two largest units that are not zero, counted from the largest one found.
    if (parts.isEmpty()) return QStringLiteral("0 sec");
    return parts.join(QStringLiteral(", "));
}

QStringList FeedbackContext::recentLogErrors(const Journal& source, const QDateTime& now) {
    sd_journal* journal = nullptr;
    int opened = 0;
    if (source.file) {
        const char* files[] = {source.file->c_str(), nullptr};
        opened = sd_journal_open_files(&journal, files, 0);
    } else {
        opened = sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY);
    }
    if (opened < 0 || !journal) return {};
    std::deque<QString> lines;
    const std::string pid = "_PID=" + std::to_string(source.pid);
    const std::uint64_t since =
        static_cast<std::uint64_t>(std::max<qint64>(0, now.toMSecsSinceEpoch() - 3600 * 1000)) * 1000;
    const std::uint64_t until = static_cast<std::uint64_t>(std::max<qint64>(0, now.toMSecsSinceEpoch())) * 1000;
    // Only the newest errors are kept: the journal's own index finds this process's error levels
    // (error and those above it: critical, alert, emergency), read from the newest back.
    bool matched = sd_journal_add_match(journal, pid.data(), pid.size()) >= 0;
    for (const char* level : {"PRIORITY=0", "PRIORITY=1", "PRIORITY=2", "PRIORITY=3"})
        matched = matched && sd_journal_add_match(journal, level, 0) >= 0;
    if (matched && sd_journal_seek_tail(journal) >= 0) {
        const QString prefix = subsystem + QStringLiteral(" [");
        while (lines.size() < keptErrors && sd_journal_previous(journal) > 0) {
            std::uint64_t at = 0;
            if (sd_journal_get_realtime_usec(journal, &at) < 0 || at > until) continue;
            if (at < since) break;
            const QString message = journalField(journal, "MESSAGE");
            if (!message.startsWith(prefix)) continue;
            const qsizetype close = message.indexOf(QStringLiteral("] "), prefix.size());
            if (close < 0) continue;
            const QString category = message.mid(prefix.size(), close - prefix.size());
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at / 1000));
            lines.push_front(timeText(when) + u' ' + category + QStringLiteral(": ") +
                             FeedbackBundle::scrubPaths(message.mid(close + 2)));
        }
    }
    sd_journal_close(journal);
    return QStringList(lines.begin(), lines.end());
}

QStringList FeedbackContext::lines() const {
    QStringList out;
    out << QStringLiteral("AI mode: ") + mode;
    out << QStringLiteral("Page: ") + page.value_or(QStringLiteral("none"));
    out << QStringLiteral("Running: ") + durationText(uptimeSeconds) + QStringLiteral(", ") + activity;
    out << QStringLiteral("Free disk: ") +
               (freeDiskBytes ? ByteCountText::file(*freeDiskBytes) : QStringLiteral("unknown"));
    out << QStringLiteral("Set up: ") + setup;
    out << QStringLiteral("Locale: ") + locale;
    out << QStringLiteral("Chat searches documents: ") + (chatSearches ? QStringLiteral("on") : QStringLiteral("off"));
    out << (errors.isEmpty() ? QStringLiteral("Latest app errors: none") : QStringLiteral("Latest app errors: "));
    for (const QString& error : errors) out << QStringLiteral("- ") + error;
    return out;
}

QString feedbackKindText(FeedbackKind kind) {
    switch (kind) {
    case FeedbackKind::bug:
        return QStringLiteral("Bug Report");
    case FeedbackKind::feature:
        return QStringLiteral("Feature Request");
    case FeedbackKind::usability:
        return QStringLiteral("Usability Issue");
    case FeedbackKind::question:
        return QStringLiteral("Question");
    }
    return {};
}

std::optional<FeedbackKind> feedbackKind(const QString& text) {
    for (FeedbackKind kind : allFeedbackKinds)
        if (feedbackKindText(kind) == text) return kind;
    return std::nullopt;
}

} // namespace qor
