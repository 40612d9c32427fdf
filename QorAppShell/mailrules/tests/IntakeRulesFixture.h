#pragma once

// The mail rules page over a real library, opened on the task layer for each test.

#include "guitesting/OpenedLibraryTest.h"
#include "mailrules/IntakeRuleTable.h"
#include "mailrules/IntakeRulesView.h"

#include <store/ImportStore.h>
#include <store/records/MailStore.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace qor::test {

using Kind = MailRule::Kind;
using Action = MailRule::Action;

struct RuleSpec {
    Kind kind;
    const char* pattern;
    Action action;
    bool enabled = true;
};

class IntakeRulesTest : public OpenedLibraryTest {
protected:
    void addRules(std::initializer_list<RuleSpec> specs) {
        for (const RuleSpec& spec : specs) {
            const std::int64_t id = store->mail().addMailRule(spec.kind, spec.pattern, spec.action);
            if (!spec.enabled) store->mail().setMailRuleEnabled(id, false);
        }
    }
    // The page, shown, once its first load is in.
    IntakeRulesView& openPage() {
        page = std::make_unique<IntakeRulesView>(store);
        page->resize(1000, 1200);
        page->show();
        QObject::connect(page.get(), &IntakeRulesView::rulesShown, page.get(), [this] { shownAt = page->reloads(); });
        EXPECT_TRUE(waitFor([&] { return page->rules().has_value(); }, 5000));
        return *page;
    }
    // Waits for the list read after the given number of changes: a load answered after the newest
    // reload is the newest one, as older ones are dropped.
    bool reloaded(qint64 before, int changes = 1) {
        return waitFor([&] { return page->reloads() >= before + changes && shownAt == page->reloads(); }, 5000);
    }
    std::vector<std::string> patterns() {
        std::vector<std::string> listed;
        for (const MailRule& rule : store->mail().mailRules()) listed.push_back(rule.pattern);
        return listed;
    }
    QWidget* rowButtons(int row) {
        IntakeRuleTable* table = page->table();
        return table->list()->indexWidget(table->ruleModel()->index(row, IntakeRuleColumns::actions));
    }
    QPushButton* rowButton(int row, const char* id) {
        return rowButtons(row)->findChild<QPushButton*>(QString::fromLatin1(id));
    }

    std::unique_ptr<IntakeRulesView> page;
    qint64 shownAt = -1;
};

} // namespace qor::test
