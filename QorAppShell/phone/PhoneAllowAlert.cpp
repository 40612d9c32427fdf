/*
 * Puts a phone's request to pair before the person, as a window-modal sheet over the main window.
 * Each changed signal from the model runs follow, which opens a sheet for a pending request or
 * closes the one whose request is gone. The sheet's result goes back through
 * PhoneAccessModel::answer together with the request's id. The id in shown marks a request still
 * owed an answer, so clearing it before closing is what tells a withdrawn sheet from a refused
 * one.
 */
#include "phone/PhoneAllowAlert.h"

#include "phone/PairingAllowCard.h"
#include "phone/PhoneAccessModel.h"

#include "appearance/AccessibleHeading.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/ShellParts.h"
#include "controls/ToneLabel.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace qor {

PhoneAllowSheet::PhoneAllowSheet(const QString& question, const QString& code, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("phone.allowAlert"));
    setWindowTitle(question);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 20);
    row->setSpacing(16);
    row->addWidget(new BrandMark(56, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    title = new QLabel(question, this);
    title->setObjectName(QStringLiteral("phone.alert.question"));
    title->setFont(appFont(15, QFont::DemiBold));
    title->setWordWrap(true);
    markAccessibleHeading(title);
    column->addWidget(title);
    auto* digits = new QLabel(code, this);
    digits->setObjectName(QStringLiteral("phone.alert.code"));
    QFont large = appFont(26, QFont::DemiBold);
    large.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    digits->setFont(large);
    digits->setAccessibleName(QStringLiteral("Code ") + code);
    digits->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(digits);
    auto* hint = new ToneLabel(
        QStringLiteral("Only allow if your phone shows the same code."), appBodyFont(),
        [] { return Theme::mutedForeground(); }, this);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 12, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    refuse = makeButton(QStringLiteral("Don't Allow"), ButtonVariant::outline, false, this);
    refuse->setObjectName(QStringLiteral("phone.alert.dontAllow"));
    // Push buttons in a dialog are auto-default, so one with the focus would take Return; without
    // that, Return stays with Allow.
    refuse->setAutoDefault(false);
    buttons->addWidget(refuse);
    allow = makeButton(QStringLiteral("Allow"), ButtonVariant::primary, false, this);
    allow->setObjectName(QStringLiteral("phone.alert.allow"));
    allow->setDefault(true);
    buttons->addWidget(allow);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    connect(allow, &QPushButton::clicked, this, &QDialog::accept);
    connect(refuse, &QPushButton::clicked, this, &QDialog::reject);
}

QString PhoneAllowSheet::text() const { return title->text(); }

void PhoneAllowSheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Its own frame: the sheet stands out from the page under it even where no window manager
    // draws one.
    QPainter painter(this);
    painter.setPen(QPen(Theme::strongBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is one pixel wide and centred on its path, so the half-pixel inset keeps the line
    // whole inside the sheet: at 420 wide it runs from 0.5 to 419.5 and covers the outermost
    // pixels.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

PhoneAllowAlert::PhoneAllowAlert(PhoneAccessModel& access, QWidget* main) : QObject(main), model(access), window(main) {
    window->installEventFilter(this);
    connect(&model, &PhoneAccessModel::changed, this, &PhoneAllowAlert::follow);
    // A request may already be pending when the alert is made, and no changed signal would come
    // for it.
    follow();
}

bool PhoneAllowAlert::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: the base filter lets it go on to the window.
    if (watched == window && event->type() == QEvent::Show) model.resume();
    return QObject::eventFilter(watched, event);
}

void PhoneAllowAlert::follow() {
    const auto& request = model.state().request;
    if (box && (!request || request->id != shown)) {
        // Answered elsewhere: the alert goes without answering again.
        shown.reset();
        // close() ends in the finished handler below, which finds shown empty and so sends nothing
        // to the model.
        box->close();
        box->deleteLater();
    }
    if (!request || box) return;
    shown = request->id;
    box =
        new PhoneAllowSheet(PairingAllowCard::question(request), PairingAllowCard::groupedCode(request->code), window);
    // Copied, because the snapshot behind request is replaced as the model changes while the sheet
    // is still open.
    const std::uint64_t id = request->id;
    connect(box, &QDialog::finished, this, [this, id](int result) {
        // Any way of closing it but Allow refuses the phone; an answered request is not answered twice.
        const bool allowed = result == QDialog::Accepted;
        if (shown == id) model.answer(allowed, id);
        shown.reset();
        if (box) box->deleteLater();
    });
    // open() returns at once, so the event loop keeps delivering changed and follow can withdraw
    // the sheet.
    box->open();
}

} // namespace qor

#include "moc_PhoneAllowAlert.cpp"
