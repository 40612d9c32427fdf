/*
 * Walks through a fixed list of steps on a card laid over the parent widget, dimming everything
 * but the row that belongs to the step's page. Buttons and keys all end in setStep, the one place
 * where the current index changes; it fills the card, shows the overlay and, on a real change,
 * calls go and emits stepChanged. Placing and painting ask the anchors callback for the row's
 * rectangle again each time, so neither keeps a stored one.
 */
#include "shell/ProductTour.h"

#include "appearance/Announce.h"
#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appcore/CommandKeys.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace qor {

// List order is tour order, and two steps may share a page, as the two on documents do. The list
// is built at the first call and kept, so the app name and key texts in it stay as they were then,
// and references into it remain valid.
const QList<TourStep>& TourStep::all() {
    static const QList<TourStep> steps = {
        {ShellPage::home, QStringLiteral("Welcome to ") + appName(),
         CommandKeys::named(
             QStringLiteral("Everything lives in the sidebar: Documents, Notebooks, Calendar, Accounting and Chat. "
                            "{view.sidebar} collapses it, the Go menu ({go.home} to {go.chat}) opens a page and "
                            "{edit.search} jumps anywhere.")),
         std::nullopt},
        {ShellPage::upload, QStringLiteral("Bring in your paperwork"),
         QStringLiteral("Drop PDFs and photos here, or let the app watch a folder and a mailbox. Every page is read "
                        "by AI on this computer; nothing is uploaded."),
         std::nullopt},
        {ShellPage::documents, QStringLiteral("Your documents"),
         QStringLiteral(
             "Each one gets a card: what it is, who sent it, its date and total. Search by name, content or amount, "
             "and sort or filter the list."),
         std::nullopt},
        {ShellPage::documents, QStringLiteral("Inside a document"),
         QStringLiteral(
             "PDF shows the pages, Text the words the AI read, Info the card with its account, transactions, items "
             "and chain of custody. Export saves an archive copy (PDF/A) you can keep anywhere."),
         QStringLiteral(
             "Open any document to see its pages (PDF), the words the AI read (Text) and its card (Info), with its "
             "account, transactions and chain of custody. Export saves an archive copy (PDF/A).")},
        {ShellPage::chat, QStringLiteral("Ask questions"),
         QStringLiteral(
             "Ask anything, or turn on Search documents to ask about yours: how much, when, which. Those answers "
             "cite the pages they came from."),
         std::nullopt},
        {ShellPage::settings, QStringLiteral("Settings and help"),
         CommandKeys::named(
             QStringLiteral("The AI models, the appearance, the chain of custody and the vault that keeps your "
                            "library are in Settings. "
                            "Help is {help.help} away, and this tour can be replayed from there.")),
         std::nullopt},
    };
    return steps;
}

// Never deleted, so it can still be reached while the application shuts down.
TourLive& TourLive::shared() {
    static auto* live = new TourLive;
    return *live;
}

void TourLive::setActive(bool active) {
    if (active == isActive) return;
    // Set before the signal, so a listener that calls active() already reads the new value.
    isActive = active;
    emit activeChanged(active);
}

TourReplay& TourReplay::shared() {
    static auto* replay = new TourReplay;
    return *replay;
}

// Both axes keep a 16 pixel margin; 336 is the card's width of 320 plus that margin. For a lit row
// at (0, 100) sized 220 by 30 in a 1280 by 860 window with a 200 high card, x is 219 + 1 + 16 =
// 236 and y is 114 - 60 = 54. With no lit row the card goes to (256, 20). The outer max wins in a
// window too small for the card, which then starts at 16.
QPoint tourCardOffset(const std::optional<QRect>& lit, QSize window, int cardHeight) {
    const int x = std::max(16, std::min((lit ? lit->right() + 1 : 240) + 16, window.width() - 336));
    const int y = std::max(16, std::min(lit ? lit->center().y() - 60 : 20, window.height() - cardHeight - 16));
    return {x, y};
}

