/*
 * Builds one stacked widget with four pages (hint, loading, unreadable, PDF) above a toolbar with
 * two buttons. Each show method fills or raises its page, then calls setShown, which records the
 * state and adjusts the toolbar to it. The pane doesn't hold which document it shows: clicks leave
 * as detachClicked and openClicked, and whoever connected to them decides what happens.
 */
#include "accounting/register/TransactionPreview.h"

#include "appearance/AppStyle.h"
#include "states/EmptyState.h"
#include "controls/Hairline.h"
#include "documentpage/PdfDocumentView.h"
#include "appearance/QorButtonStyle.h"
#include "states/Spinner.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qor {
namespace {

// Hands the widget back so that the fill can be set inside the addWidget call. The colour is
// passed as a function, not as a fixed value.
QWidget* tinted(QWidget* widget, std::function<QColor()> fill) {
    keepFillTone(widget, std::move(fill));
    return widget;
}

// Takes the theme's muted colour afresh on each call and keeps a fifth of full opacity.
QColor faintMuted() {
    QColor color = Theme::muted();
    color.setAlphaF(0.2f);
    return color;
}

} // namespace

// Members are initialised in the order the header declares them. The toolbar has to stay declared
// ahead of detach and open, which take it as their parent; below them, they would be given an
// uninitialised pointer.
TransactionPreview::TransactionPreview(QWidget* parent)
    : QWidget(parent), pages(new QStackedWidget(this)), hintLabel(new QLabel(this)), loading(new QWidget(this)),
      unreadable(new EmptyState(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Can't show this document"),
                                QStringLiteral("Its file couldn't be read from your library. Try Open Document."),
                                std::nullopt, this)),
      view(new PdfDocumentView(this)), toolbar(new QWidget(this)),
      detach(makeButton(QStringLiteral("Detach"), ButtonVariant::outline, true, toolbar)),
      open(makeButton(QStringLiteral("Open Document"), ButtonVariant::outline, true, toolbar)) {
    setObjectName(QStringLiteral("transactionPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    hintLabel->setObjectName(QStringLiteral("previewHint"));
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setWordWrap(true);
    hintLabel->setFont(appBodyFont());
    keepTextTone(hintLabel, Theme::Color::mutedForeground);
    pages->addWidget(tinted(hintLabel, faintMuted));

    tinted(loading, Theme::muted);
    loading->setObjectName(QStringLiteral("previewLoading"));
    auto* centre = new QVBoxLayout(loading);
    auto* spinner = new Spinner(16, loading);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    pages->addWidget(loading);
    pages->addWidget(unreadable);
    view->setObjectName(QStringLiteral("previewPdf"));
    pages->addWidget(view);
    column->addWidget(pages, 1);

    toolbar->setObjectName(QStringLiteral("previewToolbar"));
    // The rule is a child of the pane, not of the toolbar, so hiding the toolbar doesn't hide it
    // and setShown has to switch both.
    auto* rule = makeHairline(this);
    column->addWidget(rule);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    detach->setObjectName(QStringLiteral("previewDetach"));
    detach->setIcon(symbolIcon(QStringLiteral("xmark")));
    detach->setToolTip(QStringLiteral("This document isn't about this transaction: stop showing it here"));
    open->setObjectName(QStringLiteral("previewOpen"));
    open->setIcon(symbolIcon(QStringLiteral("arrow.up.forward.square")));
    open->setToolTip(QStringLiteral("Open it on the document page"));
    row->addWidget(detach);
    row->addStretch();
    row->addWidget(open);
    column->addWidget(toolbar);
    connect(detach, &QPushButton::clicked, this, &TransactionPreview::detachClicked);
    connect(open, &QPushButton::clicked, this, &TransactionPreview::openClicked);
    rule->setVisible(false);
    toolbar->setVisible(false);
    // The name must be set before any show method runs with the toolbar visible: no member keeps
    // the rule, and setShown finds it by this name alone.
    rule->setObjectName(QStringLiteral("previewToolbarRule"));
    // Starts on a blank hint, so page, state and toolbar agree before the owner's first call.
    showHint(QString());
}

// Shared last step of every show method. Detach sits inside the toolbar, so its own flag matters
// only in states where the bar shows; Open has no flag and follows the bar.
void TransactionPreview::setShown(Shown shown, bool detachable) {
    state = shown;
    const bool bar = shown != Shown::hint;
    toolbar->setVisible(bar);
    if (auto* rule = findChild<QFrame*>(QStringLiteral("previewToolbarRule"))) rule->setVisible(bar);
    detach->setVisible(detachable);
}

void TransactionPreview::showHint(const QString& text) {
    hintLabel->setText(text);
    pages->setCurrentWidget(hintLabel);
    setShown(Shown::hint, false);
}

// The label keeps its old text when another page is raised, so the state is checked first and a
// stale hint is never reported.
QString TransactionPreview::hint() const { return state == Shown::hint ? hintLabel->text() : QString(); }

void TransactionPreview::showLoading(bool detachable) {
    pages->setCurrentWidget(loading);
    setShown(Shown::loading, detachable);
}

void TransactionPreview::showUnreadable(bool detachable) {
    pages->setCurrentWidget(unreadable);
    setShown(Shown::unreadable, detachable);
}

// The view is given the document before its page is raised. QByteArray is implicitly shared, so
// copying data into the source doesn't copy the bytes.
void TransactionPreview::showPdf(const QByteArray& data, const QString& key, bool detachable) {
    PdfDocumentView::Source source;
    source.data = data;
    source.navKey = key;
    view->showDocument(std::move(source));
    pages->setCurrentWidget(view);
    setShown(Shown::pdf, detachable);
}

} // namespace qor

#include "moc_TransactionPreview.cpp"
