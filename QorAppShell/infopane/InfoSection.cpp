/*
 * Builds the titled sections and the rows put in them. Text is made first, makeInfoRow or
 * makeInfoLine lays it out in a row, and addRow hands that row to a section. The makers return
 * widgets without a parent unless the caller passes one, so the caller owns them until a section
 * or layout takes them. Object names link the parts: makeInfoText sets the name by which
 * makeInfoRow picks its layout.
 */
#include "infopane/InfoSection.h"

#include "appearance/AppStyle.h"
#include "controls/Hairline.h"
#include "controls/ToneLabel.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

InfoSection::InfoSection(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("info.section"));
    setAccessibleName(title);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(4);
    heading = makeMutedText(title, appFont(12, QFont::DemiBold));
    heading->setParent(this);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    whole->addWidget(heading);
    // The rows have a layout of their own so that the gap of 4 falls only under the heading.
    // Within it the spacing is 0, and the rows' own margins of 6 keep their text off the
    // hairlines.
    column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    whole->addLayout(column);
}

void InfoSection::addRow(QWidget* row) {
    // Rows are counted apart from the layout, which also holds the hairlines: three rows make five
    // widgets there, but rowCount() gives 3.
    if (rows++ > 0) column->addWidget(makeHairline(this));
    row->setParent(this);
    column->addWidget(row);
}

QString InfoSection::title() const { return heading->text(); }

// Needs a value that isn't null and already has its object name, since the name is read here once.
QWidget* makeInfoRow(const QString& label, QWidget* value) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("info.row"));
    row->setAccessibleName(label);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(16);
    // A long label goes onto more lines rather than widen a narrow pane.
    auto* name = makeMutedText(label, appBodyFont());
    name->setParent(row);
    name->setWordWrap(true);
    line->addWidget(name, 0, Qt::AlignTop);
    value->setParent(row);
    // A text takes the room left and aligns itself right, so that it wraps only when it must.
    if (value->objectName() == QStringLiteral("info.value")) {
        line->addWidget(value, 1, Qt::AlignTop);
        return row;
    }
    line->addStretch(1);
    line->addWidget(value, 0, Qt::AlignTop);
    return row;
}

QLabel* makeInfoText(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("info.value"));
    label->setFont(appBodyFont());
    // Plain text keeps characters such as < and & as they were read, where QLabel's default could
    // take them for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QWidget* makeInfoLine(const QString& day, const QString& description, const QString& kind, const QString& amount) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("info.line"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(16);
    auto* shownDay = makeMutedText(day, appBodyFont());
    // A fixed width starts the descriptions of all lines at the same place, however long the day
    // is.
    shownDay->setFixedWidth(100);
    line->addWidget(shownDay);
    auto* shownDescription = new ToneLabel(description, appBodyFont(), Theme::foreground);
    shownDescription->setElided(Qt::ElideRight);
    shownDescription->setMinimumWidth(40);
    line->addWidget(shownDescription, 1);
    line->addWidget(makeMutedText(kind, appCaptionFont()));
    auto* shownAmount = new QLabel(amount);
    shownAmount->setFont(appBodyFont());
    shownAmount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A minimum, not a fixed width: a longer amount widens its label and takes the room from the
    // description, which can shrink to 40.
    shownAmount->setMinimumWidth(92);
    line->addWidget(shownAmount);
    // Carries the whole description even when the one on screen is cut.
    row->setAccessibleName(QStringList{day, description, kind, amount}.join(QStringLiteral(", ")));
    return row;
}

QPushButton* makeInfoIconButton(const QString& symbol, const QString& help, const QString& accessibleName,
                                QWidget* parent) {
    auto* button = new QPushButton(parent);
    styleButton(button, ButtonVariant::ghost, true, true);
    button->setIcon(symbolIcon(symbol, Theme::mutedForeground()));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(help);
    // The button has no text, so this name is what a screen reader has to announce.
    button->setAccessibleName(accessibleName);
    return button;
}

QLabel* makeMutedText(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    // No colour is set here; the object name is what a style rule can match to give one.
    label->setObjectName(QStringLiteral("muted"));
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace qor

#include "moc_InfoSection.cpp"
