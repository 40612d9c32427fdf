/*
 * Shows a grid of preset cards, each of which turns one typed value into a mail rule. A press on a
 * card's face opens its input row and closes the others; Add or Return hands the preset's kind,
 * pattern and action to the callback given to IntakePresets, and Escape closes the row. Cards only
 * send signals: IntakePresets decides which one is open and calls setActive on all of them. The
 * cards stand in the order of intakePresets, and lookups by id depend on that.
 */
#include "mailrules/IntakePresets.h"

#include "appearance/AppStyle.h"
#include "appearance/FieldHeight.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/ToneLabel.h"
#include "mailrules/RulePatterns.h"
#include "theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

namespace {

constexpr int cellWidth = 220;
constexpr int spacing = 12;

// The card's press target: its title and detail, sized by their layout, which wraps the detail.
class PresetFace : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves painting to its subclasses. Nothing is drawn here because the labels
    // show the words and the card paints the frame.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

// Built on the first call and kept, so references to its entries stay valid. The last member of an
// entry makes the rule's pattern from the typed text; only the subject preset uses
// containsRulePattern.
const std::vector<IntakePreset>& intakePresets() {
    using Kind = MailRule::Kind;
    using Action = MailRule::Action;
    static const std::vector<IntakePreset> presets = {
        {QStringLiteral("accept-domain"), QStringLiteral("Accept from domain"),
         QStringLiteral("Accept all emails from a specific domain"), Kind::domain, Action::accept,
         QStringLiteral("example.com"), &exactRulePattern},
        {QStringLiteral("accept-email"), QStringLiteral("Accept from email"),
         QStringLiteral("Accept emails from a specific address"), Kind::sender, Action::accept,
         QStringLiteral("billing@example.com"), &exactRulePattern},
        {QStringLiteral("accept-subject"), QStringLiteral("Accept by subject keyword"),
         QStringLiteral("Accept emails whose subject contains a keyword"), Kind::subject, Action::accept,
         QStringLiteral("invoice"), &containsRulePattern},
        {QStringLiteral("block-sender"), QStringLiteral("Block specific sender"),
         QStringLiteral("Reject all emails from a specific address"), Kind::sender, Action::reject,
         QStringLiteral("news@example.com"), &exactRulePattern},
        {QStringLiteral("block-domain"), QStringLiteral("Block domain"),
         QStringLiteral("Reject all emails from a specific domain"), Kind::domain, Action::reject,
         QStringLiteral("offers.example.com"), &exactRulePattern},
    };
    return presets;
}

IntakePresetCard::IntakePresetCard(const IntakePreset& preset, QWidget* parent)
    : QFrame(parent), press(new PresetFace(this)), row(new QWidget(this)), input(new QLineEdit(row)),
      add(makeButton(QStringLiteral("Add"), ButtonVariant::primary, true, row)) {
    setObjectName(QStringLiteral("rules.preset.") + preset.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);

    press->setObjectName(QStringLiteral("rules.presetButton"));
    press->setCheckable(true);
    press->setAccessibleName(preset.title);
    press->setAccessibleDescription(preset.detail);
    press->setCursor(Qt::PointingHandCursor);
    press->setFocusPolicy(Qt::StrongFocus);
    auto* words = new QVBoxLayout(press);
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(4);
    auto* title = new QLabel(preset.title, press);
    title->setFont(appFont(14, QFont::DemiBold));
    title->setToolTip(preset.title);
    auto* detail = new ToneLabel(preset.detail, appCaptionFont(), &Theme::mutedForeground, press);
    detail->setWordWrap(true);
    for (QLabel* label : {static_cast<QLabel*>(title), static_cast<QLabel*>(detail)}) {
        // Lets clicks on the words reach the button beneath them.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        words->addWidget(label);
    }
    column->addWidget(press);

    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    input->setObjectName(QStringLiteral("rules.presetInput"));
    input->setAccessibleName(preset.title);
    input->setPlaceholderText(preset.placeholder);
    setFieldHeight(input, 32);
    input->installEventFilter(this);
    add->setObjectName(QStringLiteral("rules.presetAdd"));
    add->setEnabled(false);
    line->addWidget(input, 1);
    line->addWidget(add);
    row->hide();
    column->addWidget(row);
    column->addStretch();

    connect(press, &QAbstractButton::clicked, this, [this] {
        // A checkable button has already flipped itself when clicked is sent. Putting it back
        // keeps it in step with the card: pressing an open card would otherwise leave it
        // unchecked. The receiver of activated then sets the new state.
        press->setChecked(active);
        emit activated();
    });
    connect(input, &QLineEdit::textChanged, this,
            [this](const QString& text) { add->setEnabled(!trimBlanks(text).isEmpty()); });
    connect(input, &QLineEdit::returnPressed, this, &IntakePresetCard::submitted);
    connect(add, &QPushButton::clicked, this, &IntakePresetCard::submitted);
}

void IntakePresetCard::setActive(bool on) {
    active = on;
    press->setChecked(on);
    row->setVisible(on);
    update();
}

bool IntakePresetCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true keeps the key from going on to the field and its parents, such as a
        // dialog that closes on Escape.
        emit escaped();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void IntakePresetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal edge = active ? 2 : 1;
    // A pen is centred on its path, so the shape moves in by half the line. With a 2-unit line on
    // a 220-unit card it runs from 1 to 219, and the line covers 0 to 2 and 218 to 220, with
    // nothing cut off.
    const QRectF shape = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    painter.setPen(QPen(active ? Theme::accentStrong() : Theme::border(), edge));
    painter.setBrush(Theme::background());
    painter.drawRoundedRect(shape, Theme::cardRadius, Theme::cardRadius);
}

