/*
 * Chooses how each message reaches the person: the desktop when reminders are on and a
 * notification server answers, the open library's bell otherwise. Callers use notify for plain
 * messages and announceImport for imported lines, which on the desktop also stores the line ids
 * under the notification's identifier. A press on the notification comes back through invoked,
 * which looks the ids up and passes them on with undoRequested.
 */
#include "fetchruns/TriggersNotices.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/LibraryLock.h"
#include "appearance/TextHelpers.h"
#include "reminders/DesktopNotifications.h"

#include <store/ImportStore.h>
#include <store/records/NotificationStore.h>

#include <QUuid>

namespace qor {
namespace {

bool calendarRemindersOn() {
    // A Bool saved by an earlier run comes back from the settings file as its text.
    return AppSettings::shared().boolValue(QStringLiteral("calendarReminders"), true);
}

} // namespace

QString TriggersNotices::transactions(std::size_t count) {
    return inflectedCount(static_cast<qint64>(count), QStringLiteral("transaction"));
}

TriggersNotices& TriggersNotices::shared() {
    static TriggersNotices* notices = new TriggersNotices(AppTasks::shared(), QDBusConnection::sessionBus());
    return *notices;
}

// remindersOn and libraryOpen are filled with functions and not values, so each notice asks for
// the present setting and lock state, and a caller can replace them.
TriggersNotices::TriggersNotices(AppTasks& tasks, QDBusConnection bus, QObject* parent)
    : QObject(parent), remindersOn(calendarRemindersOn), libraryOpen([] {
          const auto state = LibraryLock::shared().state();
          return state == LibraryLock::State::unlocked || state == LibraryLock::State::veiled;
      }),
      tasks_(tasks), desktop_(new DesktopNotifications(bus, this)) {
    connect(desktop_, &DesktopNotifications::invoked, this, &TriggersNotices::invoked);
}

TriggersNotices::~TriggersNotices() = default;

QString TriggersNotices::newIdentifier() {
    return QStringLiteral("triggers.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString TriggersNotices::addedTitle(std::size_t count, const std::string& account) {
    return QStringLiteral("Added ") + transactions(count) + QStringLiteral(" to ") + QString::fromStdString(account);
}

// The server is asked only when reminders are on.
bool TriggersNotices::remindersAllowed() const { return remindersOn() && desktop_->isAvailable(); }

void TriggersNotices::notify(const QString& title, const QString& body) {
    if (!remindersAllowed()) return bellNotice(title, body);
    desktop_->post(newIdentifier(), title, body, {});
}

void TriggersNotices::bellNotice(const QString& title, const QString& body) {
    if (!libraryOpen()) return;
    // Title and body are converted to standard strings first, so the work on the library lane owns
    // its texts. The answer is ignored: a bell notice that can't be written is dropped.
    tasks_.library(
        this,
        [title = title.toStdString(), body = body.toStdString(),
         source = newIdentifier().toStdString()](ImportStore& store) {
            store.bell().notify(BellNotification::Kind::importFinished, title, body, std::nullopt, source);
        },
        [](const Outcome<Done>&) {});
}

void TriggersNotices::announceImport(const std::vector<std::int64_t>& ids, const std::string& site,
                                     const std::string& account) {
    // A file whose lines were all known already may bring no ids, and then there is nothing to
    // announce or undo.
    if (ids.empty()) return;
    const QString title = addedTitle(ids.size(), account);
    const QString from = QStringLiteral("From ") + QString::fromStdString(site);
    const QString them = ids.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
    // The bell text offers a review instead of Undo, because no ids are stored on this path.
    if (!remindersAllowed())
        return bellNotice(title, from + QStringLiteral(", fetched by itself. Review ") + them + QStringLiteral(" in ") +
                                     QString::fromStdString(account) + QStringLiteral("."));
    const QString request = newIdentifier();
    // Stored before posting, so a press finds its ids however soon it comes.
    imports_.insert(request, ids);
    desktop_->post(request, title, from + QStringLiteral(", fetched by itself. Undo removes ") + them + u'.',
                   {undoAction, QStringLiteral("Undo")}, category);
}

bool TriggersNotices::undoShown() const {
    // Looks only at announcements whose Undo hasn't been pressed, as invoked removes the others.
    for (auto it = imports_.cbegin(); it != imports_.cend(); ++it)
        if (desktop_->isShown(it.key())) return true;
    return false;
}

void TriggersNotices::plainNotice(const QString& title, const QString& body) {
    desktop_->post(newIdentifier(), title, body, {});
}

// Presses on other notifications and actions other than Undo are ignored, and leave the stored ids
// in place.
void TriggersNotices::invoked(const QString& request, const QString& action) {
    const auto found = imports_.constFind(request);
    if (found == imports_.cend() || action != undoAction) return;
    // Copied out because erasing the entry destroys the stored list. The entry goes before the
    // signal, so a second press on the same announcement finds nothing and can't undo twice.
    const std::vector<std::int64_t> ids = found.value();
    imports_.erase(found);
    emit undoRequested(ids);
}

} // namespace qor

#include "moc_TriggersNotices.cpp"
