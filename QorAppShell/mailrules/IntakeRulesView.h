#pragma once

// The mail rules section of the e-mail intake page: the "Advanced" switch, the Quick Add
// presets, the rule table, the rule tester and a closing note. The list's order is the rules'
// priority. Every change runs on the library lane in the order it was asked for; each then shows
// its failure in the problem line (or clears it), announces its outcome and reloads the list.

#include "mailrules/IntakeRuleTester.h"

#include <records/MailRule.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace qor {

class ImportStore;
class IntakePresets;
class IntakeRuleTable;
class LoadedView;

class IntakeRulesView : public QWidget {
    Q_OBJECT
public:
    // The store of the open library, whose work the library lane runs.
    IntakeRulesView(std::shared_ptr<ImportStore> store, QWidget* parent = nullptr);

    void add(MailRule::Kind kind, const QString& pattern, MailRule::Action action);
    void update(const MailRule& rule, MailRule::Kind kind, const QString& pattern, MailRule::Action action);
    void move(int from, int to);
    void toggle(const MailRule& rule);
    void remove(const MailRule& rule);

    // The rules as last loaded; none while loading or after a failed load.
    const LoadedRules& rules() const { return loaded; }
    std::optional<QString> problem() const { return problem_; }
    qint64 reloads() const { return reloads_; }
    QCheckBox* advancedSwitch() const { return advanced; }
    IntakePresets* presets() const { return presets_; }
    IntakeRuleTable* table() const { return table_; }
    IntakeRuleTester* tester() const { return tester_; }
    LoadedView* rulesView() const { return loadedView; }

signals:
    // After each load's result is shown.
    void rulesShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void reload();
    void change(std::function<void(ImportStore&)> work, QString success);
    void showAdvanced(bool on);

    std::shared_ptr<ImportStore> store;
    LoadedRules loaded;
    bool started = false;
    qint64 reloads_ = 0;
    std::optional<QString> problem_;
    QObject* loader;
    QCheckBox* advanced;
    QLabel* problemLine;
    QWidget* quickAdd;
    IntakePresets* presets_ = nullptr;
    LoadedView* loadedView;
    IntakeRuleTable* table_;
    IntakeRuleTester* tester_;
};

} // namespace qor
