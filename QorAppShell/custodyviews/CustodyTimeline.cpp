/*
 * Draws a document's custody events as a column of widgets that is emptied and rebuilt from the
 * view's state. showDocument, tryAgain and setExpanded change that state. load reads the steps,
 * the last step's anchor and the check's result in a library task; its completion stores them and
 * calls redraw, which chooses the widgets for loading, failed or loaded. Rows are built only while
 * the section is open, and the header toggles that. One process-wide callback, which the settings
 * view also asks through sessionProblem, can supply a problem when the check itself found none.
 */
#include "custodyviews/CustodyTimeline.h"

#include "appcore/AppTasks.h"
#include "appcore/UserMessage.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/Pill.h"
#include "controls/ToneLabel.h"
#include "custodyviews/CustodyPanel.h"
#include "custodyviews/CustodyWording.h"
#include "helpers/CalendarLogic.h"

#include <custody/CustodyTimestamp.h>
#include <services/Inflected.h>
#include <store/ImportStore.h>
#include <store/custody/CustodyAnchorStore.h>
#include <store/custody/CustodyStore.h>
#include <theme/Theme.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

// The static lives inside the function, so it is built on first use and no initialisation order
// between files matters. It starts empty, and setSessionProblem replaces it through the returned
// reference.
std::function<QString()>& problemSource() {
    static std::function<QString()> source;
    return source;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// A moment in the locale's numeric date and standard time: the toolkit's short date names the
// month in some locales.
QString momentShown(const QDateTime& local) {
    return formatDateSkeleton(local.date(), "yMd") + QStringLiteral(", ") +
           QLocale().toString(local.time(), QLocale::ShortFormat);
}

// A stored time in the ISO 8601 extended form with a zone, in the locale's numeric date and
// standard time; anything else as stored.
QString timeText(const std::string& at) {
    const QDateTime time = QDateTime::fromString(text(at), Qt::ISODateWithMs);
    // Text without a zone parses as local time although its real zone is unknown, so it is shown
    // untouched: "2024-03-01T10:00:00Z" is converted to the reader's zone, "2024-03-01T10:00:00"
    // is not.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime) return text(at);
    return momentShown(time.toLocalTime());
}

ToneLabel* label(const QString& words, const QFont& font, std::function<QColor()> tone, QWidget* parent) {
    auto* made = new ToneLabel(words, font, std::move(tone), parent);
    made->setWordWrap(true);
    made->setTextInteractionFlags(Qt::NoTextInteraction);
    return made;
}

QFont mediumFont() { return appFont(14, QFont::Medium); }

// A panel holding one message, padded 12 on a faint muted fill with an edge.
QWidget* messagePanel(const QString& words, std::function<QColor()> tone, QWidget* parent) {
    // The braces fill Look in order: fill, its opacity, edge, its opacity. Other panels here pass
    // {} in a colour slot to leave that part undrawn.
    auto* panel = new CustodyPanel({[] { return Theme::muted(); }, 0.3, [] { return Theme::border(); }, 1}, parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(label(words, appBodyFont(), std::move(tone), panel));
    return panel;
}

// The header: the whole row takes clicks and Space or Return, like a plain button.
class HeaderButton : public CustodyPanel {
public:
    HeaderButton(std::function<void()> toggle, QWidget* parent)
        : CustodyPanel({{}, 1, [] { return Theme::border(); }, 1}, parent), toggle(std::move(toggle)) {
        // StrongFocus accepts focus by Tab as well as by click, without which the keys handled
        // below could not be reached from the keyboard.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Chain of custody"));
    }

protected:
    // Focus shows as the shell's ring inside the row's edge.
    void paintEvent(QPaintEvent* event) override {
        CustodyPanel::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(Theme::focusRing), 2));
        // A 2-pixel pen is centred on its path, so the inset of 1 puts the stroke on pixels 0 to 2
        // from the edge. Without it the outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    void focusInEvent(QFocusEvent* event) override {
        CustodyPanel::focusInEvent(event);
        // The ring is painted from hasFocus, so both gaining and losing the focus have to ask for
        // a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        CustodyPanel::focusOutEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, and only with the pointer still over the row: dragging off before
        // letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Key_Return is the main key and Key_Enter the keypad's. Other keys go to the base class,
        // which ignores them so that they reach the parent.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            toggle();
        else
            CustodyPanel::keyPressEvent(event);
    }

private:
    // Runs inside this widget's own event handlers and leads through setExpanded and redraw to
    // emptyLayout, which removes this very header. Because deletion is deferred, the handler can
    // still return; deleting at once would destroy the object under it.
    std::function<void()> toggle;
};

