// The notebook model over a real library: names, the hundred-source limit, studio jobs streaming,
// stopped, failing and refused, notes kept from answers, and what the rest of the application
// reads while a job runs.

#include "guitesting/ChatTestSupport.h"
#include "models/ModeSwitching.h"
#include "notebooks/NotebookModel.h"
#include "shell/QuorrelScenes.h"

#include <store/custody/CustodyStore.h>
#include <store/records/NotebookStore.h>
#include <store/documents/LibraryRowStore.h>

#include <QSignalSpy>
#include <QorInference/ModelStore.h>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

// Runs a NotebookModel on the library that ChatLibraryTest sets up. A test puts its documents into
// the store first, then builds the model with makeNotebooks or openNotebook, and calls settle
// after a change before it reads what came of it. Jobs are waited for with waitForJobEnd instead,
// because they outlast a plain load.
class NotebookModelTest : public ChatLibraryTest {
protected:
    void TearDown() override {
        // The order matters: opening the gate first lets go of whatever still waits on it, then
        // the model goes, and the base comes last because the model works on its store.
        gate.open();
        notebooks.reset();
        ChatLibraryTest::TearDown();
    }
    NotebookModel& makeNotebooks() {
        // The model gets a callback, not an asker, so a test can change ready after the model is
        // built. While ready is false the callback gives nullopt, and a job is refused for want of
        // models.
        notebooks = std::make_unique<NotebookModel>(
            store, [this]() -> std::optional<Asker> { return ready ? std::optional<Asker>(asker()) : std::nullopt; });
        settle();
        return *notebooks;
    }
    void settle() {
        // A fatal assertion leaves only the function it stands in, so after a timeout here the
        // test is marked failed but its next lines still run.
        ASSERT_TRUE(waitFor([this] { return !notebooks->loading(); }, 5000));
    }
    // A notebook holding the documents, open.
    NotebookModel& openNotebook(const std::vector<std::int64_t>& documents) {
        // The notebook is stored before the model exists, so the model's first load finds it. No
        // open call follows: the model opens the stored notebook by itself, and the tests read its
        // sources straight away.
        const std::int64_t id = store->notebooks().createNotebook("Taxes 2025");
        store->notebooks().addNotebookSources(documents, id);
        return makeNotebooks();
    }
    bool waitForJobEnd() {
        // The spy sees only signals sent after it is made, so call this before the event loop has
        // had a chance to deliver the end of the job. An end that has already passed would run
        // into the ten-second timeout.
        QSignalSpy ended(notebooks.get(), &NotebookModel::jobEnded);
        // The end of the job is not enough for reading items; the load that follows it has to
        // finish too.
        return ended.wait(10000) && waitFor([this] { return !notebooks->loading(); }, 5000);
    }

    std::unique_ptr<NotebookModel> notebooks;
};

TEST_F(NotebookModelTest, AnEmptyLibraryOpensNothing) {
    NotebookModel& model = makeNotebooks();
    EXPECT_TRUE(model.notebooks().empty());
    EXPECT_FALSE(model.notebook());
    EXPECT_EQ(model.chat(), nullptr);
    EXPECT_EQ(model.page(), NotebookPage::chat());
    // With no notebook open the request is dropped silently, unlike the refusals for missing
    // models or sources, which set a problem text.
    model.makeMindMap();
    EXPECT_FALSE(model.working());
    EXPECT_FALSE(model.problem());
}

