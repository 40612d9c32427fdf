#pragma once

// The sheet that asks before the AI models are downloaded: the models run here only, which mode
// (where this computer may choose), what comes down, its size against the free space, and Download
// or Cancel. Download switches the mode when another was chosen and starts the download; the
// agreement is remembered by the download itself.

#include "sheets/VaultSheet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace qor {

enum class AIMode;

class ModelsModel;
class SheetFooter;
class ToneLabel;

class ModelsConsentView : public VaultSheet {
    Q_OBJECT
public:
    ModelsConsentView(ModelsModel& models, QWidget* parent);
    // Opens a new sheet over the window of parent.
    static ModelsConsentView* present(ModelsModel& models, QWidget* parent);

    AIMode mode() const { return chosen; }
    void choose(AIMode mode);
    bool downloadAllowed() const;
    // The packs the chosen mode still needs.
    std::vector<std::string> chosenPacks() const;
    QString sizeLine() const;
    std::optional<QString> warning() const;

protected:
    bool closable() const override { return true; }
    void returnPressed() override;

private:
    void follow();
    void askOtherSize();
    void startDownload();

    ModelsModel& models;
    std::vector<AIMode> offered;
    AIMode chosen;
    std::optional<std::int64_t> otherBytes;
    QVBoxLayout* packList;
    ToneLabel* size;
    ToneLabel* warningLine;
    QWidget* checkingSize;
    SheetFooter* footer;
    QObject* otherQuery = nullptr; // the owner of the size query of another mode
};

} // namespace qor
