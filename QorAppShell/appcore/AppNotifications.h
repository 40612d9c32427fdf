#pragma once

#include "appcore/ShellPage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qor {

// Application-wide requests that any part may post: show a page of the main window or start
// importing documents. What the library's commits changed comes from LibraryChanges. GUI thread
// only.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();
    void postShowPage(ShellPage page) { emit showPage(page); }
    void postImportDocuments() { emit importDocuments(); }

    // One-entry requests that wait for the library window when it is not showing: the file
    // chooser to open, a reminder's calendar link, a possible copy to compare, a citation to show.
    bool pendingImportRequest = false;
    std::optional<QString> pendingCalendarLink;
    std::optional<qint64> pendingDuplicate;
    std::optional<QString> pendingCitation;
    // Opens the settings at the AI models; none outside the library window.
    std::function<void()> openAIModels;

    // The title of the page the library window showed last, for diagnostics; readable from any
    // thread.
    static std::optional<QString> currentPageTitle();
    static void setCurrentPageTitle(const QString& title);

signals:
    void showPage(qor::ShellPage page);
    void importDocuments();
};

} // namespace qor
