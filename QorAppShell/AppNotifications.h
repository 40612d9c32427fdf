#pragma once

#include "ShellPage.h"

#include <QObject>

namespace qor {

// Application-wide requests that any part may post: show a page of the main
// window or start importing documents.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& shared();
    void postShowPage(ShellPage page) { emit showPage(page); }
    void postImportDocuments() { emit importDocuments(); }
signals:
    void showPage(qor::ShellPage page);
    void importDocuments();
};

} // namespace qor
