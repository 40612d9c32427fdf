// The e-mail intake page's buttons, menu commands and Check Mailboxes Now, over a real library.

#include "IntakeMailFixture.h"

#include "mailintake/EmailIntakePage.h"
#include "mailintake/IntakeMailModel.h"

#include <QPushButton>

namespace qor {
namespace {

// Adds nothing to the fixture; it gives the suite its name.
class EmailIntakePageTest : public test::IntakeMailFixture {};

// Walks one page through its states in order: without a mailbox editor, with one, checking without
// and then with a schedule model, and while e-mails are being added. Later steps rely on what
// earlier ones set up, such as the counters.
TEST_F(EmailIntakePageTest, ThePageOffersItsCommandsAndChecksThroughTheSchedulesModel) {
    int scheduleAsked = 0;
    // Atomic because the job raises it off the test's thread while waitFor() reads it.
    std::atomic<int> ran{0};
    int added = 0;
    EmailIntakePage::Inputs inputs;
    inputs.mail.log = log.get();
    inputs.mail.importFiles = importer();
    inputs.mail.unlocked = [] { return true; };
    inputs.mail.browse = [](SessionRequest) {};
    std::shared_ptr<IntakeSourcesModel> schedule;
    // Captures the schedule by reference, so the model assigned further down reaches the page
    // that's already built.
    inputs.scheduleModel = [&] {
        ++scheduleAsked;
        return schedule;
    };
    inputs.mail.runMailWork = [&](QObject* owner, std::function<void(std::stop_token)> work) {
        AppTasks::shared().longJob(
            owner,
            [&ran, work = std::move(work)](const LongJob& job) {
                // Counted before the work runs, so a count of 1 shows that the check began, not
                // that it finished.
                ++ran;
                work(job.stop());
            },
            [](const Outcome<Done>&) {});
    };
    EmailIntakePage bare(inputs);
    EXPECT_FALSE(bare.actions().newAction) << "no mailbox editor, no New";
    EXPECT_FALSE(bare.findChild<QPushButton*>(QStringLiteral("emailIntake.addSource"))->isEnabled());
    EXPECT_TRUE(bare.findChild<QWidget*>(QStringLiteral("emailIntake.sources")));

    inputs.parts.addMailbox = [&] { ++added; };
    EmailIntakePage page(inputs);
    const PageActionSet actions = page.actions();
    ASSERT_TRUE(actions.newAction);
    EXPECT_EQ(actions.newAction->title, QStringLiteral("Add Mailbox\u2026"));
    actions.newAction->run();
    page.findChild<QPushButton*>(QStringLiteral("emailIntake.addSource"))->click();
    // One call came from the menu action and one from the button, so both lead to the same
    // callback.
    EXPECT_EQ(added, 2);
    EXPECT_FALSE(actions.find || actions.back || actions.previous || actions.next || actions.view);
    ASSERT_TRUE(actions.file);
    ASSERT_EQ(actions.file->size(), 2);
    EXPECT_EQ((*actions.file)[0].title, QStringLiteral("Check Mailboxes Now"));
    EXPECT_EQ((*actions.file)[1].title, QStringLiteral("Add Email Files\u2026"));

    (*actions.file)[0].run();
    // Lets posted events run first, so that a check started by mistake has a chance to show in the
    // count.
    QApplication::processEvents();
    EXPECT_EQ(ran, 0) << "no schedule model: nothing to check";
    schedule =
        std::make_shared<IntakeSourcesModel>(IntakeSourcesModel::filing(LanedStore(*store), *log, [] { return true; }));
    (*actions.file)[0].run();
    ASSERT_TRUE(test::waitFor([&] { return ran == 1; }, test::patience)) << "the schedule's model checks as mail work";
    // The page asks for the model at each run of the command: the first answer was null, the
    // second the new model.
    EXPECT_EQ(scheduleAsked, 2);

    // With printing held, the added e-mail stays in progress, so the busy state can be examined
    // without a race.
    holdPrinting();
    // The spy is in place before the e-mail is taken, so it can't miss the change to the busy
    // state.
    QSignalSpy changed(&page, &EmailIntakePage::actionsChanged);
    ASSERT_TRUE(
        page.mailView()->take({IntakeSource::data(test::plainEmail(test::invoiceHeaders, "Amount due: $42.10"))}));
    ASSERT_TRUE(printingHeld());
    ASSERT_TRUE(test::waitFor([&] { return page.actions().file->size() == 1; }, test::patience));
    auto* upload = page.findChild<QPushButton*>(QStringLiteral("emailIntake.upload"));
    EXPECT_FALSE(upload->isEnabled());
    EXPECT_EQ(upload->text(), QStringLiteral("Adding\u2026"));
    EXPECT_EQ(upload->toolTip(), QStringLiteral("Emails are being added"));
    EXPECT_GE(changed.count(), 1);
    releasePrinting();
    // Once printing goes on and the e-mail is done, both file commands are back and the button
    // works again.
    ASSERT_TRUE(test::waitFor([&] { return page.actions().file->size() == 2; }, test::printPatience));
    EXPECT_TRUE(upload->isEnabled());
}

} // namespace
} // namespace qor
