#include "shell/SettingsWindow.h"

#include "appcore/AppInfo.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "controls/QorCard.h"
#include "helpers/WindowKeys.h"
#include "chat/ChatMemorySettings.h"
#include "vaultscreens/SecuritySettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace qor {

SettingsWindow::SettingsWindow(VaultSessionModel* session, const LockTriggers* triggers)
    : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 600);
    closeOnWindowKeys(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(720, 20, true, this);
    body->addSection(new PageHeader(QStringLiteral("General"),
                                    QStringLiteral("How %1 looks and where it shows.").arg(appName()), body));
    auto* card = new QorCard(20, body);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(16);
    auto* appearance = new QComboBox(card);
    appearance->setObjectName(QStringLiteral("settings.appearance"));
    appearance->addItem(QStringLiteral("System"), QStringLiteral("system"));
    appearance->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    appearance->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    appearance->setCurrentIndex(static_cast<int>(AppAppearances::stored()));
    QObject::connect(appearance, &QComboBox::currentIndexChanged, appearance, [appearance] {
        const QString raw = appearance->currentData().toString();
        AppSettings::shared().setValue(SettingKeys::appearance, raw);
        AppAppearances::apply(AppAppearances::fromRawValue(raw));
    });
    auto* tray = new QCheckBox(QStringLiteral("Show %1 in the system tray").arg(appName()), card);
    tray->setObjectName(QStringLiteral("settings.tray"));
    tray->setChecked(AppSettings::shared().boolValue(SettingKeys::showsMenuBarExtra));
    QObject::connect(tray, &QCheckBox::toggled, tray,
                     [](bool on) { AppSettings::shared().setValue(SettingKeys::showsMenuBarExtra, on); });
    form->addRow(QStringLiteral("Appearance"), appearance);
    form->addRow(QString(), tray);
    card->content()->addLayout(form);
    body->addSection(card);
    if (session) {
        body->addSection(new PageHeader(QStringLiteral("Security"),
                                        QStringLiteral("When the library locks, and how it opens."), body));
        body->addSection(new SecuritySettingsView(*session, triggers, body));
    }
    auto* memory = new QorCard(20, body);
    memory->content()->addWidget(new ChatMemorySettings(memory));
    body->addSection(memory);
    column->addWidget(body);
}

} // namespace qor
