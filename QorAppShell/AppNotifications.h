#pragma once

#include "ShellPage.h"

#include <QObject>
#include <QString>
#include <optional>

namespace qor {

// Application-wide requests that any part may post: show a page of the main window, start
// importing documents, or tell every page that the library changed. GUI thread only.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();
    void postShowPage(ShellPage page) { emit showPage(page); }
    void postImportDocuments() { emit importDocuments(); }
    void postLibraryChanged(QObject* source = nullptr) { emit libraryChanged(source); }

    // One-entry requests that wait for the library window when it is not showing: the file
    // chooser to open, a reminder's calendar link, a possible copy to compare, a citation to show.
    bool pendingImportRequest = false;
    std::optional<QString> pendingCalendarLink;
    std::optional<qint64> pendingDuplicate;
    std::optional<QString> pendingCitation;

signals:
    void showPage(qor::ShellPage page);
    void importDocuments();
    // Documents were saved, failed, deleted or edited: every page re-reads what it shows.
    void libraryChanged(QObject* source);
};

} // namespace qor
