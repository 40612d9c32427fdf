/*
 * Lays out a caption and, when it applies, a button in one row, all in the constructor. Whether
 * the line carries an importID settles the wording, the tooltip and the tone together, and the
 * button's click runs the caller's release.
 */
#include "accounting/register/LedgerCoveredLabel.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qor {

LedgerCoveredLabel::LedgerCoveredLabel(CoveredLine line, std::function<void()> release, QWidget* parent)
    : QWidget(parent), text(new QLabel(this)) {
    setObjectName(QStringLiteral("ledgerCoveredLabel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // An importID names the bank file's row for this line; without one the date is covered but the
    // line has no row there.
    const bool lacking = !line.importID;
    text->setObjectName(QStringLiteral("coveredText"));
    text->setFont(appCaptionFont());
    text->setText(lacking ? QStringLiteral("Not in the bank file") : QStringLiteral("Covered by the bank file"));
    text->setToolTip(lacking ? QStringLiteral("The bank file covers this date but lacks this line, so it isn't "
                                              "posted until you choose Post Anyway.")
                             : QStringLiteral("The bank file's row for this line is posted and counted instead."));
    keepTextTone(text, lacking ? Theme::Color::warning : Theme::Color::mutedForeground);
    row->addWidget(text);
    // Without a release the button stays null even for a lacking line, so callers of postAnyway()
    // must check for null.
    if (lacking && release) {
        button = makeButton(QStringLiteral("Post Anyway"), ButtonVariant::outline, true, this);
        button->setObjectName(QStringLiteral("postAnyway"));
        button->setToolTip(QStringLiteral("Post this line from the statement at the next Post to Books"));
        connect(button, &QPushButton::clicked, this, std::move(release));
        row->addWidget(button);
    }
    // Takes up the spare width, so caption and button stay together at the start of the cell.
    row->addStretch();
}

} // namespace qor

#include "moc_LedgerCoveredLabel.cpp"
