/*
 * Keeps the one shared notifications object and, behind a mutex, the last page title, which
 * callers get as a copy.
 */
#include "appcore/AppNotifications.h"

#include <mutex>

namespace qor {
namespace {

struct PageTitle {
    std::mutex lock;
    std::optional<QString> title;
};

PageTitle& pageTitle() {
    static PageTitle slot;
    return slot;
}

} // namespace

AppNotifications& AppNotifications::shared() {
    // Never deleted, so it stays valid while other statics are destroyed at exit.
    static auto* notifications = new AppNotifications;
    return *notifications;
}

std::optional<QString> AppNotifications::currentPageTitle() {
    std::lock_guard hold(pageTitle().lock);
    return pageTitle().title;
}

void AppNotifications::setCurrentPageTitle(const QString& title) {
    std::lock_guard hold(pageTitle().lock);
    pageTitle().title = title;
}

} // namespace qor

#include "moc_AppNotifications.cpp"
