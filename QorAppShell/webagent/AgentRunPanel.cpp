/*
 * Draws the agent's side panel from the runner's phase and passes button presses back to the
 * runner. A change in the runner is first announced if the phase is new, then refresh() reads the
 * site's recipe when the edit count or the host has moved, and rebuild() replaces the content
 * widget when a text digest of what it shows differs. The recipe arrives later on its own path,
 * which ends in rebuild() too. Fetching goes straight to the runner when the recipe's hosts are
 * all approved, and otherwise through a dialog whose answer starts it.
 */
#include "webagent/AgentRunPanel.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppInfo.h"
#include "appcore/AppTasks.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "webagent/RecipeStepsList.h"

#include <store/ImportStore.h>
#include <store/records/RecipeStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qor {

namespace {

using Case = AgentRunner::Phase::Case;

constexpr const char* noRecipeText = "A recipe is the clicks from this page to your statement's download. Record one "
                                     "once, and later runs repeat it for you; you still sign in yourself.";
constexpr const char* recordingText = "Recording. Sign in if the site asks, then click through to your statement and "
                                      "download it. Only clicks on links and buttons are saved; nothing you type is.";

// In the tone, kept across switches of appearance.
QLabel* message(const QString& text, Theme::Color tone, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(appBodyFont());
    keepTextTone(label, tone);
    return label;
}

// A button with the command's key names the key after its help.
QPushButton* panelButton(const QString& title, ButtonVariant variant, const QString& help, QWidget* parent,
                         const QString& command = {}) {
    // The title also becomes the object name, which button() searches by, so a button can be found
    // by its full title even where its visible text is shortened afterwards.
    QPushButton* button = makeButton(title, variant, true, parent);
    button->setObjectName(title);
    if (!command.isEmpty()) button->setShortcut(CommandKeys::key(command));
    if (!help.isEmpty()) button->setToolTip(command.isEmpty() ? help : help + " (" + keyText(button->shortcut()) + ")");
    return button;
}

// The words to speak for a phase. A hand-off gets a lead-in, because the reason alone doesn't say
// that the person must act; recording has a fixed sentence, shorter than the one on screen. Idle
// gives none, so going back to idle is silent.
std::optional<QString> announced(const AgentRunner::Phase& phase) {
    const QString text = QString::fromStdString(phase.message);
    switch (phase.kind) {
    case Case::running:
    case Case::finished:
    case Case::failed:
        return text;
    case Case::handOff:
        return "Your turn. " + text;
    case Case::recording:
        return QStringLiteral("Recording. Sign in if asked, then click to your statement and download it.");
    case Case::idle:
        break;
    }
    return std::nullopt;
}

} // namespace

AgentRunPanel::AgentRunPanel(AgentRunner& runner, QWidget* parent) : QWidget(parent), runner_(runner) {
    setObjectName("browserAgent.run");
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    auto* title = new QLabel("Fetch", this);
    title->setFont(appFont(16, QFont::DemiBold));
    title->setAccessibleDescription("heading");
    column_->addWidget(title);
    // Taken before the signal is connected, so the phase the runner is already in when the panel
    // opens is not announced as news.
    shownPhase_ = runner_.phase();
    connect(&runner_, &AgentRunner::changed, this, [this] {
        announcePhase();
        refresh();
    });
    refresh();
}

// The action keeps a reference to the runner, so the runner must outlive the returned list. A
// recording gets no action here; it ends through the panel's own button.
QList<PageAction> AgentRunPanel::pageActions(AgentRunner& runner) {
    const Case kind = runner.phase().kind;
    if (kind != Case::running && kind != Case::handOff) return {};
    return {PageAction{"Stop", [&runner] { runner.stop(); }, CommandKeys::key("view.stop"), false}};
}

QString AgentRunPanel::approvalTitle(const std::vector<std::string>& hosts) {
    const QString first = hosts.empty() ? QStringLiteral("This Site") : QString::fromStdString(hosts.front());
    return "Let " + appName() + " Fetch from " + first + "?";
}

// The first host is already in the title, so the text lists from the second on: for a.example,
// b.example and c.example it adds "It also works on b.example, c.example". With one host or none
// that sentence is left out.
QString AgentRunPanel::approvalMessage(const std::vector<std::string>& hosts) {
    QString text = "It works on this site only and only downloads.";
    if (hosts.size() >= 2) {
        QStringList rest;
        for (std::size_t i = 1; i < hosts.size(); ++i) rest << QString::fromStdString(hosts[i]);
        text += " It also works on " + rest.join(", ") + ", where the recipe's clicks go.";
    }
    return text + " It stops and hands you the page at any sign-in, code, CAPTCHA or payment page, never types "
                  "passwords or codes, and never presses a button or picks a menu choice that pays, orders or "
                  "changes settings.";
}

// The read answers later, so the rebuild that follows it here draws with the recipe known so far;
// the answer brings a rebuild of its own.
void AgentRunPanel::refresh() {
    readRecipe();
    rebuild();
}

