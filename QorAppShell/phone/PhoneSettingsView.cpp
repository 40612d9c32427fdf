/*
 * Draws the phones pane from the model's snapshot and sends what the person does back to the
 * model. Nothing is updated in place: each changed signal runs rebuild, which discards the whole
 * body and builds a new one, with pairingBlock choosing what the pairing section holds. A click
 * calls the model, and the result shows up only through the next rebuild. Removal and reset go
 * through a confirmation box first, which belongs to the pane itself and so outlives the bodies
 * drawn under it.
 */
#include "phone/PhoneSettingsView.h"

#include "phone/PairingAllowCard.h"
#include "phone/PairingCodeCard.h"
#include "phone/PhoneAccessModel.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextTone.h"
#include "controls/Banner.h"
#include "controls/SettingRows.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <unicode/reldatefmt.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace qor {

namespace {

// A moment before now in words: "5 minutes ago", "yesterday".
QString relativeText(PhoneTime when, PhoneTime now) {
    // Picks the largest unit that fits, cuts the count to a whole number and lets ICU word it. For
    // 300 s the minute is the last unit that fits, 300 / 60 is 5 and the result is "5 minutes
    // ago"; for 90000 s it is one day, which ICU words as "yesterday". A moment after now gives a
    // positive count and reads as the future.
    const double seconds = std::chrono::duration<double>(now - when).count();
    struct Unit {
        double size;
        URelativeDateTimeUnit unit;
    };
    // Sizes in seconds, in ascending order because the loop below keeps the last one that fits.
    // The year is 365.25 days and the month a twelfth of it.
    static constexpr Unit units[] = {{1, UDAT_REL_UNIT_SECOND},     {60, UDAT_REL_UNIT_MINUTE},
                                     {3600, UDAT_REL_UNIT_HOUR},    {86400, UDAT_REL_UNIT_DAY},
                                     {604800, UDAT_REL_UNIT_WEEK},  {2629800, UDAT_REL_UNIT_MONTH},
                                     {31557600, UDAT_REL_UNIT_YEAR}};
    // Seconds are also the fallback for a gap under one second, which no entry fits.
    Unit chosen = units[0];
    for (const auto& unit : units) {
        if (std::abs(seconds) >= unit.size) chosen = unit;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
                                          UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    // ICU counts the past as negative, hence the sign. Truncation rounds towards zero, so 119 s is
    // still one minute.
    format.format(-std::trunc(seconds / chosen.size), chosen.unit, text, status);
    // ICU leaves its calls without effect once status holds an error, so one check covers both the
    // formatter's creation and the formatting. The caller then gets an empty text.
    if (U_FAILURE(status)) return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

QPushButton* outlineButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = makeButton(title, ButtonVariant::outline, false, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

QString PhoneSettingsView::activityLine(const PairedPhone& phone, PhoneTime now) {
    // The "Last seen" part is always there, with "never" when there is no time; the library part
    // is left out entirely until the phone has opened it.
    QStringList parts{QStringLiteral("Last seen ") +
                      (phone.lastSeen ? relativeText(*phone.lastSeen, now) : QStringLiteral("never"))};
    if (phone.lastOpened) parts << QStringLiteral("Opened your library ") + relativeText(*phone.lastOpened, now);
    return parts.join(QStringLiteral(" \u00B7 "));
}

PhoneSettingsView::PhoneSettingsView(PhoneAccessModel& access, std::function<bool()> isUnlocked, QWidget* parent)
    : QWidget(parent), model(access), unlocked(std::move(isUnlocked)), column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("settings.phones"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch goes in first and rebuild inserts each body at index 0, above it, so the content
    // stays at the top of a tall pane.
    column->addStretch(1);
    connect(&model, &PhoneAccessModel::changed, this, &PhoneSettingsView::rebuild);
    rebuild();
}

void PhoneSettingsView::rebuild() {
    // Deleted later rather than now, because a rebuild can be set off by a control inside this
    // very body whose click is still being handled.
    if (body) body->deleteLater();
    body = new QWidget(this);
    auto* blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(24);
    column->insertWidget(0, body);
    const auto& state = model.state();
    // Read from the setting, not from the snapshot: the switch shows what was asked for, while
    // listening and problem tell what came of it.
    const bool on = PhoneAccessModel::isOn();

    auto* access = new SettingsSection(
        QStringLiteral("Phone Access"),
        QStringLiteral("Opens Quorrel when you log in and keeps this computer awake while it's on."), body);
    auto* toggle = new SettingToggleRow(
        QStringLiteral("Let phones and tablets reach this computer"), [] { return PhoneAccessModel::isOn(); },
        [this](bool value) { model.setOn(value); }, std::nullopt, access);
    toggle->toggle()->setObjectName(QStringLiteral("phone.on"));
    access->addRow(toggle);
    blocks->addWidget(access);

    // The banner and the switch sit outside the group below, so they stay readable and usable when
    // the group is disabled.
    if (state.problem) {
        auto* banner = new Banner(Banner::Style::warning, QStringLiteral("exclamationmark.triangle"),
                                  QStringLiteral("Phones can't reach this computer"),
                                  QString::fromStdString(*state.problem), {}, body);
        banner->setObjectName(QStringLiteral("phone.problem"));
        blocks->addWidget(banner);
    }

    auto* group = new QWidget(body);
    group->setObjectName(QStringLiteral("phone.group"));
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(24);
    blocks->addWidget(group);

    auto* pair = new SettingsSection(QStringLiteral("Pair a Phone"), std::nullopt, group);
    pair->addRow(pairingBlock(pair));
    groupColumn->addWidget(pair);

    auto* list = new SettingsSection(QStringLiteral("Paired Phones"), std::nullopt, group);
    // Without a store the list is empty as well, and the pane shows the same "No phones paired
    // yet" row.
    const auto phones = state.store ? state.store->phones : std::vector<PairedPhone>{};
    if (phones.empty()) list->addRow(new SettingRow(QStringLiteral("No phones paired yet"), std::nullopt, nullptr));
    // Taken once, from the controller's clock, so that every row is measured from the same moment
    // and a test can set the time.
    const auto now = model.access().timing().now();
    for (const auto& phone : phones) {
        const QString name = QString::fromStdString(phone.name);
        auto* remove = makeButton(QStringLiteral("Remove"), ButtonVariant::outline, false, list);
        remove->setObjectName(QStringLiteral("phone.remove"));
        remove->setAccessibleName(QStringLiteral("Remove, ") + name);
        keepTextTone(remove, Theme::Color::destructiveText);
        // The phone is captured by value, since the list it comes from is local to this call.
        connect(remove, &QPushButton::clicked, this, [this, phone] { confirmRemoval(phone); });
        list->addRow(new SettingRow(name, activityLine(phone, now), remove));
    }
    groupColumn->addWidget(list);

    auto* connection = new SettingsSection(QStringLiteral("Connection"),
                                           QStringLiteral("At home phones find this computer on the Wi-Fi. Away they "
                                                          "need Tailscale on both, signed in to the same account."),
                                           group);
    connection->addRow(new SettingRow(QStringLiteral("Home Wi-Fi"),
                                      state.listening ? QStringLiteral("Listening") : QStringLiteral("Not listening"),
                                      nullptr));
    // The first part is the address and the second an optional name. Without a name the address
    // stands in as the row's title and so appears twice.
    if (state.tailscale) {
        const QString ip = QString::fromStdString(state.tailscale->first);
        QFont digits = appFont(14);
        auto* address = new ToneLabel(ip, digits, Theme::mutedForeground, connection);
        connection->addRow(
            new SettingRow(QStringLiteral("Tailscale"),
                           state.tailscale->second ? QString::fromStdString(*state.tailscale->second) : ip, address));
    } else {
        auto* get = makeButton(QStringLiteral("Get Tailscale"), ButtonVariant::ghost, false, connection);
        get->setObjectName(QStringLiteral("phone.getTailscale"));
        connect(get, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(tailscaleDownload)); });
        connection->addRow(new SettingRow(QStringLiteral("Tailscale not found"),
                                          QStringLiteral("Away access needs it on this computer."), get));
    }
    groupColumn->addWidget(connection);

    auto* reset = new SettingsSection(QStringLiteral("Reset"), std::nullopt, group);
    auto* resetButton = outlineButton(QStringLiteral("Reset\u2026"), "phone.reset", reset);
    connect(resetButton, &QPushButton::clicked, this, &PhoneSettingsView::confirmReset);
    reset->addRow(new SettingRow(QStringLiteral("Reset Phone Access"),
                                 QStringLiteral("Makes new keys. Every phone pairs again."), resetButton));
    groupColumn->addWidget(reset);

    blocks->addStretch(1);
    // Off, the group is shown as it would be but answers nothing.
    group->setEnabled(on);
    if (!on) {
        auto* dim = new QGraphicsOpacityEffect(group);
        dim->setOpacity(0.5);
        group->setGraphicsEffect(dim);
    }
}

// The first case that holds wins: a locked library hides everything else, a waiting request takes
// the place of the code, and a code with its expiry takes the place of the button that asks for
// one.
QWidget* PhoneSettingsView::pairingBlock(QWidget* parent) {
    const auto& state = model.state();
    if (!unlocked()) return new SettingRow(QStringLiteral("Unlock Quorrel to pair a phone"), std::nullopt, nullptr);
    // The id is kept with the card, so a click answers the request that was drawn even if the
    // model has moved on to another.
    if (state.request) {
        return new PairingAllowCard(
            *state.request, [this, id = state.request->id](bool allowed) { model.answer(allowed, id); }, parent);
    }
    // The card gets the controller's clock along with the expiry, so both are measured in the same
    // time.
    if (state.invite && state.inviteExpires) {
        return new PairingCodeCard(
            *state.invite, *state.inviteExpires, [this] { model.showCode(); }, model.access().timing().now, parent);
    }
    auto* show = outlineButton(QStringLiteral("Show Code"), "phone.showCode", parent);
    connect(show, &QPushButton::clicked, this, [this] { model.showCode(); });
    return new SettingRow(QStringLiteral("Show a pairing code"),
                          QStringLiteral("Scan it with the Quorrel app on your phone or tablet."), show);
}

void PhoneSettingsView::confirmRemoval(const PairedPhone& phone) {
    const QString title = QStringLiteral("Remove ") + QString::fromStdString(phone.name) + QStringLiteral("?");
    // The parent is the pane and not the body, so a rebuild while the box is open doesn't take it
    // away.
    asking = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Cancel, this);
    asking->setInformativeText(QStringLiteral("Its keys are deleted. Scans still waiting on it can't be sent."));
    asking->setObjectName(QStringLiteral("phone.confirmRemove"));
    auto* remove = asking->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // finished comes for every way of closing the box, Escape included, and only the button itself
    // counts as consent. The phone is copied because the caller's may be gone by the time the
    // person answers.
    connect(asking, &QMessageBox::finished, this, [this, remove, phone] {
        if (asking && asking->clickedButton() == remove) model.remove(phone);
        if (asking) asking->deleteLater();
    });
    asking->open();
}

// Works like confirmRemoval: the box opens without blocking, and the model is called only if Reset
// was the button clicked.
void PhoneSettingsView::confirmReset() {
    asking = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset phone access?"),
                             QStringLiteral("Reset phone access?"), QMessageBox::Cancel, this);
    asking->setInformativeText(QStringLiteral("Every phone has to pair again."));
    asking->setObjectName(QStringLiteral("phone.confirmReset"));
    auto* reset = asking->addButton(QStringLiteral("Reset"), QMessageBox::DestructiveRole);
    connect(asking, &QMessageBox::finished, this, [this, reset] {
        if (asking && asking->clickedButton() == reset) model.reset();
        if (asking) asking->deleteLater();
    });
    asking->open();
}

} // namespace qor

#include "moc_PhoneSettingsView.cpp"
