#include "appcore/AppSettings.h"

#include "appcore/AppTasks.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace qor {

// Values set but not yet in the file, each a value or a removal. The file is written on the task
// layer: each write rewrites the whole file and waits for the disk, which the GUI thread must not.
struct AppSettings::Writes {
    using Changes = std::map<QString, std::optional<QVariant>>;

    std::mutex mutex; // guards the two maps and queued
    Changes waiting;  // set since the last writer took its batch
    Changes writing;  // the batch being written now, still read from here until it is in the file
    bool queued = false;
    std::mutex file; // one writer at a time, so a later batch lands after an earlier one

    // The change to key not yet in the file, if there is one.
    std::optional<std::optional<QVariant>> held(const QString& key) {
        std::lock_guard lock(mutex);
        if (auto it = waiting.find(key); it != waiting.end()) return it->second;
        if (auto it = writing.find(key); it != writing.end()) return it->second;
        return std::nullopt;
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
        {
            QSettings settings;
            for (const auto& [key, value] : batch) {
                if (value)
                    settings.setValue(key, *value);
                else
                    settings.remove(key);
            }
            settings.sync();
        }
        std::lock_guard lock(mutex);
        writing.clear();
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

QVariant AppSettings::value(const QString& key) const {
    if (auto held = writes->held(key)) return held->value_or(QVariant());
    return QSettings().value(key);
}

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
        writes->waiting[key] = std::move(value);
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