void AgentRunPanel::readRecipe() {
    // The key is the runner's edit count and the site's host. Moving between pages of one host
    // leaves it equal and costs no read, while saving or changing a recipe raises the count and
    // forces one.
    const std::pair<std::int64_t, std::string> key{runner_.edits(), runner_.siteHost()};
    if (readFor_ == key) return;
    // Stored before the answer comes, so further refreshes during the read don't ask again. It
    // also means that a failed read is not repeated until the key changes.
    readFor_ = key;
    // A newer read for this panel replaces an older one.
    AppTasks::shared().library(
        this, [](ImportStore& store) { return store.recipes().fetchRecipes(); },
        [this, host = key.second](const Outcome<std::vector<AgentRecipe>>& recipes) {
            // A failed read counts as no recipes.
            recipe_ = recipes.ok() ? AgentRunner::recipe(host, recipes.value()) : std::nullopt;
            // Set after a failed read as well, so the panel stops saying that it is looking and
            // offers to record.
            known_ = true;
            rebuild();
        });
}

// The runner's signal also tells of blocked addresses, approvals and recipe edits, so the phase is
// compared with the last one announced to keep those from repeating the same words.
void AgentRunPanel::announcePhase() {
    const AgentRunner::Phase now = runner_.phase();
    if (now == shownPhase_) return;
    shownPhase_ = now;
    if (const auto text = announced(now)) announce(this, *text);
}

// Searches the current content only, so a button of replaced content that still awaits deletion is
// not returned. isHidden() doesn't require the window to be on screen, as isVisible() would.
QPushButton* AgentRunPanel::button(const QString& title) const {
    if (!content_) return nullptr;
    for (QPushButton* b : content_->findChildren<QPushButton*>())
        if (b->objectName() == title && !b->isHidden()) return b;
    return nullptr;
}

void AgentRunPanel::rebuild() {
    // Drawn again only when something it shows changed.
    const AgentRunner::Phase& now = runner_.phase();
    // A digest of what the content is built from: phase, message, blocked address, whether the
    // recipe is known, the edit count and the recipe's steps. Whatever new state the content comes
    // to show must be added here, or a change in it alone would leave the old drawing up. Equal
    // digests keep the widgets, and with them the keyboard focus.
    std::string drawn = std::to_string(static_cast<int>(now.kind)) + "\n" + now.message + "\n" +
                        (runner_.blocked() ? runner_.blocked()->toString().toStdString() : "") + "\n" +
                        (known_ ? "known" : "") + "\n" + std::to_string(runner_.edits());
    if (recipe_)
        for (const AgentRecipe::Target& step : recipe_->steps) drawn += "\n" + step.css + " " + step.label;
    if (content_ && drawn == drawn_) return;
    drawn_ = drawn;
    // The rebuild can run inside a click on one of these very buttons: Stop changes the phase,
    // which signals, which redraws. Deleting at once would destroy the button while its signal is
    // being sent, so the old content is hidden now and deleted from the event loop.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    auto* content = new QWidget(this);
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const AgentRunner::Phase& phase = runner_.phase();
    const QString text = QString::fromStdString(phase.message);
    switch (phase.kind) {
    case Case::running: {
        auto* row = new QWidget(content);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* spinner = new QProgressBar(row);
        // An empty range makes Qt show a busy indicator instead of a percentage; the run has no
        // measure of how far it is.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 16);
        // The spinner gets no name of its own, as the row carries the message for assistive tools.
        spinner->setAccessibleName(QString());
        rowLayout->addWidget(spinner);
        QLabel* said = message(text, Theme::Color::foreground, row);
        rowLayout->addWidget(said, 1);
        row->setAccessibleName(text);
        column->addWidget(row);
        auto* stop = panelButton("Stop", ButtonVariant::outline, "Stop now", content, "view.stop");
        connect(stop, &QPushButton::clicked, this, [this] { runner_.stop(); });
        column->addWidget(stop, 0, Qt::AlignLeft);
        break;
    }
    case Case::handOff:
        column->addWidget(handOffBox(content));
        break;
    // Finished and failed show their message above the idle controls, so the person can start
    // again from there.
    case Case::finished:
        column->addWidget(message(text, Theme::Color::mutedForeground, content));
        column->addWidget(idleContent(content));
        break;
    case Case::failed:
        column->addWidget(message(text, Theme::Color::destructive, content));
        column->addWidget(idleContent(content));
        break;
    case Case::idle:
        column->addWidget(idleContent(content));
        break;
    case Case::recording: {
        column->addWidget(message(recordingText, Theme::Color::foreground, content));
        // Without help text or a command the button has neither a tooltip nor a shortcut.
        auto* stop = panelButton("Stop Recording", ButtonVariant::outline, {}, content);
        connect(stop, &QPushButton::clicked, this, [this] { runner_.stopRecording(); });
        column->addWidget(stop, 0, Qt::AlignLeft);
        break;
    }
    }
    column_->addWidget(content);
}

