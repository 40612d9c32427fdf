/*
 * Builds the card that tells a person this computer has too little memory, with one button for
 * help and one to quit. The constructor lays the card out once and reads the memory size at that
 * moment, so nothing updates later. The sentence comes from a static function of the byte count,
 * which needs no widget and can be checked for any size.
 */
#include "models/TooLittleMemoryView.h"

#include "appcore/AppInfo.h"
#include "appcore/ByteCountText.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/GateCard.h"
#include "controls/ToneLabel.h"
#include "menus/AppCommands.h"
#include "theme/Theme.h"

#include <QorInference/MemoryTier.h>

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

// The size is passed in rather than read here: 34,359,738,368 bytes are 32 times 1024³ and end the
// sentence with "32 GB".
QString TooLittleMemoryView::explanation(std::uint64_t physicalBytes) {
    return appName() +
           QStringLiteral(" reads your documents with AI models that run on this computer, never online. ") +
           QStringLiteral("They need a computer with 64 GB of memory or more; this computer has ") +
           ByteCountText::memory(physicalBytes) + QStringLiteral(".");
}

TooLittleMemoryView::TooLittleMemoryView(bool inSettings, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new GateCard(440, this);
    card->setObjectName(QStringLiteral("unsupported.memory"));
    column->addWidget(card);
    auto* title = new QLabel(QStringLiteral("This computer doesn't have enough memory"), card);
    QFont font = appFont(24, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title->setFont(font);
    title->setWordWrap(true);
    markAccessibleHeading(title);
    card->content()->addWidget(title);
    auto* detail =
        new ToneLabel(explanation(MemoryProfile::current().physicalBytes), appBodyFont(), Theme::mutedForeground, card);
    detail->setObjectName(QStringLiteral("unsupported.detail"));
    detail->setWordWrap(true);
    card->content()->addWidget(detail);
    // Made without a parent; adding it to the card's content at the end gives it its owner.
    auto* buttons = new QHBoxLayout;
    auto* help = makeButton(QStringLiteral("Get Help"), ButtonVariant::outline, false, card);
    help->setObjectName(QStringLiteral("unsupported.help"));
    connect(help, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(AppCommands::supportPage()); });
    auto* quit = makeButton(QStringLiteral("Quit ") + appName(), ButtonVariant::primary, false, card);
    quit->setObjectName(QStringLiteral("unsupported.quit"));
    // Qt makes buttons in a dialog auto-default, which would let Return reach Quit even where it
    // isn't the default button.
    quit->setAutoDefault(false);
    quit->setDefault(!inSettings);
    // A default button answers Return only inside a QDialog; the shortcut makes it work when the
    // card stands in a plain window.
    if (!inSettings) quit->setShortcut(Qt::Key_Return);
    connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);
    buttons->addWidget(help);
    buttons->addWidget(quit);
    buttons->addStretch();
    card->content()->addLayout(buttons);
}

} // namespace qor

#include "moc_TooLittleMemoryView.cpp"
