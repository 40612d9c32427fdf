/*
 * Holds the one shared watch, created at the first call of shared(), and tells its listeners
 * through signals what is pending and what was added.
 */
#include "webagent/TriggersWatch.h"

#include "appearance/TextHelpers.h"

namespace qor {

TriggersWatch& TriggersWatch::shared() {
    static TriggersWatch watch;
    return watch;
}

void TriggersWatch::watch() {
    // Entries go into the map before this call; the signal is sent even when the map is empty.
    watching = !pending.empty();
    emit pendingChanged();
}

QString TriggersWatch::addedText(std::size_t count, const std::string& account) {
    return QStringLiteral("Added ") + inflectedCount(static_cast<qint64>(count), QStringLiteral("transaction")) +
           QStringLiteral(" to ") + QString::fromStdString(account);
}

void TriggersWatch::notifyAdded(const std::vector<std::int64_t>& lines, const std::string& site,
                                const std::string& account) {
    if (lines.empty()) return;
    emit notice(QString::fromStdString(site), addedText(lines.size(), account));
}

} // namespace qor

#include "moc_TriggersWatch.cpp"
