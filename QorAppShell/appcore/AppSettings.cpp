#include "appcore/AppSettings.h"

#include "appcore/AppTasks.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTimer>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace qor {

// The values as the file holds them with those set since, read from memory: the file is written on
// the task layer, as each write rewrites the whole file and waits for the disk, and a read of the
// file while it is written would wait for that too. The file is read again when something else
// changed it (a reset of the settings), unless a write of ours is under way.
struct AppSettings::Writes {
    using Changes = std::map<QString, std::optional<QVariant>>;
    // What tells that the file changed: a write replaces it with a new one.
    struct FileStamp {
        ino_t inode = 0;
        qint64 modified = 0;
        qint64 size = -1;
        bool operator==(const FileStamp&) const = default;
    };

    static FileStamp stampOf(const QByteArray& path) {
        struct stat info {};
        if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return {};
        return {info.st_ino, static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                static_cast<qint64>(info.st_size)};
    }

    std::mutex mutex; // guards everything below but file
    QHash<QString, QVariant> known;
    bool loaded = false;
    QByteArray path;
    FileStamp seen;
    Changes waiting; // set since the last writer took its batch
    Changes writing; // the batch being written now
    bool queued = false;
    std::mutex file; // one writer at a time, so a later batch lands after an earlier one

    QVariant value(const QString& key) {
        std::lock_guard lock(mutex);
        refresh();
        return known.value(key);
    }

    // Under mutex.
    void refresh() {
        if (loaded && (queued || !waiting.empty() || !writing.empty())) return;
        if (loaded && stampOf(path) == seen) return;
        QSettings settings;
        path = QFile::encodeName(settings.fileName());
        known.clear();
        for (const QString& key : settings.allKeys()) known.insert(key, settings.value(key));
        seen = stampOf(path);
        loaded = true;
    }

    // Under mutex: the value is known at once, and queued for the file.
    void keep(const QString& key, std::optional<QVariant> value) {
        refresh();
        if (value) {
            known.insert(key, *value);
        } else {
            // A removed group takes its keys with it.
            const QString group = key + QLatin1Char('/');
            known.removeIf([&](const auto& entry) { return entry.key() == key || entry.key().startsWith(group); });
        }
        waiting[key] = std::move(value);
    }

    // Writes what is waiting; the newest value of each key wins.
    void writeOut() {
        std::lock_guard one(file);
        Changes batch;
        {
            std::lock_guard lock(mutex);
            queued = false;
            if (waiting.empty()) return;
            batch = std::exchange(waiting, {});
            writing = batch;
        }
        QByteArray written;
        {
            QSettings settings;
            for (const auto& [key, value] : batch) {
                if (value)
                    settings.setValue(key, *value);
                else
                    settings.remove(key);
            }
            settings.sync();
            written = QFile::encodeName(settings.fileName());
        }
        std::lock_guard lock(mutex);
        writing.clear();
        if (written == path) seen = stampOf(path);
    }
};

AppSettings& AppSettings::shared() {
    static AppSettings* settings = [] {
        auto* made = new AppSettings;
        // What is set just before quit is written at quit, after the task layer stops taking work.
        qAddPostRoutine([] { AppSettings::shared().flush(); });
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, &AppSettings::flush);
        return made;
    }();
    return *settings;
}

AppSettings::AppSettings() : writes(std::make_shared<Writes>()) {}

AppSettings::~AppSettings() = default;

bool AppSettings::boolValue(const QString& key, bool fallback) const {
    const QVariant v = value(key);
    if (!v.isValid()) return fallback;
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return fallback;
}

QVariant AppSettings::value(const QString& key) const { return writes->value(key); }

namespace {

// The file gives back what it stored as text: a stored true reads "true".
bool stored(const QVariant& held, const QVariant& value) {
    if (!held.isValid()) return false;
    if (held == value) return true;
    return held.typeId() == QMetaType::QString && value.typeId() != QMetaType::QString && value.canConvert<QString>() &&
           held.toString() == value.toString();
}

} // namespace

// A value held already is not written again: pages that store a key on every reload would
// rewrite the file each time.
void AppSettings::setValue(const QString& key, const QVariant& value) {
    if (!stored(this->value(key), value)) keep(key, value);
    emit changed(key);
}

void AppSettings::remove(const QString& key) {
    keep(key, std::nullopt);
    emit changed(key);
}

void AppSettings::keep(const QString& key, std::optional<QVariant> value) {
    {
        std::lock_guard lock(writes->mutex);
        writes->keep(key, std::move(value));
        if (writes->queued) return;
        writes->queued = true;
    }
    queueWrite();
}

void AppSettings::queueWrite() {
    if (AppTasks::shared().tryCompute([writes = writes] { writes->writeOut(); })) return;
    // The pool is full: the values wait, are read from here meanwhile, and are written a little later.
    QTimer::singleShot(200, this, [this] {
        bool stillQueued = false;
        {
            std::lock_guard lock(writes->mutex);
            stillQueued = writes->queued && !writes->waiting.empty();
        }
        if (stillQueued) queueWrite();
    });
}

void AppSettings::flush() { writes->writeOut(); }

bool accountingSimple() { return AppSettings::shared().boolValue(SettingKeys::accountingSimple, true); }

namespace {
bool narrowVerdict = false;
}

bool shellIsNarrow() { return narrowVerdict; }
void setShellIsNarrow(bool narrow) { narrowVerdict = narrow; }

void recordSidebarCollapsed(bool collapsed) {
    auto& settings = AppSettings::shared();
    settings.setValue(SettingKeys::sidebarCollapsed, collapsed);
    settings.setValue(SettingKeys::sidebarAutoCollapsed, false);
    if (collapsed || shellIsNarrow()) settings.setValue(SettingKeys::sidebarOpenedNarrow, !collapsed);
}

} // namespace qor

#include "moc_AppSettings.cpp"