TourOverlay::TourOverlay(std::function<QHash<ShellPage, QRect>()> a, std::function<void(const TourStep&)> g,
                         QWidget* parent)
    : QWidget(parent), anchors(std::move(a)), go(std::move(g)) {
    setObjectName(QStringLiteral("tour.overlay"));
    card = new QFrame(this);
    card->setObjectName(QStringLiteral("tourCard"));
    card->setFixedWidth(320);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 51));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    counter = new QLabel(card);
    counter->setObjectName(QStringLiteral("caption"));
    title = new QLabel(card);
    title->setFont(appFont(16, QFont::DemiBold));
    title->setWordWrap(true);
    body = new QLabel(card);
    body->setWordWrap(true);
    column->addWidget(counter);
    column->addWidget(title);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    skip = makeButton(QStringLiteral("Skip Tour"), ButtonVariant::ghost, true, card);
    skip->setObjectName(QStringLiteral("tour.skip"));
    back = makeButton(QStringLiteral("Back"), ButtonVariant::outline, true, card);
    back->setObjectName(QStringLiteral("tour.back"));
    next = makeButton(QStringLiteral("Next"), ButtonVariant::primary, true, card);
    next->setObjectName(QStringLiteral("tour.next"));
    row->addWidget(skip);
    row->addStretch();
    row->addWidget(back);
    row->addWidget(next);
    column->addLayout(row);
    connect(skip, &QPushButton::clicked, this, &TourOverlay::finish);
    connect(back, &QPushButton::clicked, this, [this] {
        if (index && *index > 0) setStep(*index - 1);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (!index) return;
        // On the last of six steps the index is 5, and 5 + 1 reaches the size, so Next ends the
        // tour just as Skip Tour does.
        if (*index + 1 >= TourStep::all().size()) return finish();
        setStep(*index + 1);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TourOverlay::finish);
    // Window context lets the key work wherever the focus is in the window; Qt does not fire it
    // while the overlay is hidden.
    escape->setContext(Qt::WindowShortcut);
    // Return and the keypad's Enter are separate keys in Qt, so each needs its own shortcut.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, next, &QPushButton::click);
    }
    hide();
}

// The flag is read when setStep writes the card, so a setHasDocument call shows from the next
// setStep on.
QString TourOverlay::bodyText(const TourStep& step) const {
    if (!hasDocument && step.emptyText) return *step.emptyText;
    return step.text;
}

void TourOverlay::finish() {
    // Stored before the step is cleared, so listeners of stepChanged find the tour already marked
    // done.
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    setStep(std::nullopt);
}

void TourOverlay::setStep(std::optional<int> step) {
    const auto& steps = TourStep::all();
    // An index outside the list, such as -1 or 6 of six, counts as no step: the overlay hides, but
    // tourDone is not written.
    if (step && (*step < 0 || *step >= steps.size())) step.reset();
    // Compared after the range check and before index is overwritten. Setting the same step again
    // refreshes text and position without calling go, moving the focus, announcing or emitting.
    const bool changed = step != index;
    index = step;
    if (!index) {
        hide();
        if (changed) emit stepChanged(index);
        return;
    }
    const TourStep& s = steps[*index];
    counter->setText(QStringLiteral("%1 of %2").arg(*index + 1).arg(steps.size()));
    title->setText(s.title);
    body->setText(bodyText(s));
    // Wrapped labels outside a sized layout need their height for the card's width.
    for (QLabel* label : {title, body}) {
        // 288 is the card's 320 less its two side margins of 16; the three must change together.
        label->setFixedWidth(288);
        label->setMinimumHeight(label->heightForWidth(288));
    }
    back->setVisible(*index >= 1);
    next->setText(*index + 1 == steps.size() ? QStringLiteral("Done") : QStringLiteral("Next"));
    card->setAccessibleName(QStringLiteral("Tour, step %1 of %2: %3").arg(*index + 1).arg(steps.size()).arg(s.title));
    setGeometry(parentWidget()->rect());
    show();
    raise();
    if (changed) {
        // Runs before place(), so the anchors are asked for after the page has been switched.
        go(s);
        next->setFocus();
        announce(this,
                 QStringLiteral("Tour, %1 of %2: %3. %4").arg(*index + 1).arg(steps.size()).arg(s.title, bodyText(s)));
        emit stepChanged(index);
    }
    // The card takes the height of its new text first, because place() uses that height to keep it
    // inside the window.
    card->adjustSize();
    place();
    update();
}

// Gives nothing when no step is set or the page has no anchor or an empty one; then no hole is cut
// and the card takes its default place. Otherwise the row grows by 6 pixels at each side and 4
// above and below: (10, 100) sized 200 by 30 becomes (4, 96) sized 212 by 38.
std::optional<QRect> TourOverlay::litRect() const {
    if (!index) return std::nullopt;
    const auto map = anchors();
    const auto it = map.find(TourStep::all()[*index].page);
    if (it == map.end() || it->isEmpty()) return std::nullopt;
    return it->adjusted(-6, -4, 6, 4);
}

void TourOverlay::place() {
    if (!index) return;
    card->move(tourCardOffset(litRect(), size(), card->height()));
}

void TourOverlay::resizeEvent(QResizeEvent*) { place(); }

// Left empty on purpose of behavior: Qt treats the press as handled, so it does not reach the
// widgets below the dimmed layer.
void TourOverlay::mousePressEvent(QMouseEvent*) {}

void TourOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(rect());
    if (auto lit = litRect()) {
        QPainterPath hole;
        hole.addRoundedRect(QRectF(*lit), 6, 6);
        // The lit row is cut out of the path rather than painted over, so the page below shows
        // there undimmed.
        dim = dim.subtracted(hole);
    }
    p.fillPath(dim, QColor(0, 0, 0, 115));
}

} // namespace qor

#include "moc_ProductTour.cpp"
