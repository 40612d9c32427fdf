/*
 * Builds the rules page and keeps it in step with the store. The first show starts a load; later
 * loads follow each change or the callback given to LoadedView. The public operations only
 * describe a piece of work and a success message for change(), which hands both to AppTasks. The
 * page never edits its own list: a load's answer replaces it, then goes to the table and the
 * tester, and rulesShown follows.
 */
#include "mailrules/IntakeRulesView.h"

#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/RetireWidget.h"
#include "controls/ToneLabel.h"
#include "mailrules/IntakePresets.h"
#include "mailrules/IntakeRuleTable.h"
#include "states/LoadedView.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <store/records/MailStore.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qor {

IntakeRulesView::IntakeRulesView(std::shared_ptr<ImportStore> s, QWidget* parent)
    : QWidget(parent), store(std::move(s)), loader(new QObject(this)),
      advanced(new QCheckBox(QStringLiteral("Advanced"), this)), problemLine(new QLabel(this)),
      quickAdd(new QWidget(this)) {
    setObjectName(QStringLiteral("emailIntake.rules"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Rule Builder"), this);
    title->setFont(appFont(18, QFont::Medium));
    markAccessibleHeading(title);
    header->addWidget(title);
    header->addStretch();
    advanced->setObjectName(QStringLiteral("rules.advanced"));
    advanced->setFont(appBodyFont());
    advanced->setToolTip(QStringLiteral("Show each rule's priority"));
    advanced->setProperty("tone", QStringLiteral("muted"));
    header->addWidget(advanced);
    column->addLayout(header);

    problemLine->setObjectName(QStringLiteral("rules.problem"));
    problemLine->setProperty("role", QStringLiteral("problem"));
    problemLine->setFont(appBodyFont());
    problemLine->setWordWrap(true);
    problemLine->setTextFormat(Qt::PlainText);
    problemLine->hide();
    column->addWidget(problemLine);

    auto* quickColumn = new QVBoxLayout(quickAdd);
    quickColumn->setContentsMargins(0, 0, 0, 0);
    quickColumn->setSpacing(12);
    auto* quickTitle = new QLabel(QStringLiteral("Quick Add"), quickAdd);
    quickTitle->setFont(appLabelFont());
    quickColumn->addWidget(quickTitle);
    column->addWidget(quickAdd);

    // The table asks for its changes through these callbacks, so they take the same path through
    // change() as the presets' additions do.
    IntakeRuleOperations operations;
    operations.toggle = [this](const MailRule& rule) { toggle(rule); };
    operations.remove = [this](const MailRule& rule) { remove(rule); };
    operations.edit = [this](const MailRule& rule, MailRule::Kind kind, const QString& pattern,
                             MailRule::Action action) { update(rule, kind, pattern, action); };
    operations.move = [this](int from, int to) { move(from, to); };
    table_ = new IntakeRuleTable(std::move(operations), this);
    // The table is a child of the page but in no layout until the first good load hands it to
    // loadedView. Left visible, it would be drawn loose over the page's other parts.
    table_->hide();
    loadedView = new LoadedView(
        QStringLiteral("Couldn\u2019t read the rules"), 2, [this] { reload(); }, std::nullopt, this);
    loadedView->setObjectName(QStringLiteral("rules.loaded"));
    column->addWidget(loadedView);

    tester_ = new IntakeRuleTester(this);
    column->addWidget(tester_);

    auto* note = new ToneLabel(QStringLiteral("Rules are checked from the top, and the first that matches decides. An "
                                              "email no rule matches is imported unless it looks like marketing or "
                                              "spam."),
                               appCaptionFont(), &Theme::mutedForeground, this);
    note->setWordWrap(true);
    column->addWidget(note);
    // The page's spare height goes below the note, never between its parts.
    column->addStretch(1);

    connect(advanced, &QCheckBox::toggled, this, &IntakeRulesView::showAdvanced);
    // The switch starts off, and toggled fires only on a change, so this first call is what builds
    // the preset grid.
    showAdvanced(false);
}

// A show event comes each time the page appears, but only the first one loads. Coming back to the
// page keeps the list it had.
void IntakeRulesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started) return;
    started = true;
    load();
}

// While the switch is on there is no preset grid and presets() returns null; switching off builds
// a new one. Pointers to the old grid or its cards must not be kept across a switch.
void IntakeRulesView::showAdvanced(bool on) {
    // The grid goes with its state, so that turning the switch off again shows every card closed.
    retireWidget(std::exchange(presets_, nullptr));
    quickAdd->setVisible(!on);
    if (!on) {
        presets_ = new IntakePresets([this](MailRule::Kind kind, const QString& pattern,
                                            MailRule::Action action) { add(kind, pattern, action); },
                                     quickAdd);
        quickAdd->layout()->addWidget(presets_);
    }
    // With no list loaded there is nothing to redraw; load() reads the switch itself when its
    // answer comes.
    if (loaded) table_->setRules(*loaded, on);
}

