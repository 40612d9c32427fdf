/*
 * Builds small Qt widgets, each laying out its children when it is constructed. Children get their
 * container as parent, so Qt deletes them with it. Actions come in as std::function values,
 * connected to a button's clicked signal with the widget as context, so none is called through
 * that connection once the widget is gone. Sections and ruled lists are filled by their caller
 * after construction, and a ruled list can be filled again.
 */
#include "home/HomeParts.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/RetireWidget.h"
#include "appearance/ToneFill.h"
#include "controls/Hairline.h"
#include "states/SkeletonBlock.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

HomeSection::HomeSection(const QString& title, QWidget* parent, const QString& linkText, std::function<void()> follow)
    : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont font = appFont(14, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    heading->setFont(font);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    line->addWidget(heading);
    line->addStretch(1);
    // Without both parts link stays nullptr, so callers of linkButton() must be ready for null.
    // Connecting an empty follow would throw std::bad_function_call on the first click.
    if (!linkText.isEmpty() && follow) {
        link = makeButton(linkText, ButtonVariant::ghost, true, this);
        link->setProperty("role", QStringLiteral("link"));
        link->setFont(appFont(12, QFont::Medium));
        link->setMinimumHeight(28);
        connect(link, &QPushButton::clicked, this, std::move(follow));
        line->addWidget(link);
    }
    column->addLayout(line);
}

// Appends below what is already there, so a second call adds content and does not replace the
// first.
void HomeSection::setContent(QWidget* content) { column->addWidget(content); }

RuledList::RuledList(QWidget* parent) : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void RuledList::setRows(const std::vector<QWidget*>& rows) {
    retireLayoutItems(column);
    count = static_cast<int>(rows.size());
    // An empty list shows no hairline at all; three rows give four hairlines.
    if (rows.empty()) return;
    column->addWidget(makeHairline(this));
    for (QWidget* row : rows) {
        column->addWidget(row);
        column->addWidget(makeHairline(this));
    }
}

HomeRow::HomeRow(QWidget* parent) : QPushButton(parent), row(new QHBoxLayout(this)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    // Makes Qt repaint when the pointer enters or leaves, which the fill in paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFont(appBodyFont());
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(12);
}

bool HomeRow::highlighted() const { return underMouse() || isDown(); }

// Measured from the layout, because the button's own hint counts its text and icon, not child
// widgets. Parts 30 high give 44, parts 60 high give 60; the 0 leaves the width alone.
QSize HomeRow::sizeHint() const { return row->sizeHint().expandedTo(QSize(0, 44)); }

QSize HomeRow::minimumSizeHint() const { return row->minimumSize().expandedTo(QSize(0, 44)); }

// The label is the row's children; the button draws only its fill.
void HomeRow::paintEvent(QPaintEvent*) {
    if (!highlighted()) return;
    QPainter painter(this);
    QColor fill = Theme::muted();
    // Scales the theme colour's own alpha: 0.5 becomes 0.3, while an opaque colour becomes 0.6.
    fill.setAlphaF(0.6f * fill.alphaF());
    painter.fillRect(rect(), fill);
}

AuditHomeErrorRow::AuditHomeErrorRow(const QString& label, std::function<void()> again, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("home.errorRow"));
    setMinimumHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(10);
    row->addWidget(new ToneDot([] { return Theme::warning(); }, 8, this));
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(appBodyFont());
    text->setWordWrap(true);
    // The stretch gives the label all spare width, keeping the button at the far edge.
    row->addWidget(text, 1);
    retry = makeButton(QStringLiteral("Try Again"), ButtonVariant::outline, true, this);
    connect(retry, &QPushButton::clicked, this, std::move(again));
    row->addWidget(retry);
}

QWidget* makeHomeLoading(int blocks, int height, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("home.loading"));
    box->setAccessibleName(QStringLiteral("Loading"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int i = 0; i < blocks; ++i) column->addWidget(new SkeletonBlock(height, box));
    return box;
}

QWidget* ruledAbove(QWidget* parent, const std::function<QWidget*(QWidget* box)>& content) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHairline(box));
    // Called once, before this function returns, so content may capture locals by reference; it
    // must return a widget.
    column->addWidget(content(box));
    column->addWidget(makeHairline(box));
    return box;
}

} // namespace qor

#include "moc_HomeParts.cpp"
