/*
 * Turns a typed sender and subject into a one-line answer in the colour of its outcome. The Test
 * button and Return in either field lead to test(), which hands the loaded rules and both texts to
 * ruleTestAnswer, stores the tone and text, and lets tint() colour them. Whether an answer stands
 * is kept in the answer box's hidden state, which result() reads. Editing a field or receiving
 * different rules takes the answer away, so it doesn't outlive the input it was given for.
 */
#include "mailrules/IntakeRuleTester.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/FieldHeight.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "appearance/TextHelpers.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "mailrules/RulePatterns.h"
#include "theme/Theme.h"

#include <mail/IntakeEmail.h>
#include <mail/MailScreening.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The answer's text on its own colour at a tenth of its strength.
class AnswerBox : public QWidget {
public:
    // Holds a reference to the tester's own optional, not a copy, so a new tone needs only an
    // update() to show. The optional has to outlive every paint of this box.
    AnswerBox(const std::optional<Theme::Color>& tone, QWidget* parent) : QWidget(parent), tone(tone) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An empty tone falls back to the muted colour, so the optional is never read while it has
        // no value.
        QColor fill = tone ? Theme::color(*tone) : Theme::muted();
        fill.setAlphaF(0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), Theme::controlRadius, Theme::controlRadius);
    }

private:
    const std::optional<Theme::Color>& tone;
};

// Moves the field into the new box, which then owns it, and returns the box for the caller to lay
// out. The title also becomes the field's accessible name.
QWidget* labelledField(const QString& title, const QString& placeholder, QLineEdit* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(title, box);
    label->setFont(appFont(12, QFont::Medium));
    label->setBuddy(field);
    field->setParent(box);
    field->setAccessibleName(title);
    field->setPlaceholderText(placeholder);
    setFieldHeight(field, 32);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

} // namespace

RuleTestAnswer ruleTestAnswer(const std::vector<MailRule>& rules, const QString& from, const QString& subject) {
    // Only the sender and the subject, as typed; nothing else of an e-mail.
    const IntakeEmail email(subject.toStdString(), from.toStdString(), std::nullopt, {}, {}, std::nullopt, std::nullopt,
                            {});
    const std::optional<MailRule> rule = matchingMailRule(email, rules);
    if (!rule)
        return {QStringLiteral("No rule matches. The email is imported unless it looks like spam."),
                Theme::Color::warning};
    const bool accepts = rule->action == MailRule::Action::accept;
    // An accepting subject rule stored as .*invoice.* gives "Accept: Subject contains invoice" in
    // the success tone.
    return {ruleActionName(rule->action) + QStringLiteral(": ") + ruleDescription(*rule),
            accepts ? Theme::Color::success : Theme::Color::destructiveText};
}

// Both fields start without a parent; labelledField gives them one below, as setParent does for
// the button.
IntakeRuleTester::IntakeRuleTester(QWidget* parent)
    : QWidget(parent), from(new QLineEdit), subject(new QLineEdit),
      run(makeButton(QStringLiteral("Test"), ButtonVariant::primary, true)) {
    setObjectName(QStringLiteral("rules.tester"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QorCard(24, this);
    outer->addWidget(card);
    QVBoxLayout* body = card->content();
    body->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Rule Tester"), card);
    title->setFont(appFont(16, QFont::DemiBold));
    markAccessibleHeading(title);
    body->addWidget(title);
    body->addWidget(new ToneLabel(QStringLiteral("See which rule an email would meet."), appCaptionFont(),
                                  &Theme::mutedForeground, card));

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    from->setObjectName(QStringLiteral("rules.testFrom"));
    subject->setObjectName(QStringLiteral("rules.testSubject"));
    fields->addWidget(labelledField(QStringLiteral("From address"), QStringLiteral("billing@example.com"), from, card),
                      1, Qt::AlignTop);
    fields->addWidget(labelledField(QStringLiteral("Subject"), QStringLiteral("Invoice #1234"), subject, card), 1,
                      Qt::AlignTop);
    body->addLayout(fields);

    run->setParent(card);
    run->setObjectName(QStringLiteral("rules.test"));
    body->addWidget(run, 0, Qt::AlignLeft);

    answerBox = new AnswerBox(answerTone, card);
    auto* answerRow = new QVBoxLayout(answerBox);
    answerRow->setContentsMargins(12, 8, 12, 8);
    answer = new QLabel(answerBox);
    answer->setFont(appBodyFont());
    // A rule's text can hold characters such as < and &, which have to appear as written and not
    // be read as markup.
    answer->setTextFormat(Qt::PlainText);
    answer->setObjectName(QStringLiteral("rules.testResult"));
    answer->setWordWrap(true);
    answerRow->addWidget(answer);
    answerBox->hide();
    body->addWidget(answerBox);

    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &IntakeRuleTester::tint);
    connect(run, &QPushButton::clicked, this, &IntakeRuleTester::test);
    connect(from, &QLineEdit::returnPressed, this, &IntakeRuleTester::test);
    connect(subject, &QLineEdit::returnPressed, this, &IntakeRuleTester::test);
    for (QLineEdit* field : {from, subject})
        connect(field, &QLineEdit::textChanged, this, [this] {
            clearResult();
            refresh();
        });
    refresh();
}

// No list and an empty list compare as equal here, so only a difference in the rules themselves
// clears the answer.
void IntakeRuleTester::setRules(LoadedRules loaded) {
    const auto listed = [](const LoadedRules& state) { return state.value_or(std::vector<MailRule>{}); };
    // Compared before the move below, which overwrites the old list.
    const bool changed = listed(rules) != listed(loaded);
    rules = std::move(loaded);
    if (changed) clearResult();
}

// Does nothing until a list has been loaded. Blank fields are not refused here: refresh() disables
// only the button, and Return still arrives.
void IntakeRuleTester::test() {
    if (!rules) return;
    const RuleTestAnswer found = ruleTestAnswer(*rules, from->text(), subject->text());
    // The tone comes before tint(), which returns early while there is none.
    answerTone = found.tone;
    answer->setText(found.text);
    tint();
    answerBox->show();
    announce(this, found.text);
}

std::optional<QString> IntakeRuleTester::result() const {
    // isHidden() asks whether the box itself was hidden, so an answer still counts while the page
    // around it is off screen.
    if (answerBox->isHidden()) return std::nullopt;
    return answer->text();
}

// The label keeps its old text; hiding the box is what makes result() return none.
void IntakeRuleTester::clearResult() {
    answerBox->hide();
    answerTone.reset();
}

void IntakeRuleTester::tint() {
    if (!answerTone) return;
    keepTextTone(answer, *answerTone);
    // The box works out its fill while painting, so a repaint is enough to pick up a new tone or
    // appearance.
    answerBox->update();
}

void IntakeRuleTester::refresh() {
    run->setEnabled(!trimBlanks(from->text()).isEmpty() || !trimBlanks(subject->text()).isEmpty());
}

} // namespace qor

#include "moc_IntakeRuleTester.cpp"
