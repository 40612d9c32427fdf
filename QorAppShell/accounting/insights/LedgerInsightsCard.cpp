/*
 * Shows the AI notes for one period's facts, or the reason there are none. The card keeps few
 * things of its own and reads the shared InsightCache for the rest: rebuild() drops the old
 * content and builds header, body and failure line anew from what the cache has for these facts.
 * Buttons call the cache's make() and stop(), and its changed() signal leads back to rebuild().
 * The owner calls awaitFacts() when a new period is being read and setFacts() when its figures are
 * there; in between the card shows a spinner, whatever the cache holds.
 */
#include "accounting/insights/LedgerInsightsCard.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "accounting/insights/InsightCache.h"
#include "appcore/LedgerText.h"
#include "controls/PageAction.h"
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/QorButtonStyle.h"
#include "states/Spinner.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <unicode/datefmt.h>

#include <memory>

namespace qor {
namespace {

// For a make that succeeded but whose notes were all dropped by the check, which is different from
// having made none yet.
const QString noneMatchedText =
    QStringLiteral("None of the AI's notes matched your figures, so none are shown. Refresh to try again.");

// One line of text cut with an ellipsis at whatever width the row leaves it.
class ElidedLine : public QWidget {
public:
    // The parameter hides the member of the same name and has been moved from, hence this->text in
    // the body. The accessible name keeps the full text, however much of it is cut on screen.
    ElidedLine(QString text, QFont font, bool muted, QWidget* parent)
        : QWidget(parent), text(std::move(text)), muted(muted) {
        setFont(font);
        setAccessibleName(this->text);
        // Ignored lets the layout give the line any width from 48 pixels up; with its size hint
        // respected, one long payee name would widen the whole card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(48);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text), fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {48, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(muted ? Theme::mutedForeground() : Theme::foreground());
        // Cut anew at each paint, so the ellipsis follows the width after a resize.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text, Qt::ElideRight, width()));
    }

private:
    QString text;
    bool muted;
};

// An amount whose digits line up with those of the rows above and below it.
class TabularAmount : public QWidget {
public:
    TabularAmount(QString text, QWidget* parent) : QWidget(parent), text(std::move(text)) {
        setFont(appCaptionFont());
        setAccessibleName(this->text);
        // Fixed to the text's own width, so the names beside it get all the rest. The digits line
        // up through equal digit widths and the right alignment in paintEvent().
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {tabularWidth(font(), text) + 1, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Theme::foreground());
        drawTabularText(p, rect(), Qt::AlignRight | Qt::AlignVCenter, text);
    }

private:
    QString text;
};

// The time a make ended, as "Mar 5, 2026, 3:04 PM" in the person's locale.
QString madeTime(const QDateTime& date) {
    const icu::Locale locale(QLocale::system().name().toLatin1().constData());
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // ICU returns null when it can't make a format for the locale; Qt's short form then stands in.
    if (!format) return QLocale::system().toString(date, QLocale::ShortFormat);
    icu::UnicodeString out;
    // Both sides count milliseconds since the epoch, so the value needs no conversion but the
    // cast.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), out);
    // ICU and Qt both hold UTF-16, so the units are copied as they are. The length is passed
    // because the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QLabel* textLabel(const QString& text, const char* name, const QFont& font, QWidget* parent) {
    QLabel* label = makeLabel(text, name, parent, true);
    // Titles and details are written by the model and may contain angle brackets; left to guess,
    // QLabel could take them for markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

QLabel* mutedLabel(const QString& text, const QFont& font, QWidget* parent) {
    return textLabel(text, "muted", font, parent);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

const QString LedgerInsightsCard::waitingText = QStringLiteral("Making insights for another period\u2026");
const QString LedgerInsightsCard::readingText = QStringLiteral("Reading this period\u2019s transactions\u2026");

// Connects to the cache before the first build, because that build may itself make the cache
// forget and signal; rebuild() is prepared for being called from within itself.
LedgerInsightsCard::LedgerInsightsCard(std::vector<InsightFact> facts, std::function<void(std::int64_t)> o,
                                       QWidget* parent)
    : QorCard(24, parent), facts_(std::move(facts)), open(std::move(o)), cache(InsightCache::shared()) {
    content()->setSpacing(0);
    connect(&cache, &InsightCache::changed, this, &LedgerInsightsCard::rebuild);
    rebuild();
}

void LedgerInsightsCard::setFacts(std::vector<InsightFact> facts) {
    // After a wait the card is built even when the facts are the same as before, since the spinner
    // has to go.
    if (std::exchange(awaiting, false)) {
        facts_ = std::move(facts);
        return rebuild();
    }
    // Equal facts change nothing on screen, and leaving the content alone keeps an open
    // transaction list and the keyboard focus.
    if (facts == facts_) return;
    // Between two periods with no notes, neither being made nor failed, the card reads the same and
    // its buttons take the facts when clicked: the content stays.
    const bool same = bare(facts_) && bare(facts);
    // Stored even when nothing is rebuilt: the buttons on screen read this member when clicked, so
    // they act on the new period.
    facts_ = std::move(facts);
    if (!same) rebuild();
}

// Keeps the old facts in place but stops showing anything about them. Further calls before
// setFacts() do nothing.
void LedgerInsightsCard::awaitFacts() {
    if (std::exchange(awaiting, true)) return;
    rebuild();
}

// True when the card would show the plain invitation to make insights. An empty list isn't bare,
// since the body then speaks of a period without figures.
bool LedgerInsightsCard::bare(const std::vector<InsightFact>& facts) const {
    // An optional without a value is unequal to any list, so no running make counts as "not these
    // facts".
    return !facts.empty() && cache.working() != facts && !cache.made(facts) &&
           !(cache.problem() && cache.problemFacts() == facts);
}

// Why a make can't start now, or nothing if it can. Missing models come first, as waiting wouldn't
// help then. A make for the card's own facts isn't a reason; the header offers Stop for it.
std::optional<QString> LedgerInsightsCard::blockedReason() const {
    if (!cache.modelsReady()) return InsightCache::needsModelsText();
    if (cache.working() && *cache.working() != facts_) return waitingText;
    return std::nullopt;
}

std::optional<EmptyState::Action> LedgerInsightsCard::emptyAction() const {
    // Settings can only be opened through the window's library actions. Where there are none, the
    // missing models count as a plain reason below and the empty state gets no button.
    if (!cache.modelsReady() && library())
        return EmptyState::Action{QStringLiteral("Open AI Models"),
                                  [this] { const_cast<LedgerInsightsCard*>(this)->openModelSettings(); }};
    if (blockedReason()) return std::nullopt;
    return EmptyState::Action{QStringLiteral("Make Insights"), [this] { cache.make(facts_); }};
}

void LedgerInsightsCard::openModelSettings() {
    // The tab is stored before the page is opened, so that settings find it when they come up.
    AppSettings::shared().setValue(SettingKeys::settingsTab, QStringLiteral("AI Models"));
    if (const auto actions = library(); actions && actions->go) actions->go(ShellPage::settings);
}

void LedgerInsightsCard::toggleTransactions(int note) {
    // One note at most shows its transactions. With note 1 open, a click on 1 closes it and a
    // click on 2 moves to 2.
    shown_ = shown_ == note ? std::nullopt : std::optional<int>(note);
    rebuild();
}

void LedgerInsightsCard::showEvent(QShowEvent* event) {
    QorCard::showEvent(event);
    // The window's library actions and the models may have changed while it was hidden.
    rebuild();
}

// Looked up each time and not kept, since the actions belong to the surrounding window and can
// change. Without any the result is empty.
std::optional<LibraryActions> LedgerInsightsCard::library() const {
    FocusedValues* values = FocusedValues::find(const_cast<LedgerInsightsCard*>(this));
    return values ? values->libraryActions : std::nullopt;
}

void LedgerInsightsCard::rebuild() {
    // The cache may forget its notes while the card asks it for them, and tell every card again.
    if (rebuilding) {
        // For example, header() asks made(), the cache finds another library open, forgets and
        // signals, and the signal ends up here. The outer call then runs its loop once more and
        // builds from the emptied cache.
        rebuildAgain = true;
        return;
    }
    rebuilding = true;
    do {
        rebuildAgain = false;
        // A button of the old content may be the one whose click got here: it goes later.
        if (content_) {
            content_->hide();
            content()->removeWidget(content_);
            // Taken out of the card at once, so that only the new content is among its children
            // while the old one waits to be deleted.
            content_->setParent(nullptr);
            content_->deleteLater();
        }
        // It pointed into the old content, and header() doesn't make a button in every state.
        button = nullptr;
        content_ = new QWidget(this);
        QVBoxLayout* parts = column(content_, 24);
        parts->addWidget(header(content_));
        parts->addWidget(bodyView(content_));
        // The cache keeps one failure together with its facts, so a card showing another period
        // stays silent about it.
        const bool failed = !awaiting && cache.problem() && cache.problemFacts() == facts_;
        if (failed) {
            QLabel* line = textLabel(*cache.problem(), "insightsProblem", appCaptionFont(), content_);
            line->setProperty("role", QStringLiteral("problem"));
            parts->addWidget(line);
            // Spoken only when the failure first appears, not at each rebuild while it stays. A
            // new make clears the problem and rebuilds, which resets the flag, so a second failure
            // is spoken again.
            if (!failureOnScreen) announce(line, *cache.problem());
        }
        failureOnScreen = failed;
        content()->addWidget(content_);
        // At once rather than when the layout's queued show comes round.
        if (isVisible()) content_->show();
    } while (rebuildAgain);
    rebuilding = false;
}

// Builds the title row and, where it applies, the Stop or Refresh button. With neither notes nor a
// running make there is no button here, as the empty state below carries the one to start.
QWidget* LedgerInsightsCard::header(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setMinimumHeight(22);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(makeSymbolLabel(QStringLiteral("sparkles"), &Theme::foreground, 16, row));
    QLabel* title = textLabel(QStringLiteral("AI Insights"), "cardTitle", appFont(16, QFont::DemiBold), row);
    title->setWordWrap(false);
    markAccessibleHeading(title);
    line->addWidget(title);
    line->addStretch(1);
    // While the facts are worked out there is nothing to stop or refresh.
    if (awaiting) return row;
    // Asked before made(): during a refresh the old notes are still kept, and the button has to be
    // Stop then.
    if (cache.working() == facts_) {
        button = makeButton(tr("Stop"), ButtonVariant::outline, true, row);
        button->setIcon(symbolIcon(QStringLiteral("stop.fill")));
        button->setToolTip(tr("Stop writing insights"));
        connect(button, &QPushButton::clicked, this, [this] { cache.stop(); });
    } else if (cache.made(facts_)) {
        button = makeButton(tr("Refresh"), ButtonVariant::outline, true, row);
        button->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
        const std::optional<QString> blocked = blockedReason();
        button->setEnabled(!blocked && !cache.working());
        // The disabled button still tells why through its tooltip, such as a make running for
        // another period.
        button->setToolTip(blocked.value_or(QStringLiteral("Make new insights from this period's figures")));
        connect(button, &QPushButton::clicked, this, [this] { cache.make(facts_); });
    }
    if (button) {
        button->setObjectName(QStringLiteral("insightsHeaderButton"));
        line->addWidget(button);
    }
    return row;
}

// Picks the body in a fixed order: reading, no figures, making, no notes, notes. Making comes
// before the look for notes, so a refresh shows its progress in place of the old ones.
QWidget* LedgerInsightsCard::bodyView(QWidget* parent) {
    const QString icon = QStringLiteral("sparkles");
    const QString noneYet = QStringLiteral("No insights yet");
    const auto progress = [parent](const char* name, const QString& said) {
        auto* row = new QWidget(parent);
        row->setObjectName(QString::fromLatin1(name));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* spinner = new Spinner(16, row);
        spinner->setColor([] { return Theme::mutedForeground(); });
        // The text beside it already says what is going on, so the spinner gets no name of its
        // own.
        spinner->setAccessibleName(QString());
        line->addWidget(spinner);
        QLabel* text = mutedLabel(said, appBodyFont(), row);
        text->setWordWrap(false);
        line->addWidget(text);
        line->addStretch(1);
        return row;
    };
    // Until the transactions are read, an empty list of facts says nothing of the period.
    if (awaiting) return progress("insightsReading", readingText);
    if (facts_.empty())
        return new EmptyState(icon, noneYet,
                              QStringLiteral("No income or spending in this period. Pick another period."),
                              std::nullopt, parent);
    if (cache.working() == facts_) return progress("insightsMaking", tr("Reading this period's figures\u2026"));
    // Points into the cache and may not be kept beyond this call; the widgets take copies of the
    // texts.
    const InsightCache::Made* made = cache.made(facts_);
    const std::optional<QString> blocked = blockedReason();
    // With no notes yet, the reason that blocks a make takes the place of the usual explanation,
    // and emptyAction() decides whether a button goes with it.
    if (!made)
        return new EmptyState(icon, noneYet,
                              blocked.value_or(QStringLiteral(
                                  "The AI reads this period's figures and payee names, never your documents.")),
                              emptyAction(), parent);
    auto* notes = new QWidget(parent);
    notes->setObjectName(QStringLiteral("insightsNotes"));
    QVBoxLayout* list = column(notes, 12);
    // The time line below still follows, so the person sees that a make did take place.
    if (made->insights.empty()) list->addWidget(mutedLabel(noneMatchedText, appBodyFont(), notes));
    for (std::size_t i = 0; i < made->insights.size(); ++i)
        list->addWidget(noteView(made->insights[i], static_cast<int>(i), notes));
    list->addWidget(mutedLabel(tr("Made %1").arg(madeTime(made->date)), appCaptionFont(), notes));
    // Kept notes stay readable when no new ones can be made; the reason is just added under them.
    if (blocked) list->addWidget(mutedLabel(*blocked, appCaptionFont(), notes));
    return notes;
}

// Builds one note with title and detail, and a link to its transactions if it has some. The
// position in the list identifies the note to toggleTransactions().
QWidget* LedgerInsightsCard::noteView(const Insight& note, int position, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("insightNote"));
    QVBoxLayout* parts = column(view, 4);
    auto* words = new QWidget(view);
    // Title and detail are named together, so a screen reader can say the note as one sentence
    // group.
    words->setAccessibleName(QString::fromStdString(note.title) + QStringLiteral(". ") +
                             QString::fromStdString(note.detail));
    QVBoxLayout* text = column(words, 2);
    text->addWidget(textLabel(QString::fromStdString(note.title), "insightTitle", appFont(14, QFont::DemiBold), words));
    text->addWidget(mutedLabel(QString::fromStdString(note.detail), appBodyFont(), words));
    parts->addWidget(words);

    // The note carries no rows itself; they are found again from its words and the card's facts.
    // Without a match there is nothing to unfold and no link.
    const std::vector<InsightRow> rows = LedgerInsights::rows(note.title, note.detail, facts_);
    if (rows.empty()) return view;
    const bool listed = shown_ == position;
    const auto count = static_cast<qlonglong>(rows.size());
    // The one-transaction forms stand for the strings' plural variant.
    const QString shownText = count == 1 ? tr("Show 1 transaction") : tr("Show %1 transactions").arg(count);
    auto* toggle = new QPushButton(listed ? tr("Hide transactions") : shownText, view);
    toggle->setObjectName(QStringLiteral("insightTransactions"));
    toggle->setProperty("role", QStringLiteral("link"));
    toggle->setFont(appCaptionFont());
    toggle->setCursor(Qt::PointingHandCursor);
    // A closed note with 3 rows titled Rent gives "Show 3 transactions for Rent". The title goes
    // in last, so a percent sign followed by a digit in it isn't taken for a placeholder.
    toggle->setAccessibleName((count == 1 ? tr("%1 %2 transaction for %3") : tr("%1 %2 transactions for %3"))
                                  .arg(listed ? tr("Hide") : tr("Show"))
                                  .arg(count)
                                  .arg(QString::fromStdString(note.title)));
    // The click rebuilds the card and so removes this very button, which is why rebuild() defers
    // the deletion.
    connect(toggle, &QPushButton::clicked, this, [this, position] { toggleTransactions(position); });
    parts->addWidget(toggle, 0, Qt::AlignLeft);
    if (!listed) return view;
    for (const InsightRow& row : rows) {
        auto* line = new QWidget(view);
        line->setObjectName(QStringLiteral("insightTransaction"));
        auto* across = new QHBoxLayout(line);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(8);
        auto* names = new QWidget(line);
        QVBoxLayout* stacked = column(names, 0);
        // A dash keeps the line from being blank when the payee is unknown; the same text also
        // goes to the document button.
        const QString merchant = row.merchant.empty() ? QStringLiteral("\u2014") : QString::fromStdString(row.merchant);
        stacked->addWidget(new ElidedLine(merchant, appCaptionFont(), false, names));
        stacked->addWidget(
            new ElidedLine(payablesDisplayDate(QString::fromStdString(row.date)), appCaptionFont(), true, names));
        across->addWidget(names, 1);
        across->addWidget(new TabularAmount(ledgerMoneyText(row.cents, false), line));
        if (row.document) {
            PayablesRowAction::Spec spec{QStringLiteral("doc.text"), &Theme::accent, tr("Open Document"),
                                         tr("Open Document"),        merchant,       std::nullopt};
            // The id is copied into the handler, because the rows live only as long as this call.
            across->addWidget(new PayablesRowAction(
                spec, [this, id = *row.document] { open(id); }, line));
        } else {
            // The button's room stays, so that the amounts line up.
            auto* room = new QWidget(line);
            room->setFixedSize(28, 28);
            across->addWidget(room);
        }
        parts->addWidget(line);
    }
    return view;
}

} // namespace qor

#include "moc_LedgerInsightsCard.cpp"
