#pragma once

// The AI model files of the mode in force, for the pages that wait for them: while it lives,
// QOR_TEST_MODELS names a folder that holds a file by each of their names, and the shared model
// files state has looked at them and found them ready; then the variable names the folder it named
// before (the tests' environment names one that isn't there), and that state has found them
// missing again.

#include "guitesting/TestSupport.h"
#include "models/ModelsModel.h"

#include <QorInference/ModelStore.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace qor::test {

class ModelFilesHere {
public:
    ModelFilesHere() : before(qgetenv("QOR_TEST_MODELS")) {
        const std::filesystem::path at = folder.path().toStdString();
        for (const std::string& file : ModelStore::files(ModelsModel::modelSet())) std::ofstream(at / file) << "GGUF";
        ready = lookAt(folder.path(), true);
    }
    ~ModelFilesHere() { lookAt(QString::fromLocal8Bit(before), false); }
    ModelFilesHere(const ModelFilesHere&) = delete;
    ModelFilesHere& operator=(const ModelFilesHere&) = delete;

    // Whether the state found the files ready in time.
    bool ready = false;

private:
    static bool lookAt(const QString& models, bool wanted) {
        qputenv("QOR_TEST_MODELS", models.toLocal8Bit());
        ModelsModel& state = ModelsModel::shared();
        state.refresh();
        // Files already there when the folder is named bring no change for the folder's watch.
        state.check(false);
        return waitFor([&] { return state.ready() == wanted && !state.checking() && state.folder() == models; }, 20000);
    }

    QTemporaryDir folder;
    QByteArray before;
};

} // namespace qor::test
