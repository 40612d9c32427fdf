#include "helpers/PrintPanel.h"

#include "appcore/ProgramModule.h"

namespace qor::PrintPanel {
namespace {

QString& modulePath() {
    static QString path;
    return path;
}

} // namespace

void setModule(const QString& path) { modulePath() = path; }

const PrintPanelFunctions* functions(QString& failure) {
    if (modulePath().isEmpty()) {
        failure = QStringLiteral("this program has no print module.");
        return nullptr;
    }
    static QString error;
    static const PrintPanelFunctions* loaded = []() -> const PrintPanelFunctions* {
        const auto entry = reinterpret_cast<PrintPanelEntry>(programModuleEntry(modulePath(), printPanelEntry, error));
        return entry ? entry() : nullptr;
    }();
    failure = error;
    return loaded;
}

} // namespace qor::PrintPanel
