/*
 * Draws a pairing invite as a QR picture beside a running countdown and a button that asks for a
 * new code. The encoder library is loaded on the first draw and kept; when it or the encoding
 * fails, qrImage() gives a null image and the constructor shows a symbol instead. A one-second
 * timer feeds the countdown from the clock passed in.
 */
#include "phone/PairingCodeCard.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <platform/OpenedLibrary.h>
#include <platform/SystemLog.h>
#include <qrencode.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace qor {

namespace {

constexpr int quietModules = 4;
constexpr int codeSide = 240;

// libqrencode is opened with the first pairing code rather than with the program: a start shows none.
struct Encoder {
    decltype(&QRcode_encodeString) encodeString;
    decltype(&QRcode_free) free;
};

const OpenedLibrary::Opened<Encoder>& encoder() {
    // A function static, so the load is tried once: a failure is kept too, and later cards don't
    // try again.
    static const auto loaded = OpenedLibrary::open<Encoder>("libqrencode.so.4", [](OpenedLibrary& library, Encoder& e) {
        library.resolve("QRcode_encodeString", e.encodeString);
        library.resolve("QRcode_free", e.free);
        if (!library.failure().empty())
            SystemLog::write(SystemLog::Level::error, "phone", "No pairing code can be drawn: " + library.failure());
    });
    return loaded;
}

} // namespace

QImage PairingCodeCard::qrImage(const std::string& text) {
    const auto& qr = encoder();
    // Checked before the pointers are used, since a failed load may have left them unset.
    if (!qr.failure.empty()) return {};
    // Version 0 lets the library pick the smallest symbol that fits, and the last argument keeps
    // upper and lower case apart. The code is freed by the library's own function on every way
    // out.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        qr.functions.encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), qr.functions.free);
    if (!code) return {};
    // A symbol 33 modules wide makes an image 41 pixels wide: 33 + 2 * 4.
    const int side = code->width + 2 * quietModules;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module's byte says dark or light; the other bits are flags.
            // Both axes shift by the margin, so module (0, 0) lands on pixel (4, 4).
            if (code->data[y * code->width + x] & 1) image.setPixel(x + quietModules, y + quietModules, qRgb(0, 0, 0));
        }
    }
    return image;
}

QString PairingCodeCard::countdown(PhoneTime expires, PhoneTime now) {
    // 299.9 seconds are cut to 299 and shown as "4:59 left"; 65 give "1:05 left"; a time already
    // past gives "0:00 left".
    const auto seconds =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(expires - now).count());
    return QStringLiteral("%1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

PairingCodeCard::PairingCodeCard(const PairingInvite& invite, PhoneTime expiresAt, std::function<void()> newCode,
                                 std::function<PhoneTime()> clock, QWidget* parent)
    : QorCard(24, parent), expires(expiresAt), now(std::move(clock)) {
    setObjectName(QStringLiteral("phone.codeCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    row->setAlignment(Qt::AlignTop);
    content()->addLayout(row);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("phone.qr"));
    picture->setFixedSize(codeSide, codeSide);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Pairing code. Scan it with your phone or tablet."));
    const QImage code = qrImage(invite.encoded());
    if (code.isNull()) {
        picture->setPixmap(symbolPixmap(QStringLiteral("qrcode"), Theme::foreground(), codeSide));
    } else {
        // Enlarged without smoothing, so that every module keeps its edges.
        picture->setPixmap(
            QPixmap::fromImage(code.scaled(codeSide, codeSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    row->addWidget(picture, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    auto* text = new ToneLabel(
        QStringLiteral("Scan this with the Quorrel app on your phone or tablet. It works once, for 5 minutes."),
        appBodyFont(), Theme::foreground, this);
    text->setWordWrap(true);
    column->addWidget(text);
    QFont digits = appFont(12);
    left = new ToneLabel(QString(), digits, Theme::mutedForeground, this);
    left->setObjectName(QStringLiteral("phone.countdown"));
    column->addWidget(left);
    auto* renew = makeButton(QStringLiteral("New Code"), ButtonVariant::outline, false, this);
    renew->setObjectName(QStringLiteral("phone.newCode"));
    connect(renew, &QPushButton::clicked, this, [newCode = std::move(newCode)] { newCode(); });
    column->addWidget(renew, 0, Qt::AlignLeft);
    column->addStretch();
    row->addLayout(column, 1);

    // Owned by the card, so the ticking ends with it. Reaching zero triggers nothing here: the
    // label stays at "0:00 left".
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &PairingCodeCard::tick);
    timer->start();
    // Fills the label at once, as the timer first fires a second later. The label must exist by
    // now.
    tick();
}

void PairingCodeCard::tick() { left->setText(countdown(expires, now())); }

} // namespace qor

#include "moc_PairingCodeCard.cpp"
