/*
 * Builds the intake page from the parts handed in and keeps its upload button and menu commands in
 * step with the mail model. The constructor stacks the header, the mail view, and either the
 * supplied mailbox and rules widgets or a muted label in their place. After that, the model's
 * signals drive follow(), which copies its working flag into the button and into the member that
 * actions() reads. A change of that flag emits actionsChanged, the cue to ask for actions() again.
 */
#include "mailintake/EmailIntakePage.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "controls/PageBody.h"
#include "controls/PageHeader.h"
#include "controls/ToneLabel.h"
#include "mailintake/IntakeMailModel.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {
namespace {

QWidget* later(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new ToneLabel(
        text, appBodyFont(), [] { return Theme::mutedForeground(); }, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// The parameter is moved into the member first, so the body reads inputs and never in.
EmailIntakePage::EmailIntakePage(Inputs in, QWidget* parent) : QWidget(parent), inputs(std::move(in)) {
    setObjectName(QStringLiteral("emailIntake.page"));
    setAccessibleName(QStringLiteral("Email Intake"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(1280, 24, true, this);
    outer->addWidget(body);

    auto* header = new PageHeader(QStringLiteral("Email Intake"), QStringLiteral("Documents arriving by mail."), body);
    upload = makeButton(QStringLiteral("Add .eml\u2026"), ButtonVariant::outline, true, header);
    upload->setObjectName(QStringLiteral("emailIntake.upload"));
    addSource = makeButton(QStringLiteral("Add Mailbox\u2026"), ButtonVariant::primary, true, header);
    addSource->setObjectName(QStringLiteral("emailIntake.addSource"));
    addSource->setToolTip(QStringLiteral("Connect a mailbox to check for PDFs"));
    // An empty function means no mailbox editor was supplied: the button stays visible but
    // disabled, and its tooltip is replaced.
    addSource->setEnabled(static_cast<bool>(inputs.parts.addMailbox));
    if (!inputs.parts.addMailbox) addSource->setToolTip(QStringLiteral("Mailboxes come later."));
    header->actions()->addWidget(upload);
    header->actions()->addWidget(addSource);
    body->addSection(header);

    mail = new IntakeMailView(inputs.mail, body);
    body->addSection(mail);
    body->addSection(inputs.parts.sources
                         ? inputs.parts.sources(body)
                         : later(QStringLiteral("Mailboxes come later."), QStringLiteral("emailIntake.sources"), body));
    body->addSection(inputs.parts.rules
                         ? inputs.parts.rules(body)
                         : later(QStringLiteral("Rules come later."), QStringLiteral("emailIntake.rules"), body));
    body->column()->addStretch(1);

    connect(upload, &QPushButton::clicked, mail, &IntakeMailView::chooseFiles);
    connect(addSource, &QPushButton::clicked, this, &EmailIntakePage::addMailbox);
    connect(mail->model(), &IntakeMailModel::stateChanged, this, &EmailIntakePage::follow);
    connect(mail->model(), &QAbstractItemModel::modelReset, this, &EmailIntakePage::follow);
    // Sets the first tooltip and picks up work that is already running. Nobody can be connected to
    // actionsChanged yet, so a new page's owner has to read actions() once itself.
    follow();
}

void EmailIntakePage::follow() {
    const bool now = mail->model()->working();
    upload->setText(now ? QStringLiteral("Adding\u2026") : QStringLiteral("Add .eml\u2026"));
    upload->setToolTip(now ? QStringLiteral("Emails are being added")
                           : QStringLiteral("Add emails saved from your mail program"));
    upload->setEnabled(!now);
    // The member is updated before the signal goes out, so a listener calling actions() at once
    // gets the new set. Going from false to true emits; a second true does not.
    if (std::exchange(working, now) != now) emit actionsChanged();
}

void EmailIntakePage::addMailbox() {
    if (inputs.parts.addMailbox) inputs.parts.addMailbox();
}

void EmailIntakePage::checkMailboxesNow() {
    std::shared_ptr<IntakeSourcesModel> model = inputs.scheduleModel ? inputs.scheduleModel() : nullptr;
    if (!model) return;
    // The check goes on after the page is left; its model and the log record what it does.
    static QObject* const nobody = new QObject;
    // The work captures the model's shared pointer and a copy of the callback, not this, so
    // neither depends on the page still existing.
    mail->runMailWork(nobody,
                      [model, send = inputs.checkedFiles](std::stop_token stop) { model->checkAll(send, stop); });
}

// A snapshot: the entries depend on the working flag at the time of the call, and two of them
// capture this, so the set must not be run after the page is gone.
PageActionSet EmailIntakePage::actions() const {
    PageActionSet set;
    if (inputs.parts.addMailbox)
        set.newAction = PageAction{QStringLiteral("Add Mailbox\u2026"),
                                   [this] { const_cast<EmailIntakePage*>(this)->addMailbox(); }, std::nullopt, false};
    QList<PageAction> file{{QStringLiteral("Check Mailboxes Now"),
                            [this] { const_cast<EmailIntakePage*>(this)->checkMailboxesNow(); }, std::nullopt, false}};
    // While emails are being added the command is left out, not shown disabled.
    if (!working)
        file.append(
            {QStringLiteral("Add Email Files\u2026"), [view = mail] { view->chooseFiles(); }, std::nullopt, false});
    set.file = file;
    return set;
}

} // namespace qor

#include "moc_EmailIntakePage.cpp"
