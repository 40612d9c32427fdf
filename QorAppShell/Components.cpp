/*
 * Builds the styled widgets that pages are assembled from: buttons, cards, notices, placeholders,
 * page frames and pickers. Looks come from object names and dynamic properties that style sheet
 * selectors can match, and from Theme colours used in painting, pixmaps and label styles. Colours
 * that must follow a theme change are passed as callables and read again on paint, on
 * AppearanceNotifier::changed or on a palette change. Banner and QueryError pass their text to
 * announce() when shown or reworded. LoadedView combines several of these, switching between
 * skeletons, a QueryError and the loaded content.
 */
#include "Components.h"

#include "Announce.h"
#include "AppStyle.h"
#include "ShellParts.h"
#include "Symbols.h"
#include "Theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qor {
namespace {

const char* variantName(ButtonVariant variant) {
    switch (variant) {
    case ButtonVariant::primary: return "primary";
    case ButtonVariant::outline: return "outline";
    case ButtonVariant::ghost: return "ghost";
    case ButtonVariant::destructive: return "destructive";
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // still warn when a new variant is left out.
    return "outline";
}

QLabel* label(const QString& text, const char* objectName, QWidget* parent, bool wrap = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setWordWrap(wrap);
    return l;
}

// A centred, wrapping caption of a fixed width; its height is set for that width
// because a layout that centres it would otherwise keep it to one line.
QLabel* wrappedCaption(const QString& text, int width, QWidget* parent) {
    // The font has to be set before the height is measured, because heightForWidth depends on it.
    // The minimum height fits this text only, so code that changes the text later must measure
    // again, as QueryError::setText does.
    auto* l = label(text, "caption", parent, true);
    l->setFont(appCaptionFont());
    l->setAlignment(Qt::AlignHCenter);
    l->setFixedWidth(width);
    l->setMinimumHeight(l->heightForWidth(width));
    return l;
}

// Style sheet selectors on dynamic properties are not evaluated again when a property changes on a
// polished widget. Unpolishing and polishing makes the new values take effect.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// The variant, compact and iconOnly properties must all be set before the repolish at the end, or
// the style would be worked out from the old values. It can be called on a button that is already
// styled to change its variant.
void styleButton(QAbstractButton* button, ButtonVariant variant, bool compact, bool iconOnly) {
    button->setProperty("variant", QString::fromLatin1(variantName(variant)));
    button->setProperty("compact", compact);
    button->setProperty("iconOnly", iconOnly);
    button->setCursor(Qt::PointingHandCursor);
    if (iconOnly) button->setMinimumWidth(compact ? 36 : 40);
    repolish(button);
}

QPushButton* makeButton(const QString& title, ButtonVariant variant, bool compact, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    styleButton(button, variant, compact);
    return button;
}

QorCard::QorCard(int padding, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    body = new QVBoxLayout(this);
    body->setContentsMargins(padding, padding, padding, padding);
}

QLabel* makePill(const QString& text, PillStyle style, QWidget* parent) {
    // Indexed by the numeric value of PillStyle, so the order must match the enum:
    // PillStyle::warning is 2 and picks names[2], "warning". A new style needs its entry at the
    // same position.
    static const char* names[] = {"outline", "secondary", "warning", "destructive", "success"};
    auto* pill = new QLabel(text, parent);
    pill->setProperty("pill", QString::fromLatin1(names[static_cast<int>(style)]));
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QFrame* makeHairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    return line;
}

// Draws the symbol once in a fixed colour, at the parent's pixel ratio or at 1.0 without a parent.
// It does not follow theme changes; the overload taking a callable does.
QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(symbolPixmap(symbol, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(size, size);
    l->setAccessibleName(QString());
    return l;
}

QLabel* makeSymbolLabel(const QString& symbol, std::function<QColor()> color, int size, QWidget* parent) {
    // color() yields a QColor, so this picks the fixed-colour overload rather than calling itself.
    auto* l = makeSymbolLabel(symbol, color(), size, parent);
    // The label is the connection's context object, so the connection ends with the label and the
    // captured pointer is not used after that. The callable is copied into the lambda and must
    // itself stay valid for as long as the label lives.
    QObject::connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, l, [l, symbol, color, size] {
        l->setPixmap(symbolPixmap(symbol, color(), size, l->devicePixelRatioF()));
    });
    return l;
}

namespace {
// Wraps a colour source instead of a colour: the inner callable runs on each call, so the faded
// result still follows the theme. The alpha replaces whatever alpha the source colour had.
std::function<QColor()> faded(std::function<QColor()> color, float alpha) {
    return [color, alpha] {
        QColor c = color();
        c.setAlphaF(alpha);
        return c;
    };
}
} // namespace

// Banner

Banner::Banner(Style s, const QString& icon, const QString& title, const std::optional<QString>& detail,
               const QList<QWidget*>& actions, QWidget* parent)
    : QFrame(parent), style(s) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // The callable reads the banner through this, which works because the label is the banner's
    // own child and goes away with it.
    auto* symbol = makeSymbolLabel(icon, [this] { return tint(); }, 14, this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    titleLabel = label(title, "bannerTitle", this, true);
    titleLabel->setFont(appLabelFont());
    detailLabel = label(detail.value_or(QString()), "bannerDetail", this, true);
    detailLabel->setFont(appCaptionFont());
    detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLabel->setVisible(detail.has_value());
    // Kept apart from the label's visibility because isVisible() is false until the banner itself
    // is on screen, while spokenText() is already needed here in the constructor.
    hasDetail = detail.has_value();
    column->addWidget(titleLabel);
    column->addWidget(detailLabel);
    row->addLayout(column, 1);
    for (QWidget* action : actions) row->addWidget(action, 0, Qt::AlignVCenter);
    // The label colours are fixed text in a style sheet, so they are rebuilt on every appearance
    // change. The fill and border need no such step, since paintEvent asks for tint() each time.
    auto paint = [this] {
        const QString color = QStringLiteral("color: %1;").arg(tint().name());
        titleLabel->setStyleSheet(color);
        detailLabel->setStyleSheet(color);
    };
    paint();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, paint);
    setAccessibleName(spokenText());
}

QColor Banner::tint() const {
    switch (style) {
    case Style::warning: return Theme::warning();
    case Style::destructive: return Theme::destructive();
    case Style::info: return Theme::accent();
    }
    return Theme::accent();
}

// Joins title and detail with a full stop: "Import failed" with the detail "Disk full" gives
// "Import failed. Disk full". Without a detail it is the title alone, with no trailing stop.
QString Banner::spokenText() const {
    if (!hasDetail) return titleLabel->text();
    return titleLabel->text() + QStringLiteral(". ") + detailLabel->text();
}

void Banner::setText(const QString& title, const std::optional<QString>& detail) {
    // Must be taken before the labels change, as it is compared with the new text below to avoid
    // repeating an unchanged message.
    const QString before = spokenText();
    titleLabel->setText(title);
    detailLabel->setText(detail.value_or(QString()));
    detailLabel->setVisible(detail.has_value());
    hasDetail = detail.has_value();
    setAccessibleName(spokenText());
    // A hidden banner stays silent here because showEvent speaks the current text once it appears.
    // Info banners are not spoken in either place.
    if (style != Style::info && isVisible() && spokenText() != before) announce(this, spokenText());
}

void Banner::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (style != Style::info) announce(this, spokenText());
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint();
    fill.setAlphaF(0.1f);
    QColor line = tint();
    line.setAlphaF(0.3f);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // Moving the rectangle in by half a pixel centres the 1-pixel pen on the outermost pixels, so
    // the border is neither clipped nor smeared over two rows.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// StatusStrip

StatusStrip::StatusStrip(std::function<QColor()> tint, std::function<QColor()> ink, QWidget* parent)
    : QFrame(parent), tintColor(std::move(tint)), inkColor(std::move(ink)) {
    layoutRow = new QHBoxLayout(this);
    layoutRow->setContentsMargins(16, 8, 16, 8);
    layoutRow->setSpacing(8);
    restyle();
}

// Sets the colour through a rule for QLabel descendants, so labels added later through row() get
// it too. Only this stored text needs refreshing; the background is read from tintColor on each
// paint.
void StatusStrip::restyle() {
    const QColor ink = inkColor ? inkColor() : tintColor();
    setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ink.name()));
}