TEST_F(NotebookModelTest, NamesAreTrimmedCutAndNeverBlank) {
    struct Case {
        QString typed;
        QString stored;
    };
    const QString long300 = QString(299, QLatin1Char('a')) + QStringLiteral("é");
    // The last case is 254 letters, then e, a combining accent and x, 257 code units in all. A
    // plain cut at 255 would part the e from its accent, so the stored name runs to 256 units and
    // loses only the x. The case before it is cut among its 299 plain letters and ends at exactly
    // 255.
    const Case cases[] = {
        {QStringLiteral("  \n\t "), QStringLiteral("Untitled Notebook")},
        {QStringLiteral("  Steuern 2025\n"), QStringLiteral("Steuern 2025")},
        {long300, long300.left(255)},
        // A cut never splits what a person sees as one character.
        {QString(254, QLatin1Char('b')) + QStringLiteral("e\u0301x"),
         QString(254, QLatin1Char('b')) + QStringLiteral("e\u0301")},
    };
    for (const Case& c : cases) EXPECT_EQ(NotebookModel::notebookName(c.typed), c.stored);

    NotebookModel& model = makeNotebooks();
    model.createNotebook(QStringLiteral("Older"));
    settle();
    // Each creation settles before the next, which fixes the order: the newer notebook is the open
    // one and stands first in the list.
    model.createNotebook(QStringLiteral("   "));
    settle();
    ASSERT_TRUE(model.notebook());
    EXPECT_EQ(model.notebook()->name, "Untitled Notebook");
    ASSERT_EQ(model.notebooks().size(), 2u);
    EXPECT_EQ(model.notebooks().front().name, "Untitled Notebook");
    // Opening moves a notebook to the top.
    model.open(model.notebooks().back().id);
    settle();
    EXPECT_EQ(model.notebooks().front().name, "Older");
    model.renameNotebook(QStringLiteral("  Rent  "));
    settle();
    EXPECT_EQ(model.notebook()->name, "Rent");
    // An id not in the list opens nothing.
    model.open(987654);
    settle();
    EXPECT_FALSE(model.notebook());
}

TEST_F(NotebookModelTest, ANotebookTakesAHundredSourcesAndSaysHowManyDidNotFit) {
    std::vector<std::int64_t> documents;
    for (int i = 0; i < 103; ++i) {
        const std::string name = "Beleg " + std::to_string(i) + " März.pdf";
        std::string sha = std::to_string(1000 + i);
        // Pads the four-digit number to 64 characters, the length of a SHA-256 in hex, so each
        // document has a hash of its own, from 1000bbb… to 1102bbb….
        sha.resize(64, 'b');
        ASSERT_TRUE(store->documents().addDocument(sha, name, 1000, "ready", "test", {}));
    }
    for (const LibraryRow& row : store->rows().libraryRows()) documents.push_back(row.id);
    ASSERT_EQ(documents.size(), 103u);
    // Counted after the documents went in, so the comparison at the end covers only what the
    // notebook itself does.
    const std::int64_t custody = static_cast<std::int64_t>(store->custody().custodyTypes().size());
    NotebookModel& model = openNotebook({documents.begin(), documents.begin() + 98});
    ASSERT_EQ(model.sources().size(), 98u);
    // Five more are offered to a notebook of 98: two fill it to 100 and three are left over, the
    // number the message names.
    model.addDocuments({documents.begin() + 98, documents.end()});
    settle();
    EXPECT_EQ(model.sources().size(), 100u);
    EXPECT_EQ(model.problem(), QStringLiteral("3 didn't fit: a notebook holds 100 documents."));
    model.dismissProblem();
    // Both are sources already, so even a full notebook does not report them as left out. The
    // earlier message is dismissed first, or it could be mistaken for a new one.
    model.addDocuments({documents[0], documents[1]});
    settle();
    EXPECT_FALSE(model.problem());
    // Switching a source off reaches the chat at once; nothing enters the custody log.
    model.setSource(documents[0], false);
    settle();
    EXPECT_EQ(model.enabledSources().size(), 99u);
    ASSERT_TRUE(model.chat()->sources);
    EXPECT_EQ(model.chat()->sources->size(), 99u);
    model.removeSources({documents[1], documents[2]});
    settle();
    // 100 less the two removed. The source switched off above still counts, as it is only left out
    // of the questions.
    EXPECT_EQ(model.sources().size(), 98u);
    EXPECT_EQ(static_cast<std::int64_t>(store->custody().custodyTypes().size()), custody);
}

