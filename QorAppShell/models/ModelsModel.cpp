/*
 * Keeps track of whether the AI model files of the current mode are on disk, and runs the size
 * query, download, check and repair that change this. The slow work leaves the GUI thread through
 * offMain or compute; its outcome comes back there, where set stores a field and emits changed
 * only on a difference. A folder watcher feeds the same state: a change starts the settle timer,
 * lookAgain takes a Look on a task thread and take merges it. missingStamp keeps a Look begun
 * before missingPacks was last set from being merged. repair and resumeIfAgreed chain the other
 * operations through their Then callbacks.
 */
#include "models/ModelsModel.h"

#include "appcore/ModelsNeeded.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appcore/ByteCountText.h"
#include "appcore/UserMessage.h"
#include "models/ModelSets.h"

#include <QorInference/AIMode.h>
#include <QorInference/ModelStore.h>
#include <QorInference/ModelVerifier.h>

#include <QDir>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>

#include <syslog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qor {

namespace {

// Has no data members and makes a ModelStore for each call, so the GUI thread and the task threads
// share no store through this object and nothing is carried over from one question to the next.
class SystemModelFiles final : public ModelFilesBackend {
public:
    std::vector<std::string> missing(const std::vector<std::string>& packs) const override {
        return ModelStore{}.missingPacks(packs);
    }
    std::int64_t availableSpace() const override { return ModelStore{}.availableCapacity(); }
    std::int64_t downloadSize(const std::vector<std::string>& packs, std::stop_token stop) const override {
        return ModelStore{}.downloadSize(packs, std::move(stop));
    }
    void download(const std::vector<std::string>& packs, const DownloadProgress& progress,
                  std::stop_token stop) const override {
        ModelStore{}.ensure(packs, progress, std::move(stop));
    }
    void remove(const std::vector<std::string>& packs) const override { ModelStore{}.remove(packs); }
    std::vector<std::string> damagedPacks(const std::vector<std::string>& packs) const override {
        return ModelVerifier::verify(ModelStore{}, packs);
    }
    std::filesystem::path folder() const override { return ModelStore{}.directory; }
    bool canDownload() const override { return ModelStore{}.canDownload(); }
    std::vector<std::string> unpinned(const std::vector<std::string>& packs) const override {
        const ModelStore store;
        std::vector<std::string> unproved;
        // copy_if keeps the order of packs, which the interface promises to callers.
        std::ranges::copy_if(packs, std::back_inserter(unproved),
                             [&](const std::string& pack) { return !store.isPinned(pack); });
        return unproved;
    }
};

namespace fs = std::filesystem;

// Files appear one by one during a download or a copy: one look once they have settled.
constexpr int settleMilliseconds = 300;
// A full compute pool answers busy; the look is tried again after this.
constexpr int busyMilliseconds = 1000;

// Climbs until a folder exists: for /a/b/Models with only /a on disk it gives /a. The root is its
// own parent, so the comparison ends the loop there; an empty result means there is nothing to
// watch.
QString nearestFolder(fs::path folder) {
    std::error_code error;
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        if (folder == folder.parent_path()) return {};
        folder = folder.parent_path();
    }
    return QString::fromStdString(folder.string());
}

QStringList listOf(const std::vector<std::string>& names) {
    QStringList list;
    for (const auto& name : names) list.append(QString::fromStdString(name));
    return list;
}

std::vector<std::string> namesOf(const QStringList& list) {
    std::vector<std::string> names;
    for (const auto& name : list) names.push_back(name.toStdString());
    return names;
}

// Runs work on a thread of the task layer and hands its Outcome to deliver on the GUI thread. Each
// request has an owner of its own, so overlapping requests all get their answers.
template <class Work, class Deliver>
void offMain(QObject* parent, Work work, Deliver deliver) {
    // As a child of parent, the owner is destroyed with it if the answer hasn't come by then.
    auto* owner = new QObject(parent);
    AppTasks::shared().longJob(
        owner, [work = std::move(work)](const LongJob& job) mutable { return work(job.stop()); },
        [owner, deliver = std::move(deliver)](const auto& outcome) mutable {
            // deleteLater and not delete, because this callback is still running on the owner's
            // behalf. It comes before deliver, which may start further requests with owners of
            // their own.
            owner->deleteLater();
            deliver(outcome);
        });
}

// A Then is empty unless the caller gave one, and calling an empty std::function throws, so
// callbacks are run through here.
void run(const ModelsModel::Then& then) {
    if (then) then();
}

} // namespace

// What one look at the folder found, as plain values. It is built on a task thread from the
// backend and a copy of the set, without touching the model, and only take brings it into the
// model's fields.
struct ModelsModel::Look {
    QStringList packs;
    QStringList files;
    QString folder;
    // The folder, or the nearest folder above it that exists.
    QString watched;

