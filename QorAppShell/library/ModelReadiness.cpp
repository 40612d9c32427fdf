// Before any Qt header: a model set names a field "slots", which Qt's keyword macro eats.
#include <QorInference/AIMode.h>
#include <QorInference/ModelCatalog.h>
#include <QorInference/ModelStore.h>

#include "library/ModelReadiness.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qor {

namespace fs = std::filesystem;

namespace {

// Files appear one by one during a download or a copy: one look once they have settled.
constexpr int settleMilliseconds = 300;
// A full compute pool answers busy; the look is tried again after this.
constexpr int busyMilliseconds = 1000;

std::vector<std::string> packsInForce() { return ModelCatalog::row(ModelCatalog::tierInForce()).allPacks(); }

QString nearestFolder(fs::path folder) {
    std::error_code error;
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        if (folder == folder.parent_path()) return {};
        folder = folder.parent_path();
    }
    return QString::fromStdString(folder.string());
}

// The development seam is used from a terminal: what it found is printed there as well.
void report(const ModelReadiness::Look& found) {
    const std::string text = found.missing.isEmpty()
                                 ? "AI model files: all here in " + found.folder.toStdString()
                                 : "AI model files missing from " + found.folder.toStdString() + ": " +
                                       found.missing.join(QStringLiteral(", ")).toStdString();
    syslog(LOG_NOTICE, "%s", text.c_str());
    if (std::getenv("QOR_TEST_MODELS")) std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

ModelReadiness& ModelReadiness::shared() {
    // Made with the application as parent: it goes when the application does.
    static QPointer<ModelReadiness> readiness;
    if (!readiness) readiness = new ModelReadiness(QCoreApplication::instance());
    return *readiness;
}

ModelReadiness::ModelReadiness(QObject* parent)
    : QObject(parent), watcher(new QFileSystemWatcher(this)), again(new QTimer(this)) {
    again->setSingleShot(true);
    connect(again, &QTimer::timeout, this, &ModelReadiness::refresh);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { again->start(settleMilliseconds); });
    // Another AI mode reads with another set of files.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(AIModes::storageKey)) refresh();
    });
    refresh();
}

void ModelReadiness::refresh() {
    AppTasks::shared().compute(
        this, [packs = packsInForce()] { return lookAt(packs); },
        [this](const Outcome<Look>& found) {
            if (found.ok())
                take(found.value());
            else
                again->start(busyMilliseconds);
        });
}

ModelReadiness::Look ModelReadiness::lookAt(const std::vector<std::string>& packs) {
    const ModelStore store;
    Look found;
    found.folder = QString::fromStdString(store.directory.string());
    found.watched = nearestFolder(store.directory);
    std::error_code error;
    for (const std::string& pack : store.missingPacks(packs)) {
        const auto& files = ModelCatalog::files(pack);
        // A pack the catalog lists no files for can't be brought here: it is named instead.
        if (files.empty()) found.missing << QString::fromStdString(pack);
        for (const std::string& file : files) {
            const QString name = QString::fromStdString(file);
            if (!fs::exists(store.directory / file, error) && !found.missing.contains(name)) found.missing << name;
        }
    }
    return found;
}

void ModelReadiness::take(Look found) {
    const QStringList watching = watcher->directories();
    if (watching != QStringList{found.watched}) {
        if (!watching.isEmpty()) watcher->removePaths(watching);
        if (!found.watched.isEmpty()) watcher->addPath(found.watched);
    }
    if (look == found) return;
    report(found);
    look = std::move(found);
    emit changed();
}

QString ModelReadiness::missingText(const QStringList& files, const QString& folder) {
    // Up to four by name, the rest counted: "a, b and c", "a, b, c, d and 2 more".
    constexpr qsizetype named = 4;
    QStringList shown = files.mid(0, named);
    if (files.size() > named) shown << QStringLiteral("%1 more").arg(files.size() - named);
    const QString last = shown.isEmpty() ? QString() : shown.takeLast();
    const QString list = shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return QStringLiteral("Missing: %1. Download them in Settings \u25B8 AI Models, or put them in %2. Documents "
                          "wait until then.")
        .arg(list, folder);
}

} // namespace qor