TEST_F(NotebookModelTest, AStoppedReportKeepsNothingAndIgnoresWhatTheServiceStillSends) {
    NotebookModel& model = openNotebook({addSaved("Lease", "# Lease\nRent is 900 € a month.")});
    pieces = {"# Rent\n", "Late line\n", "end"};
    // Keeps the job from finishing, so the test can stop it after its first text has arrived.
    hold = true;
    // The count is static and not tied to this model, so the test compares it with its earlier
    // value and not with zero.
    const int before = NotebookModel::studioJobsRunning();
    model.makeReport(NotebookStudio::ReportFormat::briefing, QString());
    EXPECT_EQ(model.working(), QStringLiteral("Writing a report…"));
    // The working text and the count are already set when makeReport returns; the event loop has
    // not run in between.
    EXPECT_EQ(NotebookModel::studioJobsRunning(), before + 1);
    ASSERT_TRUE(waitFor([&] { return !model.partial().isEmpty(); }, 10000));
    // A second job waits for the first.
    model.makeMindMap();
    EXPECT_EQ(model.working(), QStringLiteral("Writing a report…"));
    // Deleting the notebook is refused while it works, as the page's controls are.
    model.deleteNotebook();
    model.stopStudioJob();
    // Stopping clears the working text and the partial text at once, while the job itself ends
    // later. The same checks come again after that end, to show that pieces arriving late bring
    // nothing back.
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.partial(), QString());
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.partial(), QString());
    EXPECT_FALSE(model.problem());
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(store->notebooks().notebookItems(model.notebook()->id).empty());
    // Still one notebook, so the deletion asked for during the job was dropped and not merely put
    // off until its end.
    EXPECT_EQ(store->notebooks().notebooks().size(), 1u);
    EXPECT_EQ(NotebookModel::studioJobsRunning(), before);
}

TEST_F(NotebookModelTest, AFinishedReportIsStoredAndShown) {
    NotebookModel& model = openNotebook({addSaved("Lease", "# Lease\nRent is 900 € a month.")});
    pieces = {"# Rent\n", "Rent is 900 € [1].\n"};
    model.makeReport(NotebookStudio::ReportFormat::briefing, QStringLiteral("Short, please."));
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(model.working());
    EXPECT_FALSE(model.problem());
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].kind, NotebookItem::Kind::report);
    // A finished job turns the page to its new item, whereas a note kept from an answer leaves the
    // page on the chat.
    EXPECT_EQ(model.page(), NotebookPage::item(model.items()[0].id));
    EXPECT_NE(model.partial(), QString()); // left in place when a job ends by itself
}

TEST_F(NotebookModelTest, JobsAreRefusedWithoutModelsOrSourcesAndAFailureIsSaid) {
    const std::int64_t lease = addSaved("Lease", "Rent is 900 € a month.");
    NotebookModel& model = openNotebook({lease});
    ready = false;
    model.makeMindMap();
    EXPECT_FALSE(model.working());
    EXPECT_EQ(model.problem(), NotebookModel::needsModelsText());
    // It says what this build does: one that downloads nothing names the folder the files go in.
    EXPECT_EQ(model.problem()->contains(QStringLiteral("Download them")), ModelStore{}.canDownload());
    EXPECT_TRUE(model.needsModels());
    model.setSource(lease, false);
    // Switching a source takes the old refusal away immediately, before the change has settled.
    EXPECT_FALSE(model.problem());
    EXPECT_FALSE(model.needsModels());
    settle();
    ready = true;
    // The models are back, but the notebook's one source is switched off, which counts as having
    // none.
    model.makeMindMap();
    EXPECT_EQ(model.problem(), NotebookModel::noSourcesText);
    EXPECT_FALSE(model.working());

    model.setSource(lease, true);
    settle();
    failure = true;
    const int before = NotebookModel::studioJobsRunning();
    model.makeReport(NotebookStudio::ReportFormat::faq, QString());
    // A failing job sends jobEnded as well, so the same wait serves. It leaves a message, no item,
    // and the running count back where it was.
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(model.working());
    ASSERT_TRUE(model.problem());
    EXPECT_EQ(*model.problem(), NotebookModel::studioFailedText);
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(NotebookModel::studioJobsRunning(), before);
}

