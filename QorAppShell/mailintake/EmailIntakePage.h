#pragma once

// The e-mail intake page: the drop zone with the e-mails handled this session, the connected
// mailboxes and the mail rules on one scrolling page, with Add .eml… and Add Mailbox… beside its
// title and its commands for the menus (New adds a mailbox; File offers Check Mailboxes Now and,
// while no e-mails are being added, Add Email Files…).

#include "controls/PageAction.h"
#include "mailintake/IntakeMailView.h"

#include <imap/IntakeSourcesModel.h>

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace qor {

class EmailIntakePage : public QWidget {
    Q_OBJECT
public:
    // The parts other areas make: the mailbox list (with its Add Mailbox… editor) and the rules.
    struct Parts {
        std::function<QWidget*(QWidget* parent)> sources;
        std::function<void()> addMailbox;
        std::function<QWidget*(QWidget* parent)> rules;
    };
    struct Inputs {
        IntakeMailInputs mail;
        // The check schedule's mailbox model of this library, or none (then nothing is checked).
        std::function<std::shared_ptr<IntakeSourcesModel>()> scheduleModel;
        // Hears the files a check has sealed into the library.
        IntakeSourcesModel::ImportFiles checkedFiles;
        Parts parts;
    };

    explicit EmailIntakePage(Inputs inputs, QWidget* parent = nullptr);

    PageActionSet actions() const;
    IntakeMailView* mailView() const { return mail; }
    void checkMailboxesNow();
    void addMailbox();

signals:
    void actionsChanged();

private:
    void follow();

    Inputs inputs;
    IntakeMailView* mail;
    QPushButton* upload;
    QPushButton* addSource;
    bool working = false;
};

} // namespace qor
