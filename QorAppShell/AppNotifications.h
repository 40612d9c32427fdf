#pragma once

#include <QObject>
#include <QString>

namespace qor {

// Application-wide requests that any part may post: show a page of the main
// window (by its title) or start importing documents.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();
    void postShowPage(const QString& pageTitle) { emit showPage(pageTitle); }
    void postImportDocuments() { emit importDocuments(); }
signals:
    void showPage(const QString& pageTitle);
    void importDocuments();
};

} // namespace qor
