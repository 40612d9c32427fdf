// Before any Qt header: the importer's stages name a field "slots", which Qt's keyword macro eats.
#include <pipeline/Importer.h>

#include "library/LibraryReading.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "models/ModelsModel.h"
#include "pipeline/LibraryStages.h"

#include <mutex>

namespace qor {

// Shared with the closing step: a start and the end of reading never cross.
struct LibraryReading::Run {
    std::mutex mutex;
    bool ended = false;
};

namespace {
const QString importPausedKey = QStringLiteral("importPaused");
}

LibraryReading::LibraryReading(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models) {
    if (!store || !models) return;
    importer = std::make_shared<Importer>(std::move(store), LibraryStages::make(models));
    ready = [] { return ModelsModel::shared().ready(); };
    endWhenClosing();
}

LibraryReading::LibraryReading(std::shared_ptr<Importer> i, std::function<bool()> modelsReady)
    : importer(std::move(i)), ready(std::move(modelsReady)) {
    endWhenClosing();
}

// The step keeps the importer, so its last owner lets go on the worker once the run has ended,
// never on the GUI thread while a page is being read. A run is a long job of the task layer, so
// quitting stops and joins it before the library's queue drains.
void LibraryReading::endWhenClosing() {
    run = std::make_shared<Run>();
    if (!importer) return;
    // The run's reads and writes take their turns on the library lane, which alone writes the store.
    importer->launch = [](std::function<void(std::stop_token, StoreLane)> body) {
        auto& tasks = AppTasks::shared();
        return tasks.longJob(
            &tasks, [body = std::move(body)](const LongJob& job) { body(job.stop(), job.lane()); },
            [](const Outcome<Done>&) {});
    };
    AppTasks::shared().whenClosing([importer = importer, run = run] {
        {
            std::lock_guard lock(run->mutex);
            run->ended = true;
            importer->setHeld(true);
            importer->cancel();
        }
        importer->waitUntilFinished();
    });
}

LibraryReading::~LibraryReading() = default;

bool LibraryReading::modelsReady() const { return importer && ready && ready(); }

void LibraryReading::start() {
    if (!modelsReady() || paused()) return;
    std::lock_guard lock(run->mutex);
    if (run->ended) return;
    importer->setHeld(false);
    importer->start();
}

void LibraryReading::stopAndWait() {
    if (!importer) return;
    importer->setHeld(true);
    importer->cancel();
    importer->waitUntilFinished();
}

bool LibraryReading::isRunning() const { return importer && importer->isRunning(); }

bool LibraryReading::paused() { return AppSettings::shared().boolValue(importPausedKey, false); }

void LibraryReading::setPaused(bool on) { AppSettings::shared().setValue(importPausedKey, on); }

} // namespace qor