// Counts a reload when it is asked for, not when it is answered. The load from the first show goes
// straight to load() and is not counted.
void IntakeRulesView::reload() {
    ++reloads_;
    load();
}

// A newer load takes the place of one still on its way: only the newest answer is shown. Until
// it comes, the page keeps the list or failure it had.
void IntakeRulesView::load() {
    // Every load passes the same loader object, and that is what lets a newer one replace an older
    // one. The separate tickets in change() have the opposite effect.
    AppTasks::shared().library(
        loader, [](ImportStore& library) { return library.mail().mailRules(); },
        [this](const Outcome<std::vector<MailRule>>& outcome) {
            if (!outcome.ok()) {
                // After a failure rules() returns none, and the tester, given the same none below,
                // stops answering.
                loaded.reset();
                loadedView->setFailed(userMessage(outcome.error()));
            } else {
                loaded = outcome.value();
                // Reads the switch now, not when the load was asked for, as it may have been
                // turned in between.
                table_->setRules(*loaded, advanced->isChecked());
                // The first good load puts the table into the view. Later ones only bring it to
                // the front again, for instance after a failure was shown.
                if (loadedView->indexOf(table_) < 0)
                    loadedView->setContent(table_);
                else
                    loadedView->setCurrentWidget(table_);
            }
            // Runs for both outcomes and before the signal, so whoever listens to rulesShown finds
            // the tester already up to date.
            tester_->setRules(loaded);
            emit rulesShown();
        });
}

// Runs the work against the store and reports the outcome; the success text is used only if the
// work did not fail. The reload follows a failure too, so the page shows what is really stored.
void IntakeRulesView::change(std::function<void(ImportStore&)> work, QString success) {
    // Each change has its own ticket, so that a later one never drops an earlier one's answer.
    auto* ticket = new QObject(this);
    AppTasks::shared().library(
        ticket, std::move(work), [this, ticket, success = std::move(success)](const Outcome<Done>& outcome) {
            // Deleted later rather than at once, because the callback running now was started for
            // this ticket. If the page goes first, it takes the ticket along as its child.
            ticket->deleteLater();
            if (outcome.ok())
                problem_.reset();
            else
                problem_ = QStringLiteral("Couldn't change the rules: ") + userMessage(outcome.error());
            problemLine->setText(problem_.value_or(QString()));
            problemLine->setVisible(problem_.has_value());
            announce(this, problem_.value_or(success));
            reload();
        });
}

// Takes a finished pattern, not typed text: nothing is trimmed or escaped here. The work holds its
// own copies, since it runs after this call has returned.
void IntakeRulesView::add(MailRule::Kind kind, const QString& pattern, MailRule::Action action) {
    change([kind, pattern = pattern.toStdString(),
            action](ImportStore& library) { library.mail().addMailRule(kind, pattern, action); },
           QStringLiteral("Rule added"));
}

void IntakeRulesView::update(const MailRule& rule, MailRule::Kind kind, const QString& pattern,
                             MailRule::Action action) {
    // Captures the id rather than the reference, as a reload may replace the list the rule came
    // from before the work runs.
    change([id = rule.id, kind, pattern = pattern.toStdString(),
            action](ImportStore& library) { library.mail().updateMailRule(id, kind, pattern, action); },
           QStringLiteral("Rule changed"));
}

// Positions count from zero, while the announcement counts from one: move(0, 1) says "Rule moved
// to position 2".
void IntakeRulesView::move(int from, int to) {
    const QString success = QStringLiteral("Rule moved to position ") + QString::number(to + 1);
    change([from, to](ImportStore& library) { library.mail().moveMailRule(from, to); }, success);
}

// The new state is fixed from the rule as passed in. Two calls with the same enabled rule both
// turn it off; the second does not turn it on again.
void IntakeRulesView::toggle(const MailRule& rule) {
    change([id = rule.id, on = !rule.enabled](ImportStore& library) { library.mail().setMailRuleEnabled(id, on); },
           rule.enabled ? QStringLiteral("Rule turned off") : QStringLiteral("Rule turned on"));
}

void IntakeRulesView::remove(const MailRule& rule) {
    // Goes by id, so the right rule is deleted even if an earlier change has moved it.
    change([id = rule.id](ImportStore& library) { library.mail().deleteMailRule(id); }, QStringLiteral("Rule deleted"));
}

} // namespace qor

#include "moc_IntakeRulesView.cpp"
