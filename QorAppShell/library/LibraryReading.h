#pragma once

// Starting background reading of an opened library: the one door through which reading starts,
// and the wait for the importer to stop when reading pauses. When the library closes, reading
// ends on the library's worker before the store closes, and never starts again.

#include <functional>
#include <memory>

namespace qor {

class Importer;
class ImportStore;
class LibraryModels;

class LibraryReading {
public:
    // Reads with the library's own stages once the model files are here; without models nothing
    // can be read.
    LibraryReading(std::shared_ptr<ImportStore> store, std::shared_ptr<const LibraryModels> models);
    // An importer made elsewhere, and whether the AI models are ready for it.
    LibraryReading(std::shared_ptr<Importer> importer, std::function<bool()> modelsReady);
    ~LibraryReading();

    bool modelsReady() const;
    // Starts the importer unless the models are not ready or the person paused reading; safe to
    // call at any time and as often as callers like. GUI thread.
    void start();
    // Nothing new starts, the documents under way go back to the queue, and the call returns when
    // the run has ended. Blocks: never on the GUI thread.
    void stopAndWait();
    bool isRunning() const;

    // The stored pause of reading ("importPaused"), which outlives the application.
    static bool paused();
    static void setPaused(bool paused);

private:
    struct Run;
    void endWhenClosing();

    std::shared_ptr<Importer> importer;
    std::function<bool()> ready;
    std::shared_ptr<Run> run;
};

} // namespace qor
