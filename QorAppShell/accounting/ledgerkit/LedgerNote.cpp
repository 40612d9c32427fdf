/*
 * Lays out an info symbol beside a text and paints the rounded accent panel behind them.
 */
#include "accounting/ledgerkit/LedgerNote.h"

#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

LedgerNote::LedgerNote(const QString& text, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ledgerNote"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 1, 0, 0);
    symbolColumn->addWidget(makeSymbolLabel(QStringLiteral("info.circle"), &Theme::accent, 14, this));
    // The stretch holds the symbol at the top, beside the first line, however many lines the text
    // takes.
    symbolColumn->addStretch(1);
    row->addLayout(symbolColumn);
    auto* body = makeLabel(text, "ledgerNoteText", this, true);
    // Plain text, so angle brackets in a remark show as typed and are not read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setFont(appBodyFont());
    body->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(body, 1);
}

void LedgerNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent(), edge = Theme::accent();
    fill.setAlphaF(0.10f);
    edge.setAlphaF(0.30f);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1 px outline on whole pixels, inside the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace qor

#include "moc_LedgerNote.cpp"
