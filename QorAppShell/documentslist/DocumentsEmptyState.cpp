/*
 * Builds the panel shown in place of the rows and fits its words and buttons to why there are
 * none. The constructor creates every label and button once, and show then picks the symbol, the
 * texts and the visible buttons. Clicks go to the callbacks given at construction. Because the
 * visible buttons and the width decide whether they fit side by side, arrangeButtons runs at the
 * end of show and on every resize.
 */
#include "documentslist/DocumentsEmptyState.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

DocumentsEmptyState::DocumentsEmptyState(Actions a, QWidget* parent)
    : QWidget(parent), actions(std::move(a)), symbol(new QLabel(this)), heading(new QLabel(this)),
      detail(new QLabel(this)), clear(makeButton(QStringLiteral("Clear Filters"), ButtonVariant::outline, false, this)),
      importing(makeButton(QStringLiteral("Import Document"), ButtonVariant::primary, false, this)),
      samples(makeButton(QStringLiteral("Add Sample Documents"), ButtonVariant::outline, false, this)) {
    setObjectName(QStringLiteral("documents.empty"));
    setMinimumHeight(256);
    heading->setObjectName(QStringLiteral("documents.emptyTitle"));
    heading->setFont(appFont(18, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    detail->setObjectName(QStringLiteral("muted"));
    detail->setFont(appFont(14));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setMaximumWidth(384);
    detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    clear->setObjectName(QStringLiteral("documents.clearFilters"));
    samples->setObjectName(QStringLiteral("library.samples"));
    samples->setToolTip(QStringLiteral("Six made-up bills and receipts, already read, to try the app with"));
    importing->setObjectName(QStringLiteral("documents.import"));
    connect(clear, &QPushButton::clicked, this, [this] { actions.resetFilters(); });
    connect(importing, &QPushButton::clicked, this, [this] { actions.upload(); });
    connect(samples, &QPushButton::clicked, this, [this] { actions.addSamples(); });
    // Created without a parent and taken over by the column layout further down. The stretches at
    // both ends keep the buttons together in the middle.
    buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // All three buttons are added here for good; show only hides or shows them, and the layout
    // leaves no room for hidden ones.
    for (QPushButton* button : {clear, importing, samples}) buttons->addWidget(button, 0, Qt::AlignHCenter);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(heading);
    column->addSpacing(8);
    // The detail text takes the width up to its maximum of 384. Beyond that the stretches on both
    // sides share the rest, which keeps it in the middle.
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(detail, 1);
    centred->addStretch(0);
    column->addLayout(centred);
    column->addSpacing(8 + 24);
    column->addLayout(buttons);
    column->addStretch(1);
    // The symbol's colour is fixed in its pixmap, so a repaint alone would keep the old one.
    // shownSymbol remembers which symbol to draw again in the new colour.
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, [this] {
        QColor faded = Theme::mutedForeground();
        faded.setAlphaF(0.5f);
        symbol->setPixmap(symbolPixmap(shownSymbol, faded, 52, devicePixelRatioF()));
        update();
    });
}

// Fills in the panel but doesn't make it visible. The name also hides QWidget::show() for callers
// that hold this type, so they need setVisible(true) to display it.
void DocumentsEmptyState::show(const QString& query, bool filtered, bool filtersActive, bool adding) {
    shownSymbol = filtered ? QStringLiteral("doc.text.magnifyingglass") : QStringLiteral("doc.text");
    QColor faded = Theme::mutedForeground();
    faded.setAlphaF(0.5f);
    symbol->setPixmap(symbolPixmap(shownSymbol, faded, 52, devicePixelRatioF()));
    // A search text takes precedence over the other headings and is quoted as given. With filters
    // alone the heading is "No matching documents", and with neither it is "No documents yet".
    if (!query.isEmpty())
        heading->setText(QStringLiteral("No results for \u201c") + query + QStringLiteral("\u201d"));
    else
        heading->setText(filtered ? QStringLiteral("No matching documents") : QStringLiteral("No documents yet"));
    detail->setText(filtered ? QStringLiteral("Try a different search, or clear the filters.")
                             : QStringLiteral("Import your first invoice, receipt or statement, or try the app with "
                                              "six made-up ones."));
    // A search with no filter on offers "Clear Search". As soon as a filter is on as well, the
    // button says "Clear Filters"; both run the same resetFilters callback.
    clear->setText(filtersActive ? QStringLiteral("Clear Filters") : QStringLiteral("Clear Search"));
    clear->setVisible(filtered);
    importing->setVisible(!filtered);
    samples->setVisible(!filtered);
    // The list keeps the focus and gives it to the rows once they come.
    setEnabledKeepingFocus(samples, !adding, this);
    // Comes last because the new label and the changed visibility both alter the width the buttons
    // need.
    arrangeButtons();
}

void DocumentsEmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

void DocumentsEmptyState::arrangeButtons() {
    // Begins with the side margins of the outer layout, 16 + 16 = 32. Two visible buttons of 150
    // and 190 with a gap of 8 then need 380, so at width 360 they are stacked and at 380 they
    // still stand side by side.
    int needed = layout()->contentsMargins().left() + layout()->contentsMargins().right();
    int shown = 0;
    for (const QPushButton* button : {clear, importing, samples}) {
        // isHidden tells what setVisible asked for, even while the panel itself is not on screen.
        // isVisible would be false for every button then, and the needed width would come out too
        // small.
        if (button->isHidden()) continue;
        // The gap is added before each visible button except the first, so hidden ones leave no
        // gap behind.
        needed += button->sizeHint().width() + (shown++ > 0 ? buttons->spacing() : 0);
    }
    const auto direction = needed > width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (buttons->direction() != direction) buttons->setDirection(direction);
}

void DocumentsEmptyState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the edge half a pixel inwards, so the outline 1 wide falls on whole pixels and isn't
    // cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::background());
    painter.drawRoundedRect(box, Theme::cardRadius, Theme::cardRadius);
}

} // namespace qor

#include "moc_DocumentsEmptyState.cpp"
