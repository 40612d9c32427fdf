#pragma once

// The downloads the agent handed to the library, waited for by their SHA-256 until each document
// has been read, and the notice of bank lines a download added. The statement-fetching pages
// check the documents and report them; the browser session only hands entries in.

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qor {

class TriggersWatch : public QObject {
    Q_OBJECT
public:
    struct Pending {
        std::string name;
        std::string site;
        double added = 0;
    };

    static TriggersWatch& shared();

    std::map<std::string, Pending> pending;
    bool watching = false;

    // Hands the pending entries to the check of the statement-fetching pages.
    void watch();
    // "Added 3 transactions to Checking" as a notice of the site; nothing for no lines.
    void notifyAdded(const std::vector<std::int64_t>& lines, const std::string& site, const std::string& account);
    static QString addedText(std::size_t count, const std::string& account);

signals:
    void pendingChanged();
    void notice(const QString& site, const QString& text);
};

} // namespace qor