    static Look at(const ModelFilesBackend& backend, const std::vector<std::string>& set) {
        Look found;
        const fs::path folder = backend.folder();
        found.folder = QString::fromStdString(folder.string());
        found.watched = nearestFolder(folder);
        std::error_code error;
        for (const std::string& pack : backend.missing(set)) {
            found.packs << QString::fromStdString(pack);
            const auto files = ModelStore::files({pack});
            // A pack the catalog lists no files for can't be brought here: it is named instead.
            if (files.empty()) found.files << QString::fromStdString(pack);
            for (const std::string& file : files) {
                const QString name = QString::fromStdString(file);
                // Two packs may list the same file; the contains test names it once.
                if (!fs::exists(folder / file, error) && !found.files.contains(name)) found.files << name;
            }
        }
        return found;
    }

    // The development seam is used from a terminal: what was found is printed there as well.
    QString report() const {
        return files.isEmpty() ? QStringLiteral("AI model files: all here in ") + folder
                               : QStringLiteral("AI model files missing from ") + folder + QStringLiteral(": ") +
                                     files.join(QStringLiteral(", "));
    }
};

std::shared_ptr<const ModelFilesBackend> ModelFilesBackend::system() { return std::make_shared<SystemModelFiles>(); }

ModelsModel& ModelsModel::shared() {
    // Made at the first call, which has to be on the GUI thread, since a QObject belongs to the
    // thread that creates it. Held by pointer, so no destructor runs at program exit.
    static auto* model = new ModelsModel(ModelFilesBackend::system());
    return *model;
}

ModelsModel::ModelsModel(std::shared_ptr<const ModelFilesBackend> files, QObject* parent)
    : QObject(parent), backend(std::move(files)), missingPacks(listOf(backend->missing(modelSet()))) {
    // A backend without a folder gets no watcher, timer or looker. lookAgain tests looker for this
    // reason, and missingPacks then changes only through refresh, download and repair.
    if (backend->folder().empty()) return;
    watcher = new QFileSystemWatcher(this);
    settle = new QTimer(this);
    looker = new QObject(this);
    settle->setSingleShot(true);
    connect(settle, &QTimer::timeout, this, &ModelsModel::lookAgain);
    // start on a running timer begins its wait again, so ten files arriving 100 ms apart cause one
    // look, 300 ms after the last.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { settle->start(settleMilliseconds); });
    lookAgain();
}

void ModelsModel::setMissing(QStringList packs) {
    // Counted up even when the list turns out the same: a look begun before this moment may have
    // seen the folder in an older state.
    ++missingStamp;
    set(missingPacks, std::move(packs));
}

void ModelsModel::lookAgain() {
    if (!looker) return;
    // The backend pointer and the set are copied into the job, and the stamp is taken now, so that
    // take can tell whether missingPacks was set while the look was under way.
    AppTasks::shared().compute(
        looker, [backend = backend, set = modelSet()] { return Look::at(*backend, set); },
        [this, stamp = missingStamp](const Outcome<Look>& found) {
            // The retry uses the settle timer as well, so a folder change during the wait replaces
            // it with the shorter one.
            if (!found.ok()) return settle->start(busyMilliseconds);
            take(found.value(), stamp);
        });
}