QWidget* stepRow(const CustodyStep& step, QWidget* parent) {
    auto* row = new CustodyPanel({{}, 1, [] { return Theme::border(); }, 1}, parent);
    row->setObjectName(QStringLiteral("document.custody.step"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(2);
    const QString title = custodyTitle(step);
    const QString when = timeText(step.at) + QStringLiteral(" · event ") + QString::number(step.sequence);
    layout->addWidget(label(
        title, mediumFont(), [] { return Theme::foreground(); }, row));
    layout->addWidget(label(
        when, appCaptionFont(), [] { return Theme::mutedForeground(); }, row));
    // The accessible name gathers the visible lines in their order, joined by commas, so the row
    // is read out as one sentence. The detail joins it only when there is one.
    QString spoken = title + QStringLiteral(", ") + when;
    if (const auto detail = custodyDetail(step)) {
        layout->addWidget(label(
            *detail, appCaptionFont(), [] { return Theme::mutedForeground(); }, row));
        spoken += QStringLiteral(", ") + *detail;
    }
    row->setAccessibleName(spoken);
    return row;
}

QWidget* anchorMarker(const CustodyAnchor& anchor, QWidget* parent) {
    auto* marker =
        new CustodyPanel({[] { return Theme::success(); }, 0.1, [] { return Theme::success(); }, 0.3}, parent);
    marker->setObjectName(QStringLiteral("document.custody.anchor"));
    auto* layout = new QHBoxLayout(marker);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    const QString by = QStringLiteral("Time-stamped by ") + text(CustodyTimestamp::authorityName(anchor.authority));
    // The anchor's time is in seconds since the epoch and Qt takes milliseconds: 1700000000
    // becomes 1700000000000. It is read as UTC, then shown in local time like the rows above it.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(anchor.time * 1000), Qt::UTC).toLocalTime();
    const QString when = momentShown(at);
    const auto success = [] { return Theme::success(); };
    layout->addWidget(new ToneLabel(by, appCaptionFont(), success, marker));
    layout->addWidget(new ToneLabel(QStringLiteral("·"), appCaptionFont(), success, marker));
    layout->addWidget(new ToneLabel(when, appCaptionFont(), success, marker));
    layout->addStretch(1);
    marker->setAccessibleName(by + QStringLiteral(", ") + when);
    return marker;
}

} // namespace

// Only stores the callback; nothing is redrawn. It is asked when a successful load has found no
// problem of its own, so a session problem that arises later shows after the next load.
void CustodyTimeline::setSessionProblem(std::function<QString()> problem) { problemSource() = std::move(problem); }

// Calling an empty std::function throws, so an unset callback is tested for and counts as no
// problem.
QString CustodyTimeline::sessionProblem() { return problemSource() ? problemSource()() : QString(); }

// The layout is built on this widget before the body runs, since redraw fills it. The state starts
// at loading, so the loading message stands even before a document is given.
CustodyTimeline::CustodyTimeline(QWidget* parent) : QWidget(parent), column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("document.custodyTimeline"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    redraw();
}

void CustodyTimeline::showDocument(std::int64_t documentID, std::int64_t newVersion) {
    // Repeating the same document and version does nothing unless the last load failed, when it
    // loads again. Going from version 3 to 4 of one document skips the block below, so its rows
    // and open state stay until the load ends.
    if (document == documentID && version == newVersion && current != State::failed) return;
    if (document != documentID) {
        document = documentID;
        current = State::loading;
        open = false;
        // Dropped with the old document, or data() would go on giving the previous document's
        // events while the new ones load.
        loaded.reset();
        redraw();
    }
    version = newVersion;
    load();
}

void CustodyTimeline::tryAgain() {
    // load dereferences document, so there must be one before a retry.
    if (!document) return;
    current = State::loading;
    redraw();
    load();
}

void CustodyTimeline::setExpanded(bool expand) {
    // Only the loaded state has a header and a list to open, so a request in any other state is
    // dropped, not remembered.
    if (current != State::loaded || open == expand) return;
    open = expand;
    redraw();
}

void CustodyTimeline::load() {
    AppTasks::shared().library(
        &loads,
        [id = *document](ImportStore& store) {
            // This function is given a copy of the id and not the widget, so the read touches
            // nothing on screen. All changes to the view are made in the completion below.
            Data read;
            read.steps = store.custody().custodySteps(id);
            // Steps come oldest first, so the last is the newest and its sequence number finds the
            // anchor. Calling back() on an empty vector is undefined, hence the test; no steps
            // means no anchor.
            if (!read.steps.empty()) read.anchor = store.custodyAnchors().anchor(read.steps.back().sequence);
            // A value is the problem in words, and none means the check passed. The document's id
            // is not passed: the answer is about the library's history, not this document alone.
            if (auto problem = store.custody().verifyCustody(std::nullopt, false)) read.problem = text(*problem);
            return read;
        },
        [this](const Outcome<Data>& outcome) {
            if (outcome.ok()) {
                loaded = outcome.value();
                // The check's own finding wins, and the session's is asked for only without one.
                // From here on loaded->problem alone decides the pill and the banner.
                if (!loaded->problem) {
                    const QString session = sessionProblem();
                    if (!session.isEmpty()) loaded->problem = session;
                }
                current = State::loaded;
            } else {
                // loaded keeps whatever it held; redraw goes by current, so old rows are not drawn
                // beside the failure.
                failure = userMessage(outcome.error());
                current = State::failed;
            }
            redraw();
            // Emitted after the redraw, so a listener finds the new state and widgets in place.
            emit settled();
        });
}

void CustodyTimeline::redraw() {
    // The header keeps the focus it had across a redraw.
    const bool headerFocused = focusWidget() && isAncestorOf(focusWidget());
    // Comes after the focus is read, because a widget taken off the screen loses it.
    emptyLayout(column);
    switch (current) {
    case State::loading:
        column->addWidget(messagePanel(
            QStringLiteral("Loading the chain of custody…"), [] { return Theme::mutedForeground(); }, this));
        break;
    case State::failed: {
        column->addWidget(messagePanel(
            QStringLiteral("Couldn't load the chain of custody: ") + failure, [] { return Theme::destructiveText(); },
            this));
        auto* again = makeButton(QStringLiteral("Try Again"), ButtonVariant::outline, true, this);
        again->setObjectName(QStringLiteral("document.custody.tryAgain"));
        connect(again, &QPushButton::clicked, this, &CustodyTimeline::tryAgain);
        column->addWidget(again, 0, Qt::AlignLeft);
        break;
    }
    case State::loaded: {
        QWidget* header = headerButton();
        column->addWidget(header);
        if (headerFocused) header->setFocus();
        if (open) column->addWidget(eventList());
        // Outside the test for open, so a collapsed section still shows its problem.
        if (loaded->problem) {
            auto* banner = new CustodyPanel({[] { return Theme::destructive(); }, 0.1, {}, 1}, this);
            banner->setObjectName(QStringLiteral("document.custody.problem"));
            auto* layout = new QVBoxLayout(banner);
            layout->setContentsMargins(12, 12, 12, 12);
            layout->addWidget(label(
                *loaded->problem, appCaptionFont(), [] { return Theme::destructiveText(); }, banner));
            column->addWidget(banner);
        }
        break;
    }
    }
    // Shown now rather than when the layout gets round to it, so that no frame lacks them.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* widget = column->itemAt(i)->widget()) widget->show();
}

QWidget* CustodyTimeline::headerButton() {
    // Each redraw makes a new header, so its tooltip, description and words are picked once from
    // open and not updated in place.
    auto* header = new HeaderButton([this] { setExpanded(!open); }, this);
    header->setObjectName(QStringLiteral("document.custody"));
    header->setToolTip(open ? QStringLiteral("Hide the events")
                            : QStringLiteral("Show every event about this document"));
    header->setAccessibleDescription(open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    const auto muted = [] { return Theme::mutedForeground(); };
    // Cut before the pill is: in a narrow pane the row would otherwise widen it.
    auto* title = new ToneLabel(
        QStringLiteral("Chain of custody"), mediumFont(), [] { return Theme::foreground(); }, header);
    title->setElided(Qt::ElideRight, QWIDGETSIZE_MAX);
    row->addWidget(title);
    auto* count = new ToneLabel(text(inflected("^[%lld event](inflect: true)", (long long)loaded->steps.size())),
                                appCaptionFont(), muted, header);
    count->setObjectName(QStringLiteral("document.custody.count"));
    row->addWidget(count);
    row->addStretch(1);
    // The count beside the pill is of this document's events, while the pill follows the
    // library-wide check or the session. A document with few, untouched events can therefore still
    // read "History changed".
    QLabel* pill = loaded->problem ? makePill(QStringLiteral("History changed"), PillStyle::destructive, header)
                                   : makePill(QStringLiteral("History intact"), PillStyle::success, header);
    pill->setObjectName(QStringLiteral("document.custody.pill"));
    row->addWidget(pill);
    row->addWidget(
        new ToneLabel(open ? QStringLiteral("Hide") : QStringLiteral("Show"), appCaptionFont(), muted, header));
    // The chevron says nothing the words beside it don't.
    auto* chevron = new ToneLabel(open ? QStringLiteral("▴") : QStringLiteral("▾"), appCaptionFont(), muted, header);
    chevron->setAccessibleName(QString());
    row->addWidget(chevron);
    // Clicks on the title, count or pill pass through to the header, whose mouseReleaseEvent
    // handles them. This has to come after the last child is made, since findChildren sees only
    // those that exist.
    for (QWidget* child : header->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return header;
}

// Called from redraw in the loaded state only; like headerButton it dereferences loaded without a
// test.
QWidget* CustodyTimeline::eventList() {
    if (loaded->steps.empty())
        return messagePanel(
            QStringLiteral("No events recorded yet."), [] { return Theme::mutedForeground(); }, this);
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("document.custody.events"));
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const CustodyStep& step : loaded->steps) layout->addWidget(stepRow(step, list));
    // Goes last because the anchor was looked up for the final step, the row just above it.
    if (loaded->anchor) layout->addWidget(anchorMarker(*loaded->anchor, list));
    return list;
}

} // namespace qor

#include "moc_CustodyTimeline.cpp"
