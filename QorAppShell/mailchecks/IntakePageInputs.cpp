/*
 * Fills the inputs of the email intake page, so that the page reaches the mail checks, the store
 * and the range sheet through callbacks. If the store has no schedule model, the mailbox list and
 * its add action stay unset, while the mail and rules inputs are filled. Otherwise the list is
 * remembered when the page makes it, and adding a mailbox does nothing until then.
 */
#include "mailchecks/IntakePageInputs.h"

#include "appcore/LibraryLock.h"
#include "mailboxes/IntakeSourcesView.h"
#include "mailchecks/MailChecks.h"
#include "mailintake/IntakeRangeSheet.h"
#include "mailrules/IntakeRulesView.h"

#include <QPointer>

namespace qor {

EmailIntakePage::Inputs intakePageInputs(MailChecks& checks, std::shared_ptr<ImportStore> store,
                                         std::function<void(std::int64_t)> open,
                                         std::shared_ptr<const SymmetricKey> custodyKey) {
    // The callbacks can outlive the checks. The pointer then turns null, and new work or log
    // connections are dropped silently.
    QPointer<MailChecks> at(&checks);
    const IntakeMailWork work = [at](QObject* owner, std::function<void(std::stop_token)> run) {
        if (at) at->runMailWork(owner, std::move(run));
    };
    const auto unlocked = [] { return LibraryLock::shared().state() == LibraryLock::State::unlocked; };
    // Captures the shared pointer, so the store lives as long as the callback does.
    const IntakeSourcesModel::ImportFiles checked = [store](const IntakeLog::Files& files) {
        MailChecks::sendToImport(files, *store);
    };

    EmailIntakePage::Inputs inputs;
    inputs.mail.log = &MailChecks::intakeLog();
    inputs.mail.importFiles = &MailChecks::importStaged;
    inputs.mail.open = std::move(open);
    inputs.mail.unlocked = unlocked;
    inputs.mail.runMailWork = work;
    inputs.mail.followLog = [at](QObject* context, std::function<void()> heard) {
        if (at) QObject::connect(at, &MailChecks::logChanged, context, std::move(heard));
    };
    inputs.mail.custodyKey = [custodyKey] { return custodyKey; };
    inputs.scheduleModel = [store] { return MailChecks::modelFor(*store); };
    inputs.checkedFiles = checked;
    inputs.parts.rules = [store](QWidget* parent) -> QWidget* { return new IntakeRulesView(store, parent); };

    // The list works on the schedule's model, so its checks and the schedule's never run on one
    // mailbox together.
    std::shared_ptr<IntakeSourcesModel> model = MailChecks::modelFor(*store);
    if (!model) return inputs;
    // Two separate callbacks share this holder: one sets it, the other reads it. The QPointer
    // inside clears itself when the list is destroyed.
    auto sources = std::make_shared<QPointer<IntakeSourcesView>>();
    IntakeRangeFetch fetch;
    fetch.log = inputs.mail.log;
    fetch.unlocked = unlocked;
    inputs.parts.sources = [sources, model, checked, fetch, work, at](QWidget* parent) -> QWidget* {
        auto* view = new IntakeSourcesView(
            model, checked, parent,
            [fetch, work](std::shared_ptr<IntakeSourcesModel> shown, const MailSource& source,
                          const IntakeSourcesModel::ImportFiles& files, QWidget* over) -> QDialog* {
                return rangeSheetFor(std::move(shown), fetch, source, files, work, over);
            });
        view->setMailWork([at](QObject* owner, std::function<void(std::stop_token)> run,
                               std::function<void(std::exception_ptr)> done) {
            // When the checks are gone neither function is called, so done can't be relied on to
            // report the end.
            if (at) at->runMailWork(owner, std::move(run), std::move(done));
        });
        *sources = view;
        return view;
    };
    inputs.parts.addMailbox = [sources] {
        if (*sources) (*sources)->addMailbox();
    };
    return inputs;
}

} // namespace qor
