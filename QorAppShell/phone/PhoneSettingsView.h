#pragma once

// The phones pane of the settings window: phone access on or off, why phones can't reach this
// computer, pairing (a code card or a phone's request), the paired phones with their activity and
// removal, how phones reach it, and the reset of every key. It keeps no phone data of its own and
// is drawn again from the model whenever that changes.

#include <phoneaccess/PhoneStore.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qor {

class PhoneAccessModel;

class PhoneSettingsView : public QWidget {
    Q_OBJECT
public:
    // unlocked: whether the library is unlocked, asked at each drawing.
    PhoneSettingsView(PhoneAccessModel& model, std::function<bool()> unlocked, QWidget* parent = nullptr);

    // "Last seen 5 minutes ago · Opened your library yesterday".
    static QString activityLine(const PairedPhone& phone, PhoneTime now);
    // The confirmation on show, if any (tests).
    QMessageBox* confirmation() const { return asking; }

    // Where "Get Tailscale" goes.
    static inline const QString tailscaleDownload = QStringLiteral("https://tailscale.com/download/linux");

private:
    void rebuild();
    QWidget* pairingBlock(QWidget* parent);
    void confirmRemoval(const PairedPhone& phone);
    void confirmReset();

    PhoneAccessModel& model;
    std::function<bool()> unlocked;
    QVBoxLayout* column;
    QWidget* body = nullptr;
    QPointer<QMessageBox> asking;
};

} // namespace qor
