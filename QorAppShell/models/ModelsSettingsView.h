#pragma once

// The AI Models tab: the mode, loading the models at start, each pack of the mode in force with
// its state, the one action that moves the files on (download, check or repair), the last
// problem, and the removal of the models of the mode not in use.

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace qor {

enum class AIMode;

class ModelsModel;
class SettingsSection;
class ToneLabel;

// The packs of the mode's set that no other mode's set lists, in the set's order.
std::vector<std::string> packsOnlyUsedBy(AIMode mode);

class ModelsRemoveRow : public QWidget {
    Q_OBJECT
public:
    explicit ModelsRemoveRow(ModelsModel& models, QWidget* parent = nullptr);
    const std::optional<AIMode>& unusedMode() const { return unused; }
    bool packsPresent() const { return present; }
    void remove();

private:
    void refresh();
    void rebuild();

    ModelsModel& models;
    std::optional<AIMode> unused;
    bool present = false;
    std::optional<QString> problem;
    QVBoxLayout* column;
};

class ModelsSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit ModelsSettingsView(ModelsModel& models, QWidget* parent = nullptr);
    // The pill of one pack row; unpinned are the packs a check cannot prove.
    static QString pillText(const ModelsModel& models, const QString& pack);
    static QString pillText(const ModelsModel& models, const QString& pack, const QStringList& unpinned);

    // Loads the models of an open library at once; the shell fills it.
    static inline std::function<void()> loadModelsNow;

private:
    void follow();
    void rebuildPacks(const std::vector<std::string>& packs, const QStringList& unpinned);

    ModelsModel& models;
    SettingsSection* packSection;
    std::vector<QWidget*> packRows;
    QHBoxLayout* actions;
    ToneLabel* problem;
    QString shownAction;
    std::vector<std::string> shownPacks;
    QStringList shownPills;
};

} // namespace qor
