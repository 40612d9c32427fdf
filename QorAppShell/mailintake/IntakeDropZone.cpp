/*
 * Extends the drop zone with a centred row that shows a spinner or a progress bar beside a text
 * while emails are being added. setBusy() is the one entry point: it switches the zone off, fills
 * the row and repaints, and the busy flag also hides the zone's usual words through showsWords().
 */
#include "mailintake/IntakeDropZone.h"

#include "appearance/AccessibleHidden.h"
#include "appearance/AppStyle.h"
#include "controls/QorProgressBar.h"
#include "controls/ToneLabel.h"
#include "states/Spinner.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qor {

// The first number counts finished emails, so the one being read is one higher: (1, 5) gives
// "Reading email 2 of 5…".
QString intakeProgressText(const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    if (!intakeProgressHasBar(progress)) return QStringLiteral("Adding emails\u2026");
    return QStringLiteral("Reading email %1 of %2\u2026").arg(progress->first + 1).arg(progress->second);
}

bool intakeProgressHasBar(const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    return progress && progress->second >= 2;
}

IntakeDropZone::IntakeDropZone(QWidget* parent)
    : DropZone({QStringLiteral("envelope.badge"), QStringLiteral("Choose .eml files"),
                QStringLiteral(" or drag emails here"), QStringLiteral("Messages from your mail program or .eml files"),
                QString(), QString()},
               parent) {
    setObjectName(QStringLiteral("emailIntake.drop"));
    setAccessibleName(QStringLiteral("Choose .eml files to add"));
    setToolTip(QStringLiteral("Import the PDFs attached to emails"));

    busyRow = new QWidget(this);
    auto* row = new QHBoxLayout(busyRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    spinner = new Spinner(16, busyRow);
    hideFromAssistiveTechnology(spinner);
    bar = new QorProgressBar(busyRow);
    bar->setFixedWidth(240);
    busyLabel = new ToneLabel(
        QString(), appBodyFont(), [] { return Theme::mutedForeground(); }, busyRow);
    row->addWidget(spinner);
    row->addWidget(bar);
    row->addWidget(busyLabel);
    busyRow->hide();
}

void IntakeDropZone::setBusy(bool on, const std::optional<std::pair<std::size_t, std::size_t>>& progress) {
    busy = on;
    setEnabled(!on);
    setToolTip(on ? QStringLiteral("Emails are being added; wait for them to finish")
                  : QStringLiteral("Import the PDFs attached to emails"));
    // Spinner and bar exclude each other; a total of 0 or 1 gets the spinner, as a bar would have
    // no steps to show.
    const bool withBar = intakeProgressHasBar(progress);
    spinner->setVisible(!withBar);
    bar->setVisible(withBar);
    if (withBar) bar->setProgress(static_cast<double>(progress->first), static_cast<double>(progress->second));
    busyLabel->setText(intakeProgressText(progress));
    busyRow->setAccessibleName(busyLabel->text());
    busyRow->setVisible(on);
    // Has to follow the new text and visibilities, because the row's size is computed from them.
    placeBusy();
    update();
}

// The label keeps its last text after the work ends, so the flag decides whether there is any.
QString IntakeDropZone::busyText() const { return busy ? busyLabel->text() : QString(); }

void IntakeDropZone::resizeEvent(QResizeEvent* event) {
    DropZone::resizeEvent(event);
    placeBusy();
}

// No layout holds the row, so it is centred by hand on each resize and each change of content. In
// a 600 by 200 zone, a 300 by 24 row lands at (150, 88).
void IntakeDropZone::placeBusy() {
    busyRow->adjustSize();
    busyRow->move((width() - busyRow->width()) / 2, (height() - busyRow->height()) / 2);
}

} // namespace qor

#include "moc_IntakeDropZone.cpp"
