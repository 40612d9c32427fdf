#include "accounting/ledgerkit/PopupSelect.h"

#include "appearance/AppStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "theme/Theme.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QHash>
#include <QMenu>
#include <QPainter>

namespace qor {
namespace {

QColor fadedInk(QColor color, float alpha) {
    color.setAlphaF(alpha * color.alphaF());
    return color;
}

} // namespace

PopupSelect::PopupSelect(const QString& l, std::optional<QString> s, std::vector<PopupOption> options,
                         const QString& selection, std::optional<int> width, int height, QWidget* parent)
    : QPushButton(parent), label(l), spoken(std::move(s)), choices(std::move(options)), chosen(selection),
      minimum(width), given(height) {
    setObjectName(QStringLiteral("payablesSelect"));
    // It paints itself: the app's button rule must not raise it past the height it was given, nor
    // set its choice in the buttons' medium weight.
    setStyleSheet(QStringLiteral("QPushButton { min-height: 0px; padding: 0px; font-weight: 400; }"));
    setFont(appBodyFont());
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this,
            [this] { this->options()->popup(mapToGlobal(QPoint(0, this->height()))); });
    refresh();
}

// The menu is made when first asked for: a page of selects, each with the whole chart of
// accounts, would otherwise make every choice of every select as it opens.
QMenu* PopupSelect::options() const {
    if (list) return list;
    auto* self = const_cast<PopupSelect*>(this);
    list = new QMenu(self);
    auto* group = new QActionGroup(list);
    for (const PopupOption& option : choices) {
        // Names such as "Food & Dining" would lose their ampersand to a menu mnemonic.
        QAction* item = list->addAction(escapeMnemonics(option.title));
        item->setCheckable(true);
        item->setData(option.value);
        group->addAction(item);
        connect(item, &QAction::triggered, self, [self, value = option.value] {
            self->setSelection(value);
            emit self->selected(value);
        });
    }
    self->markChosen();
    return list;
}

std::optional<QString> PopupSelect::selectedTitle(const std::vector<PopupOption>& options, const QString& selection) {
    for (const PopupOption& option : options)
        if (option.value == selection) return option.title;
    return std::nullopt;
}

void PopupSelect::setSelection(const QString& value) {
    chosen = value;
    refresh();
}

void PopupSelect::refresh() {
    const std::optional<QString> title = selectedTitle(choices, chosen);
    setToolTip(title.value_or(label));
    const QString name = spoken.value_or(label);
    setAccessibleName(title ? name + QStringLiteral(": ") + *title : name);
    markChosen();
    update();
}

void PopupSelect::markChosen() {
    if (!list) return;
    bool marked = false;
    for (QAction* item : list->actions()) {
        // Of two options with the selected value, the first carries the check.
        const bool on = !marked && item->data().toString() == chosen;
        item->setChecked(on);
        marked = marked || on;
    }
}

namespace {

// A text's width in a font, measured once: each row of a long table has a select listing the same
// accounts, and shaping every title again for each row held the window up for tens of milliseconds.
int measuredWidth(const QFont& font, const QString& text) {
    constexpr qsizetype keptTexts = 20000;
    static QHash<QString, QHash<QString, int>> byFont;
    QHash<QString, int>& widths = byFont[font.key()];
    if (const auto found = widths.constFind(text); found != widths.cend()) return *found;
    if (widths.size() >= keptTexts) widths.clear();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    widths.insert(text, width);
    return width;
}

} // namespace

QSize PopupSelect::sizeHint() const {
    const QFont shown = font();
    int widest = measuredWidth(shown, label);
    for (const PopupOption& option : choices) widest = std::max(widest, measuredWidth(shown, option.title));
    if (minimum) widest = std::min(widest, 280);
    const int natural = 12 + widest + 8 + 12 + 12;
    return {std::max(natural, minimum.value_or(0)), given};
}

QSize PopupSelect::minimumSizeHint() const {
    const int least = 12 + fontMetrics().horizontalAdvance(QStringLiteral("0000 \u2026")) + 8 + 12 + 12;
    return {std::min(sizeHint().width(), std::max(least, minimum.value_or(0))), given};
}

void PopupSelect::paintEvent(QPaintEvent*) {
    // A disabled select is dimmed like the other fields that can't change.
    const bool enabled = isEnabled();
    const QColor ink = enabled ? Theme::foreground() : Theme::mutedForeground();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(enabled ? Theme::strongBorder() : Theme::border(), 1));
    p.setBrush(enabled ? Theme::background() : Theme::muted());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QRect chevron(width() - 12 - 12, (height() - 12) / 2, 12, 12);
    p.drawPixmap(chevron, symbolPixmap(QStringLiteral("chevron.down"), fadedInk(ink, 0.5f), 12, devicePixelRatioF()));
    p.setPen(ink);
    const QRect text(12, 0, chevron.left() - 8 - 12, height());
    const QString shown = selectedTitle(choices, chosen).value_or(label);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(shown, Qt::ElideRight, text.width()));
    if (hasFocus()) {
        p.setPen(QPen(Theme::accentStrong(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

} // namespace qor

#include "moc_PopupSelect.cpp"
