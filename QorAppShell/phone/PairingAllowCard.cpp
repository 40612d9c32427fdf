/*
 * Builds the card on which a person compares the code and answers a phone's pairing request. The
 * constructor lays out the question, the grouped code and two buttons, and both buttons report
 * through the one answer callback. Nothing here changes the pairing itself.
 */
#include "phone/PairingAllowCard.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// Takes three characters from each end, so "123456" gives "123 456". It relies on six characters:
// only then do the halves meet without overlap or gap.
QString PairingAllowCard::groupedCode(const std::string& code) {
    const QString digits = QString::fromStdString(code);
    return digits.left(3) + QLatin1Char(' ') + digits.right(3);
}

// With no request the wording falls back to "this phone", so the sentence still reads whole.
QString PairingAllowCard::question(const std::optional<PhoneAccess::Request>& request) {
    const QString name = request ? QString::fromStdString(request->phoneName) : QStringLiteral("this phone");
    return QStringLiteral("Allow ") + name + QStringLiteral(" to reach this computer?");
}

PairingAllowCard::PairingAllowCard(const PhoneAccess::Request& request, std::function<void(bool)> answer,
                                   QWidget* parent)
    : QorCard(24, parent) {
    setObjectName(QStringLiteral("phone.allowCard"));
    content()->setSpacing(12);
    auto* title = new ToneLabel(question(request), appFont(14, QFont::Medium), Theme::foreground, this);
    title->setWordWrap(true);
    content()->addWidget(title);
    QFont digits = appFont(24, QFont::DemiBold);
    auto* code = new ToneLabel(groupedCode(request.code), digits, Theme::foreground, this);
    code->setObjectName(QStringLiteral("phone.code"));
    content()->addWidget(code);
    content()->addWidget(new ToneLabel(QStringLiteral("Only allow if your phone shows the same code."), appFont(14),
                                       Theme::mutedForeground, this));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* refuse = makeButton(QStringLiteral("Don't Allow"), ButtonVariant::outline, false, this);
    refuse->setObjectName(QStringLiteral("phone.dontAllow"));
    auto* allow = makeButton(QStringLiteral("Allow"), ButtonVariant::primary, false, this);
    allow->setObjectName(QStringLiteral("phone.allow"));
    // Both buttons hold their own copy of answer. A click only calls it; the card neither closes
    // nor disables itself, so taking it away is up to whoever made it.
    connect(refuse, &QPushButton::clicked, this, [answer] { answer(false); });
    connect(allow, &QPushButton::clicked, this, [answer] { answer(true); });
    buttons->addWidget(refuse);
    buttons->addWidget(allow);
    buttons->addStretch();
    content()->addLayout(buttons);
}

} // namespace qor

#include "moc_PairingAllowCard.cpp"
