/*
 * Lays out settings as titled sections of rows and paints their rules and hover tint by hand. A
 * section stacks heading, rows and footer, and draws the lines itself from the rows' current
 * positions. A row tracks the pointer for its tint and turns a press on its label block into a
 * call of its toggle function. The switch row passes a function that clicks its checkbox, so a
 * press on the label and a click on the box reach the same write function through the toggled
 * signal.
 */
#include "controls/SettingRows.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

namespace {

// The row's own checkbox takes the first click; the label block passes its clicks to the row.
QCheckBox* makeSwitch(QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setText(QString());
    return box;
}

} // namespace

// The footer label is made even when there is no footer and is merely hidden, so setFooter() can
// bring it in later.
SettingsSection::SettingsSection(const QString& title, const std::optional<QString>& footer, QWidget* parent)
    : QWidget(parent), rowsBlock(new QWidget(this)), rows(new QVBoxLayout(rowsBlock)),
      footerText(new ToneLabel(QString(), appCaptionFont(), Theme::mutedForeground, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 36);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    QFont font = appFont(14, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    heading->setFont(font);
    markAccessibleHeading(heading);
    column->addWidget(heading);
    // One pixel above and below the rows stays free for the hairlines that paintEvent() draws at
    // the block's edges.
    rows->setContentsMargins(0, 1, 0, 1);
    rows->setSpacing(0);
    column->addWidget(rowsBlock);
    footerText->setWordWrap(true);
    column->addWidget(footerText);
    if (footer) setFooter(*footer);
    footerText->setVisible(footer.has_value());
}

void SettingsSection::addRow(QWidget* row) {
    row->setParent(rowsBlock);
    rows->addWidget(row);
}

void SettingsSection::setFooter(const QString& text) {
    footerText->setFullText(text);
    footerText->setVisible(true);
}

// The hairlines above and below the rows and the rules between the rows that are shown.
void SettingsSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect block = rowsBlock->geometry();
    const QColor line = Theme::border();
    painter.fillRect(QRect(block.left(), block.top(), block.width(), 1), line);
    painter.fillRect(QRect(block.left(), block.bottom(), block.width(), 1), line);
    QWidget* previous = nullptr;
    for (int index = 0; index < rows->count(); ++index) {
        QWidget* row = rows->itemAt(index)->widget();
        // isHidden() asks whether the row itself was hidden, whatever its ancestors' state. With
        // rows A, B and C and B hidden, one rule is drawn, at the top of C.
        if (!row || row->isHidden()) continue;
        if (previous) painter.fillRect(QRect(block.left(), block.top() + row->y(), block.width(), 1), line);
        previous = row;
    }
}

// The control may be null, which lets a subclass add its own to the layout once this constructor
// has run. The row becomes the parent of a control that is given.
SettingRow::SettingRow(const QString& label, const std::optional<QString>& detail, QWidget* control,
                       std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), flip(std::move(toggle)), labelBlock(new QWidget(this)) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 16, 4, 16);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout(labelBlock);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    auto* name = new QLabel(label, labelBlock);
    name->setFont(appLabelFont());
    texts->addWidget(name);
    if (detail) {
        auto* more = new ToneLabel(*detail, appCaptionFont(), Theme::mutedForeground, labelBlock);
        more->setWordWrap(true);
        texts->addWidget(more);
    }
    labelBlock->setAccessibleName(detail ? label + QStringLiteral(", ") + *detail : label);
    // The stretch gives the label block the spare width, which pushes the control to the trailing
    // edge and widens the area that takes clicks.
    row->addWidget(labelBlock, 1);
    row->addSpacing(24);
    if (control) {
        control->setParent(this);
        row->addWidget(control);
    }
}

void SettingRow::enterEvent(QEnterEvent* event) {
    hovering = true;
    update();
    QWidget::enterEvent(event);
}

void SettingRow::leaveEvent(QEvent* event) {
    hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void SettingRow::mousePressEvent(QMouseEvent* event) {
    // Both the block's geometry and the event position are in the row's coordinates. Returning
    // here leaves the event accepted, so the press goes no further up the parents.
    if (flip && labelBlock->geometry().contains(event->position().toPoint())) return flip();
    QWidget::mousePressEvent(event);
}

void SettingRow::paintEvent(QPaintEvent*) {
    if (!hovering) return;
    QPainter painter(this);
    QColor fill = Theme::muted();
    // Translucent, so a rule the section painted beneath the row's top edge still shows through.
    fill.setAlphaF(0.6f);
    painter.fillRect(rect(), fill);
}

SettingToggleRow::SettingToggleRow(const QString& label, std::function<bool()> read, std::function<void(bool)> write,
                                   const std::optional<QString>& detail, QWidget* parent)
    : SettingRow(
          label, detail, nullptr, [this] { box->click(); }, parent),
      box(makeSwitch(this)), value(std::move(read)) {
    // Relies on SettingRow having installed a QHBoxLayout; another layout type there would make
    // this cast invalid.
    static_cast<QHBoxLayout*>(layout())->addWidget(box);
    box->setAccessibleName(label);
    box->setAccessibleDescription(detail.value_or(QString()));
    // Set before the connection below, so showing the stored value does not write it back.
    box->setChecked(value());
    connect(box, &QCheckBox::toggled, this, [write = std::move(write)](bool on) { write(on); });
}

void SettingToggleRow::reload() {
    // Without the blocker, a value changed elsewhere would come back through toggled and be
    // written a second time.
    const QSignalBlocker quiet(box);
    box->setChecked(value());
}

} // namespace qor

#include "moc_SettingRows.cpp"
