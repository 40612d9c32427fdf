#pragma once

// The rule tester card: a sender and a subject in, the rule an e-mail with them would meet out,
// asked of the screening's own matcher with the page's current rules. It leaves the marketing and
// spam signals aside, and says so when no rule matches.

#include "theme/Theme.h"

#include <records/MailRule.h>

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

// The page's rules as loaded: none while loading or after a failed load.
using LoadedRules = std::optional<std::vector<MailRule>>;

struct RuleTestAnswer {
    QString text;
    Theme::Color tone;
};
// What the screening's rules do with an e-mail from that sender with that subject.
RuleTestAnswer ruleTestAnswer(const std::vector<MailRule>& rules, const QString& from, const QString& subject);

class IntakeRuleTester : public QWidget {
    Q_OBJECT
public:
    explicit IntakeRuleTester(QWidget* parent = nullptr);
    void setRules(LoadedRules rules);
    void test();

    QLineEdit* fromField() const { return from; }
    QLineEdit* subjectField() const { return subject; }
    QPushButton* testButton() const { return run; }
    // The answer shown, or none.
    std::optional<QString> result() const;

private:
    void clearResult();
    void refresh();
    // The answer in its colour, again when the appearance changes.
    void tint();

    LoadedRules rules;
    QLineEdit* from;
    QLineEdit* subject;
    QPushButton* run;
    QWidget* answerBox;
    QLabel* answer;
    std::optional<Theme::Color> answerTone;
};

} // namespace qor