IntakePresets::IntakePresets(Add a, QWidget* parent) : QWidget(parent), add(std::move(a)), grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("rules.presets"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(spacing);
    for (const IntakePreset& preset : intakePresets()) {
        auto* card = new IntakePresetCard(preset, this);
        const QString id = preset.id;
        connect(card, &IntakePresetCard::activated, this, [this, id] { activate(id); });
        connect(card, &IntakePresetCard::submitted, this, [this, id] { submit(id); });
        connect(card, &IntakePresetCard::escaped, this, &IntakePresets::close);
        cards.push_back(card);
    }
    arrange(1);
}

IntakePresetCard* IntakePresets::card(const QString& id) const {
    const auto& presets = intakePresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].id == id) return cards[i];
    return nullptr;
}

void IntakePresets::activate(const QString& id) {
    active_ = id;
    for (IntakePresetCard* card : cards) {
        // Each field is emptied, so text left in a card by Escape or by switching doesn't come
        // back. Pressing the open card again also clears it and keeps it open.
        card->field()->clear();
        card->setActive(card == this->card(id));
    }
    if (IntakePresetCard* open = card(id)) open->field()->setFocus();
}

void IntakePresets::submit(const QString& id) {
    IntakePresetCard* open = card(id);
    if (!open) return;
    const QString trimmed = trimBlanks(open->field()->text());
    // Return gets here even while Add is disabled, so blank text has to be turned away again.
    if (trimmed.isEmpty()) return;
    for (const IntakePreset& preset : intakePresets())
        if (preset.id == id && add) add(preset.kind, preset.pattern(trimmed), preset.action);
    close();
    open->field()->clear();
}

void IntakePresets::close() {
    active_.reset();
    for (IntakePresetCard* card : cards) card->setActive(false);
}

void IntakePresets::arrange(int count) {
    if (count == columns) return;
    columns = count;
    for (IntakePresetCard* card : cards) grid->removeWidget(card);
    // QGridLayout keeps its column count when widgets leave. Going from 3 columns to 2, the third
    // would keep its stretch and take up width while empty.
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
    // Fills row by row: with 2 columns, card 3 goes to row 1, column 1. Top alignment keeps a
    // closed card from growing with an open neighbour.
    for (std::size_t i = 0; i < cards.size(); ++i)
        grid->addWidget(cards[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
}

void IntakePresets::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // n columns need n cells and n - 1 gaps, so one gap is added to the width before dividing. At
    // 684 that is 696 / 232 = 3 columns; at 683 it is 2. Below 220 the division gives 0, and max
    // keeps one column, which arrange needs as its divisor.
    arrange(std::max(1, (width() + spacing) / (cellWidth + spacing)));
}

} // namespace qor

#include "moc_IntakePresets.cpp"