// What the panel offers while nothing runs. Before the first recipe read has answered there is
// only a line of text, with no buttons, so nobody is invited to record over a recipe that just
// hasn't been read yet. After that, a known recipe brings the fetch button and its steps, and
// recording is offered either way.
QWidget* AgentRunPanel::idleContent(QWidget* parent) {
    auto* idle = new QWidget(parent);
    auto* column = new QVBoxLayout(idle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!known_) {
        column->addWidget(message("Looking for this site's recipe…", Theme::Color::mutedForeground, idle));
        return idle;
    }
    if (!recipe_) {
        column->addWidget(message(noRecipeText, Theme::Color::mutedForeground, idle));
    } else {
        auto* fetch = panelButton("Fetch with Recipe", ButtonVariant::primary,
                                  "Repeat the steps you recorded on this site", idle);
        connect(fetch, &QPushButton::clicked, this, &AgentRunPanel::fetchWithRecipe);
        column->addWidget(fetch, 0, Qt::AlignLeft);
        column->addWidget(new RecipeStepsList(runner_, *recipe_, idle));
    }
    auto* record = panelButton(recipe_ ? "Record Again" : "Record a Recipe", ButtonVariant::outline,
                               "Fetch a statement yourself once; your clicks are saved to repeat next time", idle);
    connect(record, &QPushButton::clicked, this, [this] { runner_.startRecording(); });
    column->addWidget(record, 0, Qt::AlignLeft);
    return idle;
}

QWidget* AgentRunPanel::handOffBox(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("browserAgent.handOff");
    box->setAttribute(Qt::WA_StyledBackground);
    keepThemedSheet(box, [] {
        QColor tint = Theme::warning();
        tint.setAlphaF(0.1);
        // The dot in the object name is escaped because a style sheet would read it as the start
        // of a class selector. HexArgb keeps the tint's alpha of 0.1, which the plain colour name
        // would drop.
        return QString("#browserAgent\\.handOff { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(tint.name(QColor::HexArgb), Theme::warning().name());
    });
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* turn = message(QStringLiteral("Your turn"), Theme::Color::warning, box);
    turn->setFont(appLabelFont());
    column->addWidget(turn);
    column->addWidget(message(QString::fromStdString(runner_.phase().message), Theme::Color::foreground, box));
    // The allow button appears only when a blocked address led here and it has a host; without one
    // there is nothing to approve, and allowBlocked() would do nothing.
    if (runner_.blocked())
        if (const std::string host = encodedHost(*runner_.blocked()); !host.empty()) {
            const QString name = QString::fromStdString(host);
            // Its object name keeps the whole host although the visible text is elided to 240
            // pixels below, and the tooltip tells the whole host too.
            auto* allow = panelButton("Allow " + name, ButtonVariant::outline,
                                      "Add " + name + " to your approved sites and carry on", box);
            // One line, shortened in the middle when the host is long.
            allow->setText(allow->fontMetrics().elidedText("Allow " + name, Qt::ElideMiddle, 240));
            connect(allow, &QPushButton::clicked, this, [this] { runner_.allowBlocked(); });
            column->addWidget(allow, 0, Qt::AlignLeft);
        }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* carry =
        panelButton("Continue", ButtonVariant::primary, "Give the page back to the run", box, "sheet.confirm");
    connect(carry, &QPushButton::clicked, this, [this] { runner_.continueRun(); });
    auto* stop = panelButton("Stop", ButtonVariant::outline, "Stop now", box, "view.stop");
    connect(stop, &QPushButton::clicked, this, [this] { runner_.stop(); });
    row->addWidget(carry);
    row->addWidget(stop);
    row->addStretch();
    column->addLayout(row);
    return box;
}

void AgentRunPanel::fetchWithRecipe() {
    if (!recipe_) return;
    // A copy, because a library read may replace recipe_ while the dialog is open. What gets
    // approved and started is then exactly what the dialog named.
    const AgentRecipe recipe = *recipe_;
    // One host that isn't approved is enough to ask, and the dialog then covers the whole list.
    // With a.example approved and b.example not, both are named and both are sent for approval.
    bool allAllowed = true;
    for (const std::string& host : recipe.hosts) allAllowed = allAllowed && runner_.allow().allows(host);
    if (allAllowed) return startRecipe(recipe);
    // Asking again replaces the earlier dialog, so two can't be open for one panel.
    if (approval_) approval_->close();
    auto* box = new QMessageBox(QMessageBox::Question, approvalTitle(recipe.hosts), approvalTitle(recipe.hosts),
                                QMessageBox::Cancel, this);
    // The box deletes itself on closing; approval_ is a QPointer and so turns null by itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setInformativeText(approvalMessage(recipe.hosts));
    QPushButton* allow = box->addButton("Allow on This Site", QMessageBox::AcceptRole);
    // Only this button leads on; Cancel or closing the box changes nothing. The run starts from
    // the callback of approve(), after the approved sites have been read again.
    connect(allow, &QPushButton::clicked, this,
            [this, recipe] { runner_.approve(recipe.hosts, [this, recipe] { startRecipe(recipe); }); });
    approval_ = box;
    box->open();
}

void AgentRunPanel::startRecipe(const AgentRecipe& recipe) { runner_.startReplay(recipe); }

} // namespace qor

#include "moc_AgentRunPanel.cpp"