TEST_F(NotebookModelTest, TheAIModeStaysWhileAStudioJobRuns) {
    QuorrelScenes scenes;
    const auto reason = modeSwitchRefusal;
    NotebookModel& model = openNotebook({addSaved("Lease", "Rent is 900 € a month.")});
    hold = true;
    model.makeReport(NotebookStudio::ReportFormat::briefing, QString());
    EXPECT_EQ(reason(), QStringLiteral("An answer is being written. Switch once it's done."));
    // Stopping alone is not taken as the end: the refusal is expected to be gone only once
    // jobEnded has come.
    model.stopStudioJob();
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(reason(), std::nullopt);
}

TEST_F(NotebookModelTest, AKeptAnswerListsItsSourcesWhileTheNoteStaysShort) {
    ChatTurn turn;
    turn.question = "What is the rent?";
    const auto cited = [](std::int64_t number, const std::string& name) {
        Citation citation;
        citation.number = number;
        // The ids 11 and 12 belong to no document saved here; the note's list is written from the
        // number and the name alone.
        citation.documentID = 10 + number;
        citation.name = name;
        return citation;
    };
    turn.citations = {cited(1, "Lease.pdf"), cited(2, "Übergabe.pdf")};
    turn.answer = "The rent is 900 € [1], paid on the first [2].";
    EXPECT_EQ(NotebookModel::noteText(turn),
              QString::fromStdString(turn.answer) + QStringLiteral("\n\n[1] Lease.pdf\n[2] Übergabe.pdf"));
    // The answer is 9964 + 6 = 9970 characters. The full list would add 32 and make 10002, which
    // is too long for a note, so the short closing line of 12 stands in for it and the note ends
    // at 9982.
    turn.answer = std::string(9964, 'x') + "[1][2]";
    EXPECT_EQ(NotebookModel::noteText(turn), QString::fromStdString(turn.answer) + QStringLiteral("\nAnd 2 more."));

    NotebookModel& model = openNotebook({addSaved("Lease", "Rent is 900 € a month.")});
    const std::int64_t custody = static_cast<std::int64_t>(store->custody().custodyTypes().size());
    turn.answer = "The rent is 900 € [1].";
    model.saveNote(turn);
    settle();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].kind, NotebookItem::Kind::note);
    EXPECT_EQ(model.items()[0].title, "What is the rent?");
    EXPECT_EQ(model.page(), NotebookPage::chat());
    // A blank title renames nothing; a kept note makes its question ready again.
    model.renameItem(model.items()[0].id, QStringLiteral(" \n"));
    settle();
    // The title is still the question, which the note took over when it was saved.
    EXPECT_EQ(model.items()[0].title, "What is the rent?");
    model.makeAgain(model.items()[0]);
    EXPECT_EQ(model.chat()->draft(), QStringLiteral("What is the rent?"));
    model.deleteItem(model.items()[0].id);
    settle();
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(static_cast<std::int64_t>(store->custody().custodyTypes().size()), custody);
}

TEST_F(NotebookModelTest, AMindMapNodeBecomesAQuestionWithoutItsMarks) {
    EXPECT_EQ(NotebookModel::plainLabel(QStringLiteral("**Miete** _März_ `2024` — 900 €")),
              QStringLiteral("Miete März 2024 — 900 €"));
    NotebookModel& model = openNotebook({addSaved("Lease", "Rent is 900 € a month.")});
    model.discussMapNode(QStringLiteral("*Deposit*"), QStringLiteral("__Lease__"));
    EXPECT_EQ(model.chat()->draft(),
              QStringLiteral("Discuss what these sources say about Deposit, in the larger context of Lease."));
    // The new draft replaces the one before it. Without a parent label the sentence stops after
    // the node and leaves out the larger context.
    model.discussMapNode(QStringLiteral("Keys"), std::nullopt);
    EXPECT_EQ(model.chat()->draft(), QStringLiteral("Discuss what these sources say about Keys."));
}

} // namespace
} // namespace qor::test