void ModelsModel::take(const Look& found, quint64 stamp) {
    const QStringList watching = watcher->directories();
    // The watched folder moves as folders come and go. While Models doesn't exist its nearest
    // existing parent is watched; once it is created, the next look moves the watch to it. A
    // deleted folder drops out of directories() by itself and so differs here too.
    if (watching != QStringList{found.watched}) {
        if (!watching.isEmpty()) watcher->removePaths(watching);
        if (!found.watched.isEmpty()) watcher->addPath(found.watched);
    }
    // Missing was set meanwhile: what the look found may already be out of date.
    if (stamp != missingStamp) return lookAgain();
    // The line is kept, so repeated looks with the same finding are logged once.
    if (const QString line = found.report(); line != reportedLook) {
        reportedLook = line;
        // The text goes in as an argument and not as the format, since a file or folder name may
        // hold a percent sign.
        syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
        if (std::getenv("QOR_TEST_MODELS")) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
    set(absentFiles, found.files);
    set(folderPath, found.folder);
    // A running download settles the packs itself when it ends.
    if (fraction || found.packs == missingPacks) return;
    // The packs on disk differ from what was known, so the check result and the size, which belong
    // to the old list, are dropped with it.
    setMissing(found.packs);
    set(damagedPacks, QStringList());
    set(checkedFlag, false);
    set(bytes, std::optional<std::int64_t>());
    // Reached with an empty list when the last file has arrived. checkedFlag was cleared just
    // above, so check(false) does start a check.
    if (missingPacks.isEmpty()) check(false);
}

QStringList ModelsModel::unpinned() const { return listOf(backend->unpinned(modelSet())); }

QString ModelsModel::shownFolder() const {
    // folderPath is empty until the first look is delivered; until then the backend is asked
    // directly.
    return homeShortened(folderPath.isEmpty() ? QString::fromStdString(backend->folder().string()) : folderPath);
}

QString ModelsModel::missingText() const { return missingText(absentFiles, shownFolder(), canDownload()); }

QString ModelsModel::missingText(const QStringList& files, const QString& folder, bool downloads) {
    if (files.isEmpty()) return {};
    // Up to four by name, the rest counted: "a, b and c", "a, b, c, d and 2 more".
    constexpr qsizetype named = 4;
    QStringList shown = files.mid(0, named);
    if (files.size() > named) shown << QStringLiteral("%1 more").arg(files.size() - named);
    const QString last = shown.takeLast();
    // With one file takeLast empties the list, and the name stands alone without an "and". With
    // six files the last entry is "2 more", which gives "a, b, c, d and 2 more".
    const QString list = shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    // Both texts fill their places with one arg call of two arguments. Chained calls would take a
    // "%2" inside a file name for a place to fill.
    if (!downloads)
        return QStringLiteral("Missing: %1. This build doesn't download them: put them in %2, and documents are "
                              "read once the last one is there.")
            .arg(list, folder);
    return QStringLiteral("Missing: %1. Download them, or put them in %2. Documents wait until then.")
        .arg(list, folder);
}

std::vector<std::string> ModelsModel::modelSet() { return ModelSets::packsOf(AIModes::current()); }

// Emits changed once for each field that differs, so several calls in a row show the followers the
// states in between. Setting an equal value is silent, which keeps a view that answers changed
// from being called without need.
template <class Value>
void ModelsModel::set(Value& field, Value value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

void ModelsModel::refresh() {
    // The packs come first, since setting them moves the stamp on; the look started at the end
    // then carries the new stamp and can be merged.
    setMissing(listOf(backend->missing(modelSet())));
    set(damagedPacks, QStringList());
    set(checkedFlag, false);
    set(bytes, std::optional<std::int64_t>());
    setProblem(std::nullopt);
    set(outdatedFlag, false);
    // The mode's set, or the folder itself, may be another now.
    lookAgain();
}

void ModelsModel::check(bool force, Then then) {
    // then runs in these cases too, without a check having been made: a pack is missing, a check
    // is already running, or an earlier result stands and force is off. Callers ask ready()
    // afterwards and don't take the callback as a pass.
    if (!missingPacks.isEmpty() || checkingFlag || (!force && checkedFlag)) return run(then);
    set(checkingFlag, true);
    offMain(
        this, [backend = backend, packs = modelSet()](std::stop_token) { return backend->damagedPacks(packs); },
        [this, then = std::move(then)](const Outcome<std::vector<std::string>>& outcome) {
            if (outcome.ok()) {
                set(damagedPacks, listOf(outcome.value()));
                set(checkedFlag, true);
                setProblem(std::nullopt);
            } else {
                setProblem(QStringLiteral("Couldn't check the AI model files: ") + userMessage(outcome.error()));
            }
            if (ready() && libraryOpen && libraryOpen()) emit readyForReading();
            set(checkingFlag, false);
            // Comes after checkingFlag is cleared, because then may call check again, as repair
            // does, and would otherwise be turned away at once.
            run(then);
        });
}

void ModelsModel::loadSize(Then then) {
    // A known size is kept and not asked for again until refresh, repair or a changed set of packs
    // clears it.
    if (!canDownload() || bytes || missingPacks.isEmpty()) return run(then);
    offMain(
        this,
        [backend = backend, packs = namesOf(missingPacks)](std::stop_token stop) {
            return backend->downloadSize(packs, std::move(stop));
        },
        [this, then = std::move(then)](const Outcome<std::int64_t>& outcome) {
            if (outcome.ok()) {
                set(bytes, std::optional<std::int64_t>(outcome.value()));
                setProblem(std::nullopt);
            } else {
                setProblem(QStringLiteral("Couldn't get the download size. Check the internet connection and try "
                                          "again. (") +
                           userMessage(outcome.error()) + QStringLiteral(")"));
            }
            run(then);
        });
}

// A tenth of the size on top, in whole bytes: 19 bytes need 20.
std::optional<QString> ModelsModel::spaceProblem() const {
    // An unknown size counts as no problem, so a download can still be tried when the size query
    // failed.
    if (!bytes) return std::nullopt;
    const std::int64_t need = *bytes + *bytes / 10;
    if (backend->availableSpace() >= need) return std::nullopt;
    return spaceMessage(*bytes);
}

QString ModelsModel::spaceMessage(std::int64_t size) {
    return QStringLiteral("There isn't enough free space. The AI models need ") + ByteCountText::file(size) +
           QStringLiteral(" and a little room to spare.");
}

void ModelsModel::download(Then onReady, Then then) {
    if (!canDownload() || fraction || missingPacks.isEmpty()) return run(then);
    if (auto space = spaceProblem()) {
        setProblem(std::move(space));
        return run(then);
    }
    setProblem(std::nullopt);
    // Set back before fraction is set, or the first delivery could show the last value of an
    // earlier download.
    reported->store(0);
    set(fraction, std::optional<double>(0));
    // Stored before the work starts, so that resumeIfAgreed finds it if the application closes
    // during the download. finishDownload removes it once nothing is missing.
    AppSettings::shared().setValue(agreedKey, true);
    offMain(
        this,
        [backend = backend, packs = namesOf(missingPacks), self = QPointer<ModelsModel>(this)](std::stop_token stop) {
            backend->download(
                packs,
                [self](double done) {
                    if (self) self->reportProgress(done);
                },
                std::move(stop));
        },
        [this, onReady = std::move(onReady), then = std::move(then)](const Outcome<Done>& outcome) mutable {
            if (!outcome.ok()) {
                setProblem(QStringLiteral("The download stopped: ") + userMessage(outcome.error()));
                set(fraction, std::optional<double>());
                return run(then);
            }
            finishDownload(std::move(onReady), std::move(then));
        });
}

void ModelsModel::finishDownload(Then onReady, Then then) {
    setMissing(listOf(backend->missing(modelSet())));
    if (missingPacks.isEmpty()) AppSettings::shared().remove(agreedKey);
    // fraction stays set during this check, so take leaves the packs alone until it is over. If
    // packs are still missing, check calls back at once, ready() is false, onReady is skipped and
    // then still runs.
    check(true, [this, onReady = std::move(onReady), then = std::move(then)] {
        if (ready()) run(onReady);
        set(fraction, std::optional<double>());
        run(then);
    });
}

// The fraction is kept in an atomic; only the first report since the last delivery posts one, so
// a fast download costs the GUI thread one update per turn of its event loop.
void ModelsModel::reportProgress(double done) {
    // Stored before the flag is tested, so a delivery already posted picks up the newest value. If
    // 0.1, 0.2 and 0.3 arrive before the GUI thread gets to it, one delivery shows 0.3.
    reported->store(done);
    if (delivering->exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the value is read. The other way round, a report arriving between the
            // two would post nothing and its value would be lost.
            delivering->store(false);
            // A delivery may arrive after the download has ended; an empty fraction must not be
            // filled again by it.
            if (fraction) set(fraction, std::optional<double>(reported->load()));
        },
        Qt::QueuedConnection);
}

void ModelsModel::resumeIfAgreed(Then then) {
    if (!canDownload() || !AppSettings::shared().boolValue(agreedKey)) return run(then);
    // Agreed, but the files are all here by now: the agreement is used up and forgotten.
    if (missingPacks.isEmpty()) {
        AppSettings::shared().remove(agreedKey);
        return run(then);
    }
    // The size comes first so that download can compare it with the free space. When the query
    // fails, the download is tried without that comparison.
    loadSize([this, then = std::move(then)] {
        download(
            [this] {
                if (libraryOpen && libraryOpen()) emit readyForReading();
            },
            then);
    });
}

void ModelsModel::repair(Then then) {
    offMain(
        this, [backend = backend, packs = namesOf(damagedPacks)](std::stop_token) { backend->remove(packs); },
        [this, then = std::move(then)](const Outcome<Done>& outcome) {
            if (!outcome.ok()) {
                setProblem(QStringLiteral("Couldn't remove the damaged files: ") + userMessage(outcome.error()));
                return run(then);
            }
            // The removed packs now count as missing, which is what loadSize and download work
            // from. The old check result and size no longer apply.
            setMissing(listOf(backend->missing(modelSet())));
            set(damagedPacks, QStringList());
            set(checkedFlag, false);
            set(bytes, std::optional<std::int64_t>());
            loadSize([this, then] {
                download({}, [this, then] {
                    const auto close = [this, then] {
                        set(outdatedFlag, !damagedPacks.isEmpty());
                        run(then);
                    };
                    // A download that went through has already been checked by finishDownload.
                    // Otherwise one more check is asked for; with packs still missing it goes
                    // straight to close, and outdated stays false because the damaged list is
                    // empty.
                    if (!checkedFlag) return check(true, close);
                    close();
                });
            });
        });
}

QString ModelsModel::outdatedMessage() {
    return QStringLiteral("An AI model file doesn't match this version of ") + appName() + QStringLiteral(". Update ") +
           appName() + QStringLiteral(" to its latest version.");
}

void ModelsModel::modelStarted(bool started) { set(startFailedFlag, !started); }

} // namespace qor

#include "moc_ModelsModel.cpp"
