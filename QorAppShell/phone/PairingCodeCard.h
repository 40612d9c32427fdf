#pragma once

// A pairing invite as the phone scans it: its QR code, the time it still works and a button for a
// new code. It holds no state of its own; the phones pane makes it anew when the invite changes.

#include "controls/QorCard.h"

#include "QorLink/sealing/PairingInvite.h"

#include <phoneaccess/PhoneStore.h>

#include <QImage>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace qor {

class PairingCodeCard : public QorCard {
    Q_OBJECT
public:
    PairingCodeCard(const PairingInvite& invite, PhoneTime expires, std::function<void()> newCode,
                    std::function<PhoneTime()> now, QWidget* parent = nullptr);

    // One pixel per module inside a light margin of four; null when the text can't be encoded.
    static QImage qrImage(const std::string& text);
    // "4:59 left": whole seconds, cut toward zero, never below 0:00.
    static QString countdown(PhoneTime expires, PhoneTime now);

private:
    void tick();

    PhoneTime expires;
    std::function<PhoneTime()> now;
    QLabel* left;
};

} // namespace qor
