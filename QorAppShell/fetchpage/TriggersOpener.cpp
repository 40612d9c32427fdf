/*
 * Builds the card that takes a web address and hands it on, and that forgets the browser's
 * sign-ins after a confirmation. Button and Return both lead to openAddress, which either passes a
 * normalized address to the open callback or shows the hint; editing the text takes the hint away
 * again. Forgetting goes through a replaceable callback that may finish later, and its note stays
 * until the next attempt to open an address.
 */
#include "fetchpage/TriggersOpener.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "browser/SessionOpening.h"
#include "controls/QorCard.h"
#include "controls/ToneLabel.h"
#include "fetchpage/TriggersParts.h"
#include "webagent/AgentSiteRules.h"

#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

TriggersOpener::TriggersOpener(std::function<void(const QUrl&)> open, Forget forget, QWidget* parent)
    : QWidget(parent), opening(std::move(open)), forgetting(std::move(forget)) {
    setObjectName(QStringLiteral("triggers.opener"));
    // The member is tested, not the parameter, which has been moved from. Callers that give no
    // Forget get the default, with no single site named.
    if (!forgetting)
        forgetting = [this](std::function<void()> done) { forgetSignInsLater(this, std::nullopt, std::move(done)); };
    QVBoxLayout* column = headedCard(this, QStringLiteral("Open a Site"));
    // The layout's parent widget is the card itself; the controls below are made its children.
    QWidget* card = column->parentWidget();
    auto* intro = new ToneLabel(QStringLiteral("Type the address of the site where your statements are. You sign in "
                                               "yourself; what you download goes to your library."),
                                appBodyFont(), Theme::mutedForeground, card);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    address_ = new QLineEdit(card);
    address_->setObjectName(QStringLiteral("browserAgent.addressField"));
    address_->setAccessibleName(QStringLiteral("Web address"));
    address_->setPlaceholderText(exampleBankAddress);
    address_->setFixedHeight(40);
    address_->addAction(QIcon(symbolPixmap(QStringLiteral("globe"), Theme::mutedForeground(), 14, devicePixelRatioF())),
                        QLineEdit::LeadingPosition);
    row->addWidget(address_, 1);
    open_ = makeButton(QStringLiteral("Open Browser"), ButtonVariant::primary, false, card);
    open_->setObjectName(QStringLiteral("browserAgent.open"));
    row->addWidget(open_);
    column->addLayout(row);

    hint_ = new ToneLabel(hintText(), appCaptionFont(), Theme::destructiveText, card);
    hint_->setObjectName(QStringLiteral("triggers.openerHint"));
    hint_->hide();
    column->addWidget(hint_);

    auto* forgetRow = new QHBoxLayout;
    forgetRow->setSpacing(8);
    forget_ = makeButton(QStringLiteral("Forget Sign-ins"), ButtonVariant::ghost, true, card);
    forget_->setObjectName(QStringLiteral("triggers.forgetSignIns"));
    forget_->setToolTip(QStringLiteral("Remove every site's cookies and saved sign-ins from the browser"));
    forgetRow->addWidget(forget_);
    forgot_ = new ToneLabel(QStringLiteral("Sign-ins forgotten."), appCaptionFont(), Theme::mutedForeground, card);
    forgot_->hide();
    forgetRow->addWidget(forgot_);
    forgetRow->addStretch(1);
    column->addLayout(forgetRow);

    // Runs on each change and once at the end of the constructor, where the empty field leaves the
    // button disabled. A text of blanks alone counts as empty.
    const auto edited = [this] {
        hint_->hide();
        open_->setEnabled(!trimBlanks(address_->text()).isEmpty());
    };
    connect(address_, &QLineEdit::textChanged, this, edited);
    // Return gets to openAddress even while the button is disabled, so the check there cannot rely
    // on the button's state.
    connect(address_, &QLineEdit::returnPressed, this, &TriggersOpener::openAddress);
    connect(open_, &QPushButton::clicked, this, &TriggersOpener::openAddress);
    connect(forget_, &QPushButton::clicked, this, &TriggersOpener::askToForget);
    edited();
}

// One source for the label and the announcement, so what is shown and what is spoken agree.
QString TriggersOpener::hintText() { return QStringLiteral("Enter a web address, like ") + exampleBankAddress + u'.'; }

void TriggersOpener::openAddress() {
    forgot_->hide();
    const auto url = normalizedWebAddress(address_->text().toStdString());
    if (!url) {
        // The hint is spoken only when it is not up yet: pressing Return again on the same bad
        // address stays silent until an edit hides the hint. isVisibleTo asks about the hint
        // within this widget, whether or not the window is showing.
        if (!hint_->isVisibleTo(this)) announce(this, hintText());
        hint_->show();
        return;
    }
    opening(*url);
}

void TriggersOpener::askToForget() {
    // The pointer clears itself when the box is destroyed, so a second press while the question is
    // open does nothing.
    if (asking_) return;
    asking_ = openConfirmation(
        this, QStringLiteral("triggers.forgetConfirm"), QStringLiteral("Forget All Sign-ins?"),
        QStringLiteral("Sites you signed in to in the browser ask you to sign in again. This can't be undone. Your "
                       "documents, recipes and history stay."),
        QStringLiteral("Forget Sign-ins"), [this] {
            // The callback may finish after this widget is gone, so it holds a guarded pointer and
            // checks it before touching the note.
            forgetting([self = QPointer<TriggersOpener>(this)] {
                if (!self) return;
                self->forgot_->show();
                announce(self, QStringLiteral("Sign-ins forgotten."));
            });
        });
}

} // namespace qor

#include "moc_TriggersOpener.cpp"
