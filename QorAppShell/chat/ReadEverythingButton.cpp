/*
 * A press passes through up to two waits: a worker task reads the battery state, then its callback
 * either asks at once or opens a confirmation whose finished handler may ask. The checking flag
 * covers the first wait and warning_ the second, so a further press during either does nothing.
 * Both routes end in askEverything().
 */
#include "chat/ReadEverythingButton.h"

#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "chat/ChatModel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QorInference/AIMode.h>
#include <store/ImportStore.h>
#include <platform/PowerSource.h>

#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace qor {

namespace {

// One folder shared by all buttons. press() copies it, so a change counts from the next press.
QString& powerSupplies() {
    static QString folder = QStringLiteral("/sys/class/power_supply");
    return folder;
}

// What a press needs to know, read off the GUI thread: the battery state, and only on battery the
// parts of the chat's sources and the mode they would be read in.
struct Power {
    bool onBattery = false;
    std::int64_t parts = 0;
    AIMode mode = AIMode::fast;
};

} // namespace

const QString ReadEverythingButton::batteryTitle = QStringLiteral("Your computer is on battery");

// The factors are seconds per part, and the result is rounded to whole minutes. In fast mode 116
// parts take 89.32 s, which rounds to 1 and gives "a minute"; 117 take 90.09 s and give "2
// minutes". Zero parts also give "a minute".
QString readingTimeText(std::int64_t parts, AIMode mode) {
    const double perPart = mode == AIMode::fast ? 0.77 : 1.89;
    const auto minutes = static_cast<long long>(std::round(static_cast<double>(parts) * perPart / 60.0));
    if (minutes > 1) return QStringLiteral("%1 minutes").arg(minutes);
    return QStringLiteral("a minute");
}

void ReadEverythingButton::setPowerSupplies(const QString& folder) { powerSupplies() = folder; }

ReadEverythingButton::ReadEverythingButton(ChatModel* m, QString q, QWidget* parent)
    : QToolButton(parent), model(m), question(std::move(q)) {
    setObjectName(QStringLiteral("notebook.readEverything"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(symbolIcon(QStringLiteral("text.page.badge.magnifyingglass"), Theme::mutedForeground()));
    setText(QStringLiteral("Read Everything"));
    setFont(appCaptionFont());
    setMinimumHeight(28);
    keepThemedSheet(this, [] {
        return QStringLiteral("QToolButton { color: %1; border: none; }").arg(Theme::mutedForeground().name());
    });
    setToolTip(
        QStringLiteral("Ask again, reading every part of every source. Slower; Stop answers from what's been found."));
    setAccessibleName(QStringLiteral("Read Everything for this question"));
    connect(this, &QToolButton::clicked, this, &ReadEverythingButton::press);
}

// The battery is read, and on battery the sources counted, on the library's worker: both touch the
// disk, and the count reads every source's text.
void ReadEverythingButton::press() {
    if (checking || warning_) return;
    checking = true;
    // Copied here, on the GUI thread, so that the worker task touches neither the model nor the
    // shared folder. A chat with no source list passes an empty one.
    const std::vector<std::int64_t> sources = model->sources.value_or(std::vector<std::int64_t>{});
    const std::string supplies = powerSupplies().toStdString();
    AppTasks::shared().library(
        this,
        [sources, supplies](ImportStore& store) {
            Power power;
            power.onBattery = isOnBatteryPower(supplies);
            // Off battery the costly count is skipped; parts and mode keep their defaults, which
            // the callback then never reads.
            if (!power.onBattery) return power;
            power.parts = ChatModel::partsToRead(store, sources);
            power.mode = AIModes::current();
            return power;
        },
        [this](const Outcome<Power>& power) {
            // Cleared before the outcome is looked at, so that a failed read leaves the button
            // usable too.
            checking = false;
            // A library that can't be read is the chat's to report; the ask says so.
            if (power.ok() && power.value().onBattery) return warn(power.value().parts, power.value().mode);
            askEverything();
        });
}

void ReadEverythingButton::warn(std::int64_t parts, AIMode mode) {
    warning_ = QStringLiteral("Reading every part takes about ") + readingTimeText(parts, mode) +
               QStringLiteral(" and uses a lot of power. Plug in to save battery.");
    alert_ = new QMessageBox(QMessageBox::Warning, batteryTitle, *warning_, QMessageBox::NoButton, window());
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* read = alert_->addButton(QStringLiteral("Read Everything"), QMessageBox::AcceptRole);
    alert_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert_->setDefaultButton(read);
    // Cancel or Escape leaves a clicked button other than read, so nothing is asked. The box is
    // captured by itself because alert_ is cleared here, and both members are reset before asking
    // so that the next press can start afresh.
    connect(alert_, &QMessageBox::finished, this, [this, read, box = alert_] {
        const bool confirmed = box->clickedButton() == read;
        alert_ = nullptr;
        warning_.reset();
        if (confirmed) askEverything();
    });
    // Returns at once; the choice arrives through finished.
    alert_->open();
}

void ReadEverythingButton::askEverything() {
    // Another answer may have started while the battery was read or the warning stood open.
    if (model->pending()) return;
    model->ask(question, true);
}

} // namespace qor

#include "moc_ReadEverythingButton.cpp"
