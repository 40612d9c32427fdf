#pragma once

// What the running application is doing when the feedback form opens (AI mode, page, uptime,
// activity, free disk, set-up counts, locale, a chat setting and its own recent error lines), and
// the four kinds of feedback.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qor {

class ImportStore;

struct FeedbackContext {
    QString mode;
    std::optional<QString> page;
    std::int64_t uptimeSeconds = 0;
    QString activity;
    std::optional<std::int64_t> freeDiskBytes;
    QString setup;
    QString locale;
    bool chatSearches = false;
    QStringList errors;
    bool operator==(const FeedbackContext&) const = default;

    QStringList lines() const;

    // Library work: the five set-up counts, each "?" when its read fails (0 for the watched folder).
    static QString setupSummary(ImportStore& store);
    static QString countPhrase(std::optional<std::int64_t> count, const QString& label);
    // Whole seconds since this process started, from /proc; zero when unreadable.
    static std::int64_t processUptime();
    // "2 hr, 5 min": the two largest units that are not zero, abbreviated.
    static QString durationText(std::int64_t seconds);

    // Where the error lines are read: the system journal for this process, or a journal file.
    struct Journal {
        std::optional<std::string> file;
        pid_t pid = 0;
    };
    // The application's error and fault lines of the hour before now, at most the newest 20,
    // oldest first, paths scrubbed; none when the journal can't be read.
    static QStringList recentLogErrors(const Journal& journal, const QDateTime& now);
};

enum class FeedbackKind { bug, feature, usability, question };
inline constexpr FeedbackKind allFeedbackKinds[] = {FeedbackKind::bug, FeedbackKind::feature, FeedbackKind::usability,
                                                    FeedbackKind::question};
QString feedbackKindText(FeedbackKind kind);
std::optional<FeedbackKind> feedbackKind(const QString& text);

} // namespace qor
