#pragma once

// The first section of the AI Models pane: the two AI modes as cards, the one in force chosen, a
// mode this computer can't run disabled with the reason; choosing the other one asks the vault
// session to switch unless documents are being read or an answer is written.

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace qor {

enum class AIMode;

class SettingsSection;
class ToneLabel;

class AIModeSection : public QWidget {
    Q_OBJECT
public:
    AIModeSection(std::vector<AIMode> offered, QWidget* parent = nullptr);
    void choose(AIMode mode);
    AIMode chosenMode() const { return chosen; }
    QString footerText() const;

private:
    void follow();

    std::vector<AIMode> offered;
    AIMode chosen;
    bool switching = false;
    std::optional<QString> busy;
    SettingsSection* section;
    std::vector<QWidget*> cards;
    QWidget* progress;
    QLabel* progressText;
    ToneLabel* failure;
};

} // namespace qor
