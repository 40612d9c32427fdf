#pragma once

// Whether the model files of the AI mode in force are on this computer. Reading waits while any
// is missing, and pages say which and what to do. The look at the disk runs on the compute pool,
// at start and whenever the Models folder changes, so files that a download or a person puts there
// start the waiting documents without a restart.

#include <QObject>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace qor {

class ModelReadiness : public QObject {
    Q_OBJECT
public:
    // What one look found.
    struct Look {
        QString folder;      // the Models folder looked in
        QStringList missing; // the set's files that are not in it, in catalog order
        QString watched;     // the folder, or the nearest folder above it that exists
        bool operator==(const Look&) const = default;
    };

    static ModelReadiness& shared();

    // Before the first look has come back nothing is known, and nothing counts as ready.
    bool known() const { return look.has_value(); }
    bool ready() const { return look && look->missing.isEmpty(); }
    QStringList missingFiles() const { return look ? look->missing : QStringList(); }
    QString folder() const { return look ? look->folder : QString(); }
    // Looks again; changed follows once the answer differs from the last one.
    void refresh();

    // Reads the disk: which files of the packs are not in the Models folder.
    static Look lookAt(const std::vector<std::string>& packs);
    // What the library's pages say while files are missing: which ones, and what to do.
    static QString missingText(const QStringList& files, const QString& folder);

signals:
    void changed();

private:
    explicit ModelReadiness(QObject* parent);
    void take(Look found);

    std::optional<Look> look;
    QFileSystemWatcher* watcher;
    QTimer* again;
};

} // namespace qor