bool StatusStrip::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    return QFrame::event(event);
}

// Fills the strip at a tenth of the tint's opacity, then draws a stronger 1-pixel line along the
// bottom edge only.
void StatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor fill = tintColor();
    fill.setAlphaF(0.1f);
    p.fillRect(rect(), fill);
    QColor line = tintColor();
    line.setAlphaF(0.3f);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
}

// Empty, EmptyState

Empty::Empty(const QString& icon, const QString& title, const std::optional<QString>& detail,
             std::function<QColor()> tint, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    // Without a tint the icon falls back to the muted foreground. Either way the colour goes
    // through faded(), so it is shown at half opacity and still follows the theme.
    column->addWidget(makeSymbolLabel(icon, faded(tint ? tint : [] { return Theme::mutedForeground(); }, 0.5f), 40, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(4);
    auto* t = label(title, "emptyTitle", this);
    t->setFont(appLabelFont());
    column->addWidget(t, 0, Qt::AlignHCenter);
    if (detail) {
        column->addWidget(wrappedCaption(*detail, 420, this), 0, Qt::AlignHCenter);
    }
}

EmptyState::EmptyState(const QString& icon, const QString& title, const QString& detail, std::optional<Action> action,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 48, 0, 48);
    column->setSpacing(4);
    column->addWidget(makeSymbolLabel(icon, faded([] { return Theme::mutedForeground(); }, 0.5f), 34, this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* t = label(title, "emptyTitle", this);
    t->setFont(appLabelFont());
    column->addWidget(t, 0, Qt::AlignHCenter);
    column->addWidget(wrappedCaption(detail, 320, this), 0, Qt::AlignHCenter);
    if (action) {
        column->addSpacing(12);
        auto* button = makeButton(action->label, ButtonVariant::outline, true, this);
        // Captures its own copy of the callback, since the action parameter is gone by the time of
        // a click. The callback is called unchecked, so an Action must carry a non-empty run.
        connect(button, &QPushButton::clicked, this, [run = action->run] { run(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
}

// QueryError

QueryError::QueryError(std::optional<QString> message, const QString& title, std::function<void()> retry,
                       QWidget* parent)
    : QWidget(parent), retryAction(std::move(retry)) {
    setObjectName(QStringLiteral("queryError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(4);
    column->addWidget(makeSymbolLabel(QStringLiteral("exclamationmark.circle"), [] { return Theme::destructive(); }, 28, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(4);
    titleLabel = label(title, "errorTitle", this);
    titleLabel->setFont(appLabelFont());
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    messageLabel = wrappedCaption(message.value_or(QStringLiteral("An unexpected error occurred.")), 320, this);
    messageLabel->setToolTip(messageLabel->text());
    column->addWidget(messageLabel, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    spinner = new Spinner(14, this);
    button = makeButton(QStringLiteral("Try Again"), ButtonVariant::outline, true, this);
    button->setObjectName(QStringLiteral("retry"));
    row->addStretch();
    row->addWidget(spinner);
    row->addWidget(button);
    row->addStretch();
    column->addSpacing(12);
    column->addLayout(row);
    connect(button, &QPushButton::clicked, this, [this] {
        // Presses are ignored while the caller reports work through setBusy() or during the 600 ms
        // after an accepted press, so one burst of clicks starts one retry.
        if (busy || tapped) return;
        tapped = true;
        refresh();
        if (retryAction) retryAction();
        // Holds the busy look for a minimum time. If the caller is busy for only 200 ms, tapped
        // keeps the spinner up until 600 ms; if it is busy for 2 s, this timer clears tapped and
        // busy keeps the spinner until setBusy(false). The panel as context cancels the callback
        // if it is destroyed first.
        QTimer::singleShot(600, this, [this] {
            tapped = false;
            refresh();
        });
    });
    refresh();
    setAccessibleName(spokenText());
}

// Derives both widgets from the two flags, so every change to busy or tapped has to be followed by
// a call to this.
void QueryError::refresh() {
    spinner->setVisible(busy || tapped);
    button->setEnabled(!(busy || tapped));
}

void QueryError::setBusy(bool b) {
    busy = b;
    refresh();
}

QString QueryError::spokenText() const { return titleLabel->text() + QStringLiteral(". ") + messageLabel->text(); }

void QueryError::setText(const QString& title, std::optional<QString> message) {
    const QString before = spokenText();
    titleLabel->setText(title);
    messageLabel->setText(message.value_or(QStringLiteral("An unexpected error occurred.")));
    // The minimum height was measured for the previous message and must be worked out again, or a
    // longer text could be cut off. The 320 has to equal the width given to wrappedCaption in the
    // constructor.
    messageLabel->setMinimumHeight(messageLabel->heightForWidth(320));
    messageLabel->setToolTip(messageLabel->text());
    setAccessibleName(spokenText());
    // Speaks only a changed text on a visible panel. A hidden one is left to showEvent, so a
    // message is not spoken twice when the panel is reworded and then shown.
    if (isVisible() && before != spokenText()) announce(this, spokenText());
}

void QueryError::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    announce(this, spokenText());
}

// Skeletons

SkeletonBlock::SkeletonBlock(int height, QWidget* parent) : QWidget(parent), pulse(new QTimer(this)) {
    setFixedHeight(height);
    setMinimumWidth(40);
    pulse->setInterval(50);
    // Twenty ticks of 50 ms add 1.0 to phase, which is half a cosine period in paintEvent: opacity
    // goes from 1.0 at phase 0 to 0.5 at phase 1 and back to 1.0 at phase 2.
    connect(pulse, &QTimer::timeout, this, [this] {
        phase += 0.05;
        update();
    });
}

// The timer runs only while the block is visible, so placeholders behind another page of a
// LoadedView cause no repaints. The phase is kept, and the pulse resumes where it stopped.
void SkeletonBlock::showEvent(QShowEvent*) { pulse->start(); }
void SkeletonBlock::hideEvent(QHideEvent*) { pulse->stop(); }

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Between full and half opacity, one second each way.
    const double opacity = 0.75 + 0.25 * std::cos(phase * M_PI);
    QColor fill = Theme::muted();
    fill.setAlphaF(static_cast<float>(opacity));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 6, 6);
}

SkeletonRows::SkeletonRows(int count, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Loading"));
    setMinimumHeight(200);
    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    // A negative count is treated as zero and gives no rows. The blocks start as children of this
    // widget and move to holder when it takes over the layout below.
    for (int i = 0; i < std::max(0, count); ++i) column->addWidget(new SkeletonBlock(48, this));
    column->addStretch();
    auto* holder = new QWidget(this);
    holder->setLayout(column);
    holder->setMaximumWidth(672);
    outer->addWidget(holder);
}

// LoadedView

LoadedView::LoadedView(QString title, int rows, std::function<void()> retryAction, std::optional<int> skeletonHeight,
                       QWidget* parent)
    : QStackedWidget(parent), failureTitle(std::move(title)), retry(std::move(retryAction)) {
    if (skeletonHeight) {
        placeholder = new SkeletonBlock(*skeletonHeight, this);
        placeholder->setAccessibleName(QStringLiteral("Loading"));
    } else {
        placeholder = new SkeletonRows(rows, this);
    }
    // The first widget added to a QStackedWidget becomes the current one, so the view starts out
    // in its loading state without a call to setLoading().
    addWidget(placeholder);
}

void LoadedView::setLoading() { setCurrentWidget(placeholder); }

// The panel is created on the first failure and reused afterwards. Its text is set before it
// becomes current, so its showEvent speaks the new message; if it is already showing,
// QueryError::setText does the speaking.
void LoadedView::setFailed(const QString& message) {
    if (!failure) {
        failure = new QueryError(message, failureTitle, retry, this);
        addWidget(failure);
    } else {
        failure->setText(failureTitle, message);
    }
    setCurrentWidget(failure);
}

void LoadedView::setContent(QWidget* widget) {
    // The view holds one content widget and disposes of the one it replaces, so callers must not
    // keep using the old one. removeWidget only takes it out of the stack, and deleteLater lets a
    // signal handler of the old content finish if this call came from one. Passing the widget
    // already held skips the disposal.
    if (content && content != widget) {
        removeWidget(content);
        content->deleteLater();
    }
    content = widget;
    addWidget(content);
    setCurrentWidget(content);
}

// Page frame

PageHeader::PageHeader(const QString& title, const std::optional<QString>& detail, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* t = label(title, "pageTitle", this);
    QFont titleFont = appTitleFont();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    t->setFont(titleFont);
    t->setAccessibleName(title);
    column->addWidget(t);
    if (detail) column->addWidget(label(*detail, "pageDetail", this, true));
    row->addLayout(column, 1);
    actionRow = new QHBoxLayout;
    actionRow->setSpacing(8);
    row->addLayout(actionRow);
    // The alignment is looked up by layout, so actionRow must already be in row. It keeps the
    // actions level with the title when a long detail wraps onto more lines.
    row->setAlignment(actionRow, Qt::AlignTop);
}

// Nests a width-limited column inside a full-width holder. The column has a maximum width and no
// alignment, so the row centres it once the page is wider than maxWidth. Both widgets start
// without a parent and are adopted by the layout or the scroll area.
PageBody::PageBody(int maxWidth, int spacing, bool scrolls, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    column->setMaximumWidth(maxWidth);
    columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setSpacing(spacing);
    columnLayout->setAlignment(Qt::AlignTop);
    auto* centring = new QWidget;
    centring->setObjectName(QStringLiteral("pageColumn"));
    auto* row = new QHBoxLayout(centring);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    // Leaves scroll null, which is how scrollPageToTop() recognises a body that does not scroll.
    if (!scrolls) {
        outer->addWidget(centring);
        return;
    }
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centring);
    scroll->setProperty("pageScroll", true);
    outer->addWidget(scroll);
}

void PageBody::addSection(QWidget* section, int stretch) { columnLayout->addWidget(section, stretch); }

void PageBody::scrollPageToTop() {
    if (scroll) scroll->verticalScrollBar()->setValue(0);
}

void PageBody::scrollPageToTop(QWidget* inside) {
    // Climbs from the given widget, itself included, to the nearest PageBody that has a scroll
    // area. Bodies that do not scroll are passed over, and a null start or no match does nothing.
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* body = qobject_cast<PageBody*>(w); body && body->scroll) {
            body->scrollPageToTop();
            return;
        }
}

SectionPicker::SectionPicker(const QString& label, const QStringList& items, int selected, QWidget* parent)
    : QWidget(parent), group(new QButtonGroup(this)) {
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(items[i], this);
        b->setCheckable(true);
        b->setProperty("segment", true);
        QString radius;
        // Only the outer corners are rounded: the first segment on the left, the last on the
        // right, and a single segment on both sides. Later segments drop their left border so that
        // neighbours share one line.
        if (i == 0) radius += QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px;");
        if (i == items.size() - 1) radius += QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;");
        if (i > 0) radius += QStringLiteral("border-left: none;");
        b->setStyleSheet(QStringLiteral("QPushButton {%1}").arg(radius));
        // The button's id is its index in items. selected(), setSelected() and selectionChanged
        // all rely on that.
        group->addButton(b, i);
        row->addWidget(b);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSelected(selected);
    // idClicked comes from clicks and not from setChecked, so setSelected() changes the segment
    // without emitting selectionChanged. Clicking the segment that is already checked does emit it
    // again with the same index.
    connect(group, &QButtonGroup::idClicked, this, &SectionPicker::selectionChanged);
}

// Gives -1 when no segment is checked, for example with an empty item list.
int SectionPicker::selected() const { return group->checkedId(); }

void SectionPicker::setSelected(int index) {
    // An index without a button is ignored and the current selection stays.
    if (auto* b = group->button(index)) b->setChecked(true);
}

TabStrip::TabStrip(const QString& label, const QStringList& tabs, int selected, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    sectionPicker = new SectionPicker(label, tabs, selected, this);
    column->addWidget(sectionPicker, 0, Qt::AlignHCenter);
    column->addWidget(makeHairline(this));
}

StatCard::StatCard(const QString& label, const QString& value, const std::optional<QString>& caption,
                   const std::optional<QString>& icon, QWidget* parent)
    : QorCard(16, parent) {
    // Replaces the name "card" set by the QorCard constructor, so a style rule for #card does not
    // match this widget.
    setObjectName(QStringLiteral("statCard"));
    content()->setSpacing(4);
    auto* top = new QHBoxLayout;
    // Needs the qualified name because the parameter label hides the helper function of the same
    // name.
    auto* l = qor::label(label, "muted", this);
    l->setFont(appLabelFont());
    top->addWidget(l);
    top->addStretch();
    if (icon) top->addWidget(makeSymbolLabel(*icon, [] { return Theme::mutedForeground(); }, 16, this));
    content()->addLayout(top);
    auto* v = qor::label(value, "statValue", this);
    content()->addWidget(v);
    if (caption) content()->addWidget(qor::label(*caption, "caption", this, true));
    setAccessibleName(label + QStringLiteral(", ") + value + (caption ? QStringLiteral(", ") + *caption : QString()));
}

GateCard::GateCard(int width, QWidget* parent) : QWidget(parent) {
    setProperty("role", QStringLiteral("gateBackdrop"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("gateCard"));
    card->setFixedWidth(width);
    body = new QVBoxLayout(card);
    body->setContentsMargins(32, 32, 32, 32);
    body->setSpacing(16);
    body->addWidget(new BrandMark(40, card), 0, Qt::AlignLeft);
    // Stretches rather than an alignment, so that the card's wrapped text gets its height.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), timer(new QTimer(this)) {
    setFixedSize(size, size);
    timer->setInterval(80);
    connect(timer, &QTimer::timeout, this, [this] {
        // One step of 30 degrees for each 80 ms tick, so twelve ticks make a full turn in 960 ms.
        // The modulo keeps the angle between 0 and 330.
        angle = (angle + 30) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) { timer->start(); }
void Spinner::hideEvent(QHideEvent*) { timer->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without setColor() the ticks use the muted foreground, read on each paint.
    const QColor color = tint ? tint() : Theme::mutedForeground();
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
        QColor tick = color;
        // Opacity rises from 0.15 to 1.0 around the circle, and the brightest tick moves with the
        // angle. At angle 0, tick 0 gives 12 % 12 = 0 and tick 11 gives 11, full opacity; at angle
        // 30, tick 0 gives 11 and becomes the brightest. Adding 12 keeps the left side of the
        // modulo positive.
        tick.setAlphaF(static_cast<float>(0.15 + 0.85 * ((12 + i - angle / 30) % 12) / 11.0));
        p.setPen(QPen(tick, std::max(1.5, r / 5), Qt::SolidLine, Qt::RoundCap));
        const double a = i * M_PI / 6;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.45, c + QPointF(std::cos(a), std::sin(a)) * r * 0.9);
    }
}

} // namespace qor
