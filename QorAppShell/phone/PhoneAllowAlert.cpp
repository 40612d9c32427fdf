#include "phone/PhoneAllowAlert.h"

#include "phone/PairingAllowCard.h"
#include "phone/PhoneAccessModel.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace qor {

PhoneAllowAlert::PhoneAllowAlert(PhoneAccessModel& access, QWidget* main) : QObject(main), model(access), window(main) {
    window->installEventFilter(this);
    connect(&model, &PhoneAccessModel::changed, this, &PhoneAllowAlert::follow);
    follow();
}

bool PhoneAllowAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window && event->type() == QEvent::Show) model.resume();
    return QObject::eventFilter(watched, event);
}

void PhoneAllowAlert::follow() {
    const auto& request = model.state().request;
    if (box && (!request || request->id != shown)) {
        // Answered elsewhere: the alert goes without answering again.
        shown.reset();
        box->close();
        box->deleteLater();
    }
    if (!request || box) return;
    shown = request->id;
    const QString title = PairingAllowCard::question(request);
    box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, window);
    box->setInformativeText(PairingAllowCard::groupedCode(request->code) +
                            QStringLiteral("\n\nOnly allow if your phone shows the same code."));
    box->setObjectName(QStringLiteral("phone.allowAlert"));
    auto* refuse = box->addButton(QStringLiteral("Don't Allow"), QMessageBox::RejectRole);
    refuse->setObjectName(QStringLiteral("phone.alert.dontAllow"));
    auto* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("phone.alert.allow"));
    box->setEscapeButton(refuse);
    const std::uint64_t id = request->id;
    connect(box, &QMessageBox::finished, this, [this, allow, id] {
        // Any way of closing it but Allow refuses the phone; an answered request is not answered twice.
        const bool allowed = box && box->clickedButton() == allow;
        if (shown == id) model.answer(allowed, id);
        shown.reset();
        if (box) box->deleteLater();
    });
    box->open();
}

} // namespace qor
