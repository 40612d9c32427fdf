/*
 * Shows a failure as a symbol, a title, a message and a Try Again button. Two flags, busy set by
 * the owner and tapped set by a press, meet in refresh(), which decides whether the spinner shows
 * and the button is enabled. Title and message together form spokenText(), which is the accessible
 * name and is announced on show and when the text changes in view.
 */
#include "states/QueryError.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/ControlLabels.h"
#include "appearance/QorButtonStyle.h"
#include "states/Spinner.h"
#include "appearance/SymbolLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

QueryError::QueryError(std::optional<QString> message, const QString& title, std::function<void()> retry,
                       QWidget* parent)
    : QWidget(parent), retryAction(std::move(retry)) {
    setObjectName(QStringLiteral("queryError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(4);
    column->addWidget(makeSymbolLabel(
                          QStringLiteral("exclamationmark.circle"), [] { return Theme::destructive(); }, 28, this),
                      0, Qt::AlignHCenter);
    column->addSpacing(4);
    titleLabel = makeLabel(title, "errorTitle", this);
    titleLabel->setFont(appLabelFont());
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    messageLabel = makeWrappedCaption(message.value_or(QStringLiteral("An unexpected error occurred.")), 320, this);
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
    // The tapped flag goes up before the retry runs, so the button is already disabled if the
    // retry finishes at once. The timer has the panel as its context and is dropped if the panel
    // is destroyed first.
    connect(button, &QPushButton::clicked, this, [this] {
        if (busy || tapped) return;
        tapped = true;
        refresh();
        if (retryAction) retryAction();
        QTimer::singleShot(600, this, [this] {
            tapped = false;
            refresh();
        });
    });
    refresh();
    setAccessibleName(spokenText());
}

void QueryError::refresh() {
    // The flags are kept apart so that neither ends the other's look: if setBusy(false) comes 100
    // ms after a press, the spinner stays until the timer clears tapped at 600 ms.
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
    // The new text may wrap to a different number of lines, so the minimum height is worked out
    // again for the width of 320 given in the constructor.
    messageLabel->setMinimumHeight(messageLabel->heightForWidth(320));
    messageLabel->setToolTip(messageLabel->text());
    setAccessibleName(spokenText());
    // A hidden panel stays silent here, since showEvent() speaks the text when it appears; an
    // unchanged text is not repeated.
    if (isVisible() && before != spokenText()) announce(this, spokenText());
}

void QueryError::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    announce(this, spokenText());
}

} // namespace qor

#include "moc_QueryError.cpp"
