// Before any Qt header: the importer's stages name a field "slots", which Qt's keyword macro eats.
#include <Importer.h>

#include "LibraryReading.h"

#include "AppSettings.h"

namespace qor {
namespace {
const QString importPausedKey = QStringLiteral("importPaused");
}

LibraryReading::LibraryReading(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models) {
    // With either one missing, importer and ready stay empty, so modelsReady() is false and
    // start() does nothing.
    if (!store || !models) return;
    importer = std::make_shared<Importer>(std::move(store), Importer::libraryStages(models));
    ready = [] { return true; };
}

LibraryReading::LibraryReading(std::shared_ptr<Importer> i, std::function<bool()> modelsReady)
    : importer(std::move(i)), ready(std::move(modelsReady)) {}

LibraryReading::~LibraryReading() = default;

bool LibraryReading::modelsReady() const { return importer && ready && ready(); }

void LibraryReading::start() {
    // The pause setting is read here; setPaused only stores it and doesn't touch an import that is
    // already running.
    if (!modelsReady() || paused()) return;
    importer->setHeld(false);
    importer->start();
}

void LibraryReading::stopAndWait() {
    if (!importer) return;
    // Hold before cancel, then block until the importer has finished. The hold stays on after the
    // wait, until the next start() lifts it.
    importer->setHeld(true);
    importer->cancel();
    importer->waitUntilFinished();
}

bool LibraryReading::isRunning() const { return importer && importer->isRunning(); }

bool LibraryReading::paused() { return AppSettings::shared().boolValue(importPausedKey, false); }

void LibraryReading::setPaused(bool on) { AppSettings::shared().setValue(importPausedKey, on); }

} // namespace qor
