// The chat pane and the ask page over a real library: conversations by day, sending, the
// streamed answer on screen, stop, starter prompts, renaming and deleting from the list.

#include "appcore/AppSettings.h"
#include "chat/AnswerView.h"
#include "appearance/AppStyle.h"
#include "theme/Theme.h"
#include "chat/AskPage.h"
#include "chat/ChatMemorySettings.h"
#include "chat/ChatModel.h"
#include "chat/ChatPane.h"
#include "guitesting/ChatTestSupport.h"
#include "chat/ConversationList.h"
#include "chat/SourceCards.h"
#include "chat/StarterPrompts.h"
#include "guitesting/TestSupport.h"
#include <store/records/ChatStore.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace qor::test {
namespace {

QDateTime at(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

TEST(ChatBuckets, ByCalendarDay) {
    const QDateTime now = at(2026, 3, 10, 0, 5);
    const struct {
        QDateTime updated;
        ChatBucket bucket;
    } cases[] = {
        {at(2026, 3, 10, 0, 1), ChatBucket::today}, {at(2026, 3, 9, 23, 59), ChatBucket::yesterday},
        {at(2026, 3, 4, 12, 0), ChatBucket::week},  {at(2026, 3, 3, 23, 59), ChatBucket::older},
        {at(2026, 3, 12, 9, 0), ChatBucket::today}, // the clock was set back
        {at(2025, 3, 10, 0, 5), ChatBucket::older},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatBucket(c.updated, now), c.bucket) << c.updated.toString(Qt::ISODate).toStdString();

    // Only non-empty buckets, in order, each keeping the list's order.
    const auto stamp = [](const QDateTime& time) { return static_cast<double>(time.toSecsSinceEpoch()); };
    const std::vector<ChatSummary> chats{{3, "c", stamp(at(2026, 3, 10, 0, 2))},
                                         {2, "b", stamp(at(2026, 3, 10, 0, 1))},
                                         {1, "a", stamp(at(2026, 1, 1, 8, 0))}};
    const auto buckets = chatBuckets(chats, now);
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].first, ChatBucket::today);
    EXPECT_EQ(buckets[0].second.size(), 2u);
    EXPECT_EQ(buckets[0].second[0].id, 3);
    EXPECT_EQ(buckets[1].first, ChatBucket::older);
    EXPECT_TRUE(chatBuckets({}, now).empty());
    EXPECT_EQ(ConversationList::deleteMessage({1, "", 0}),
              QStringLiteral("\u201cUntitled\u201d and its answers are deleted. This can't be undone."));
}

class AskPageTest : public ChatLibraryTest {
protected:
    void TearDown() override {
        page.reset();
        ChatLibraryTest::TearDown();
    }
    AskPage& openPage() {
        ChatModel& chat = makeModel();
        page = std::make_unique<AskPage>(
            &chat, [this](std::int64_t id) { opened.push_back(id); }, [] {});
        page->resize(1100, 760);
        page->show();
        // The conversation column comes a turn after the page.
        EXPECT_TRUE(waitFor([&] { return page->findChild<ChatPane*>() != nullptr; }, 10000));
        return *page;
    }
    // A fresh page on the saved turn, with its first source's card asked for; null when the answer
    // never showed.
    AnswerView* openFirstSource(std::int64_t turn) {
        AskPage& ask = openPage();
        model->open(turn);
        if (!waitFor([&] { return !model->turns().empty() && !ask.findChildren<AnswerView*>().isEmpty(); }))
            return nullptr;
        auto* view = ask.findChildren<AnswerView*>().first();
        view->handleLink(QStringLiteral("quorrel-cite://1"));
        return view;
    }
    QStringList listTexts() {
        QStringList texts;
        QListWidget* list = page->conversations()->list();
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }

    std::unique_ptr<AskPage> page;
    std::vector<std::int64_t> opened;
};

TEST_F(AskPageTest, AStarterQuestionIsSentAndItsAnswerStreamsOnScreen) {
    AskPage& ask = openPage();
    ASSERT_TRUE(waitFor([&] { return listTexts() == QStringList{"No conversations yet"}; }));
    auto* starters = ask.findChild<StarterPrompts*>();
    ASSERT_TRUE(starters && starters->isVisible());
    EXPECT_EQ(starters->header(), QStringLiteral("Ask anything, or start with one of these to search your documents."));
    ask.findChildren<QPushButton*>(QStringLiteral("ask.starter"))[1]->click();
    EXPECT_TRUE(model->searchesDocuments());
    EXPECT_EQ(ask.pane()->questionField()->toPlainText(), QStringLiteral("How much did I spend last month?"));
    EXPECT_EQ(starters->header(), QStringLiteral("Ask a question about your documents, or start with one of these."));
    EXPECT_TRUE(model->turns().empty()); // nothing asked yet
    // The window's menus: New Chat while idle, View > Stop with Ctrl+. while an answer is written.
    const auto offered = [&] {
        const PageActionSet set = ask.actions();
        QStringList titles;
        if (set.newAction) titles << QStringLiteral("new:") + set.newAction->title;
        for (const PageAction& item : set.view.value_or(QList<PageAction>{}))
            titles << QStringLiteral("view:") + item.title + u' ' + item.shortcut.value_or(QKeySequence()).toString();
        return titles;
    };
    EXPECT_EQ(offered(), QStringList{"new:New Chat"});

    hold = true;
    model->setSearchesDocuments(false);
    auto* send = ask.findChild<QToolButton*>(QStringLiteral("ask.submit"));
    ASSERT_TRUE(send->isEnabled());
    send->click();
    ASSERT_TRUE(waitFor([&] { return model->partial() == QStringLiteral("The answer "); }, 5000));
    auto* stop = ask.findChild<QToolButton*>(QStringLiteral("ask.stop"));
    EXPECT_TRUE(stop->isVisible());
    EXPECT_FALSE(send->isVisible());
    EXPECT_FALSE(ask.newChatButton()->isEnabled());
    EXPECT_FALSE(starters->isVisible());
    auto* streamed = ask.pane()->findChild<QTextEdit*>();
    ASSERT_TRUE(streamed && streamed->isVisible());
    EXPECT_EQ(streamed->toPlainText(), QStringLiteral("The answer  \u258D"));
    EXPECT_EQ(ask.pane()->placeholder(), QStringLiteral("Wait for the answer, or press Stop…"));
    EXPECT_EQ(offered(), QStringList{"view:Stop Ctrl+."});
    EXPECT_TRUE(waitFor([&] { return listTexts() == QStringList{"Answering your first question…"}; }))
        << listTexts().join(u'|').toStdString();
    EXPECT_TRUE(ask.pane()->statusLine().contains(QStringLiteral("The first question after opening the app")));

    // Typing while the answer runs sends nothing and keeps the draft.
    QTest::keyClicks(ask.pane()->questionField(), QStringLiteral("next"));
    QTest::keyClick(ask.pane()->questionField(), Qt::Key_Return);
    EXPECT_EQ(model->draft(), QStringLiteral("next"));

    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->pending(); }, 10000));
    EXPECT_TRUE(send->isVisible());
    EXPECT_TRUE(ask.newChatButton()->isEnabled());
    EXPECT_EQ(offered(), QStringList{"new:New Chat"});
    ASSERT_EQ(model->turns().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return listTexts() == QStringList({"Today", "How much did I spend last month?"}); }));
    EXPECT_EQ(ask.pane()->placeholder(), QStringLiteral("Ask a follow-up…"));
    // Once a question has been answered the models are loaded: the next wait says nothing of it.
    EXPECT_EQ(ask.pane()->statusLine(), QStringLiteral("Writing the answer…"));
}

// Stop mid-answer: the question and what was written stay on screen, marked as not saved, the
// question goes back into the empty composer, the starter prompts stay hidden, and the answer's late end
// changes none of it.
// The next start reads the settings file afresh, which gives a Bool back as its text: the switch
// is there as the person left it.
TEST_F(AskPageTest, TheSearchSwitchIsAsItWasLeftAfterARestart) {
    const auto reopened = [this] {
        page.reset();
        return openPage().findChild<QPushButton*>(QStringLiteral("ask.search"));
    };
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "left on" : "left off");
        QPushButton* toggle = reopened();
        ASSERT_TRUE(toggle);
        ASSERT_NE(toggle->isChecked(), on);
        toggle->click();
        ASSERT_EQ(model->searchesDocuments(), on);
        readSettingsAsTheNextStart();
        const QVariant stored = AppSettings::shared().value(ChatModel::searchesDocumentsKey);
        ASSERT_EQ(stored.typeId(), QMetaType::QString);
        ASSERT_EQ(stored.toString(), on ? QStringLiteral("true") : QStringLiteral("false"));
        toggle = reopened();
        ASSERT_TRUE(toggle);
        EXPECT_EQ(model->searchesDocuments(), on);
        EXPECT_EQ(toggle->isChecked(), on);
        EXPECT_EQ(toggle->text(), on ? QStringLiteral("Searching documents") : QStringLiteral("Search documents"));
    }
}

TEST_F(AskPageTest, StopKeepsTheQuestionAndTheWrittenTextOnScreen) {
    AskPage& ask = openPage();
    hold = true;
    const QString question = QStringLiteral("Wie hoch war die Miete im März?");
    model->ask(question, false);
    ASSERT_TRUE(waitFor([&] { return model->partial() == QStringLiteral("The answer "); }, 5000));
    QSignalSpy ended(model.get(), &ChatModel::answerEnded);
    ask.findChild<QToolButton*>(QStringLiteral("ask.stop"))->click();
    const auto stoppedTexts = [&] {
        QStringList texts;
        auto* note = ask.findChild<QLabel*>(QStringLiteral("ask.stopped"));
        if (!note || !note->isVisibleTo(&ask)) return texts;
        for (const QWidget* part : note->parentWidget()->findChildren<QWidget*>()) {
            if (!part->isVisibleTo(&ask)) continue;
            // The question is shown by its bubble, which is named for it.
            if (const auto* label = qobject_cast<const QLabel*>(part); label && !label->text().isEmpty())
                texts << label->text();
            else if (part->accessibleName().startsWith(QStringLiteral("You: ")))
                texts << part->accessibleName().mid(5);
        }
        texts.sort();
        return texts;
    };
    QStringList shown{question, QStringLiteral("The answer"),
                      QStringLiteral("Stopped. This part of the answer isn't saved.")};
    shown.sort();
    EXPECT_EQ(stoppedTexts(), shown);
    EXPECT_EQ(ask.pane()->questionField()->toPlainText(), question);
    auto* starters = ask.findChild<StarterPrompts*>();
    EXPECT_FALSE(starters->isVisibleTo(&ask)); // the chat has a turn on screen, if not a saved one
    ASSERT_TRUE(ended.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(stoppedTexts(), shown);
    EXPECT_FALSE(starters->isVisibleTo(&ask));
    EXPECT_TRUE(model->turns().empty());
}

TEST_F(AskPageTest, ShiftReturnAddsALineAndABlankDraftIsNeverSent) {
    AskPage& ask = openPage();
    QPlainTextEdit* field = ask.pane()->questionField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(ask.findChild<QToolButton*>(QStringLiteral("ask.submit"))->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(model->pending());
    field->clear();
    QTest::keyClicks(field, QStringLiteral("Line one"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(model->draft(), QStringLiteral("Line one\n"));
    QTest::keyClicks(field, QStringLiteral("two"));
    // Alt+Return too, the key the field's tooltip names.
    EXPECT_TRUE(field->toolTip().contains(QStringLiteral("Alt+Return adds a line"))) << field->toolTip().toStdString();
    QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClicks(field, QStringLiteral("three"));
    QSignalSpy ended(model.get(), &ChatModel::answerEnded);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_EQ(model->turns().back().question, "Line one\ntwo\nthree");
    EXPECT_EQ(model->draft(), QString());
}

// A question of one paragraph that wraps in a narrow window grows the field by its lines, up to
// five, so no line is cut across; a wider window takes them back.
// The Ask button stands out while it can ask, and less than that while it can't, in both appearances;
// while it can't, its arrow still reads on its greyed face, as a greyed button's label does.
TEST_F(AskPageTest, TheAskButtonStandsOutOnlyWhileItCanAsk) {
    AskPage& ask = openPage();
    auto* send = ask.findChild<QToolButton*>(QStringLiteral("ask.submit"));
    QPlainTextEdit* field = ask.pane()->questionField();
    const auto standing = [&] {
        QApplication::processEvents();
        const QImage shot = send->grab().toImage();
        const QColor fill = shot.pixelColor(6, 16);
        const QColor behind =
            send->parentWidget()->grab().toImage().pixelColor(send->geometry().topLeft() + QPoint(1, 1));
        return Theme::contrastRatio(fill, behind);
    };
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        SCOPED_TRACE(AppAppearances::rawValue(appearance).toStdString());
        AppAppearances::apply(appearance);
        field->clear();
        ASSERT_FALSE(send->isEnabled());
        const double disabled = standing();
        const QImage greyed = send->grab().toImage();
        const QColor face = greyed.pixelColor(6, 16);
        double arrow = 1.0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) arrow = std::max(arrow, Theme::contrastRatio(greyed.pixelColor(x, y), face));
        EXPECT_GE(arrow, 3.0) << "the disabled arrow fades into its face";
        QTest::keyClicks(field, QStringLiteral("What did I spend on fuel?"));
        ASSERT_TRUE(send->isEnabled());
        EXPECT_GT(standing(), disabled + 1.0);
    }
    AppAppearances::apply(AppAppearance::light);
}

TEST_F(AskPageTest, AWrappedQuestionShowsEachOfItsLines) {
    AskPage& ask = openPage();
    QPlainTextEdit* field = ask.pane()->questionField();
    field->setPlainText(QStringLiteral("Discuss what these sources say about Mileage: 83,211 miles, in the larger "
                                       "context of Costs and Repairs of the car."));
    const auto lines = [&] {
        int count = 0;
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            count += block.layout()->lineCount();
        return count;
    };
    for (const int width : {1100, 760}) {
        ask.resize(width, 760);
        EXPECT_TRUE(waitFor(
            [&] {
                return field->verticalScrollBar()->maximum() == 0 &&
                       field->viewport()->height() >= lines() * field->fontMetrics().lineSpacing();
            },
            5000))
            << width << ": " << lines() << " lines in a field " << field->viewport()->height() << " high";
        if (width == 760) {
            EXPECT_GE(lines(), 2) << "the question never wrapped";
        }
        if (width == 1100) {
            EXPECT_LE(field->height(), field->fontMetrics().lineSpacing() * 2 + 14);
        }
    }
}

TEST_F(AskPageTest, TheListRenamesDeletesAndOpensConversations) {
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("First question")));
    const std::int64_t first = *model->chat();
    ask.newChatButton()->click();
    EXPECT_FALSE(model->chat());
    ASSERT_TRUE(askAndWait(QStringLiteral("Second question")));
    ASSERT_TRUE(waitFor([&] { return listTexts().size() == 3; }));

    // Selecting a row opens it.
    QListWidget* list = ask.conversations()->list();
    list->setCurrentRow(2);
    EXPECT_EQ(model->chat(), first);

    ask.conversations()->rename(model->chats()[1]);
    auto* sheet = ask.window()->findChild<QWidget*>(QStringLiteral("ask.renameSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLineEdit*>()->text(), QStringLiteral("First question"));
    sheet->findChild<QLineEdit*>()->setText(QStringLiteral("  Rent  "));
    QTest::keyClick(sheet->findChild<QLineEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return listTexts().contains(QStringLiteral("Rent")); }, 5000));

    // The Delete key asks about the open conversation; confirming deletes it and starts a new one.
    ask.conversations()->deleteOpen();
    auto* box = ask.window()->findChild<QMessageBox*>(QStringLiteral("ask.deleteConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("\u201cRent\u201d and its answers are deleted. This can't be undone."));
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Delete")) button->click();
    ASSERT_TRUE(waitFor([&] { return model->chats().size() == 1; }, 5000));
    EXPECT_FALSE(model->chat());
    // A new conversation has nothing to delete.
    ask.conversations()->deleteOpen();
    EXPECT_FALSE(ask.window()->findChild<QMessageBox*>(QStringLiteral("ask.deleteConfirmation")));
}

// The starter cards and the composer take each switch of appearance, also those of a page opened
// again after it.
TEST_F(AskPageTest, TheStarterCardsAndTheComposerTakeEachAppearance) {
    const auto check = [&](const char* when) {
        for (int pass = 0; pass < 8; ++pass) QApplication::processEvents();
        auto* card = page->findChild<QPushButton*>(QStringLiteral("ask.starter"));
        ASSERT_TRUE(card && waitFor([&] { return card->isVisible(); }, 5000)) << when;
        const QImage shot = card->grab().toImage();
        const QColor face = shot.pixelColor(QPoint(6, card->height() / 2) * shot.devicePixelRatio());
        EXPECT_LE(std::abs(face.lightness() - Theme::background().lightness()), 12)
            << when << ": the card is " << face.name().toStdString() << " on "
            << Theme::background().name().toStdString();
        const QLabel* title = card->findChildren<QLabel*>().value(1);
        ASSERT_TRUE(title) << when;
        const QRect area(title->geometry().topLeft() * shot.devicePixelRatio(),
                         title->size() * shot.devicePixelRatio());
        EXPECT_GE(strongestContrast(shot, area, face), 4.5) << when << ": " << title->text().toStdString();
        // The question stays quieter than the title: in the muted colour, not the foreground.
        const QLabel* question = card->findChild<QLabel*>(QStringLiteral("ask.starterQuestion"));
        ASSERT_TRUE(question) << when;
        QImage foreground(1, 1, QImage::Format_RGB32);
        foreground.fill(Theme::foreground());
        const double loud = strongestContrast(foreground, foreground.rect(), face);
        const double quiet = strongestContrast(
            shot,
            QRect(question->geometry().topLeft() * shot.devicePixelRatio(), question->size() * shot.devicePixelRatio()),
            face);
        EXPECT_GE(quiet, 3.0) << when;
        EXPECT_LT(quiet, loud * 0.75) << when << ": the question is as loud as the title";
        // The composer's box below them too.
        auto* box = page->findChild<QFrame*>(QStringLiteral("askBox"));
        ASSERT_TRUE(box) << when;
        const QImage composer = box->grab().toImage();
        const QColor inside = composer.pixelColor(QPoint(8, box->height() / 2) * composer.devicePixelRatio());
        EXPECT_LE(std::abs(inside.lightness() - Theme::background().lightness()), 12)
            << when << ": the composer is " << inside.name().toStdString();
        // Its placeholder, and a question typed into it, stand out from the box; the caret is
        // left out, which is drawn in a colour of its own.
        auto* field = box->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(field) << when;
        field->setCursorWidth(0);
        const QRect typing(field->geometry().topLeft() * composer.devicePixelRatio(),
                           field->size() * composer.devicePixelRatio());
        const auto contrast = [&] { return strongestContrast(box->grab().toImage(), typing, inside); };
        EXPECT_TRUE(waitFor([&] { return contrast() >= 3.0; }, 5000))
            << when << ": the placeholder \"" << field->placeholderText().toStdString() << "\" at " << contrast();
        field->setPlainText(QStringLiteral("How much was the water bill?"));
        EXPECT_TRUE(waitFor([&] { return contrast() >= 4.5; }, 5000))
            << when << ": the typed question at " << contrast();
        field->clear();
        field->setCursorWidth(1);
    };
    openPage();
    check("light");
    AppAppearances::apply(AppAppearance::dark);
    check("switched to dark");
    page.reset();
    openPage();
    check("opened again in dark");
    AppAppearances::apply(AppAppearance::light);
    check("switched back to light");
}

// The open conversation's name reads on the selection's colour in each appearance, also after a
// switch.
TEST_F(AskPageTest, TheOpenConversationsNameReadsOnTheSelection) {
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    QListWidget* list = ask.conversations()->list();
    ASSERT_TRUE(waitFor([&] { return list->currentItem() != nullptr; }, 5000)) << "nothing selected";
    // The selection's face above the row's icon, name and actions button, and the contrast of each
    // on it.
    struct Seen {
        QColor face;
        double icon = 1, name = 1, actions = 1;
    };
    const auto seen = [&] {
        const QRect row = list->visualItemRect(list->currentItem());
        const QImage shot = list->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QColor face = shot.pixelColor(QPoint(row.center().x(), row.top() + 2) * ratio);
        const QRect icon(QPoint(row.left() + 8, row.top() + 4) * ratio, QSize(22, row.height() - 8) * ratio);
        const QRect name(QPoint(row.left() + 34, row.top() + 4) * ratio,
                         QSize(row.width() / 2, row.height() - 8) * ratio);
        const QWidget* holder = list->itemWidget(list->currentItem());
        const auto* button = holder ? holder->findChild<QToolButton*>() : nullptr;
        const double actions =
            button ? strongestContrast(
                         shot, QRect(button->mapTo(list->viewport(), QPoint()) * ratio, button->size() * ratio), face)
                   : 1;
        return Seen{face, strongestContrast(shot, icon, face), strongestContrast(shot, name, face), actions};
    };
    // A disabled actions button, while an answer is written, is faded as every disabled control is.
    const auto expectSeen = [&](const char* state, bool actionsEnabled) {
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
            AppAppearances::apply(appearance);
            const char* when = appearance == AppAppearance::dark ? "dark" : "light";
            EXPECT_TRUE(waitFor(
                [&] {
                    const Seen now = seen();
                    return now.face.rgb() == Theme::accent().rgb() && now.icon >= 3 && now.name >= 4.5 &&
                           (!actionsEnabled || now.actions >= 3);
                },
                5000))
                << state << ", " << when << ": the selection is " << seen().face.name().toStdString()
                << ", the icon on it at " << seen().icon << ", the name at " << seen().name
                << " and the actions button at " << seen().actions << " (accent "
                << Theme::accent().name().toStdString() << ", its text "
                << Theme::accentForeground().name().toStdString() << ")";
        }
    };
    expectSeen("answered", true);
    // While the next answer is written the other rows wait, and the open one still shows it is open.
    hold = true;
    model->ask(QStringLiteral("And the month before?"), false);
    ASSERT_TRUE(waitFor([&] { return model->pending() && !model->partial().isEmpty(); }, 5000));
    ASSERT_TRUE(list->currentItem()) << "nothing selected while the answer is written";
    expectSeen("answering", false);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->pending(); }, 10000));
}

// A long title is elided where its row's actions button begins, not drawn on under the button.
TEST_F(AskPageTest, ALongTitleEndsWhereItsRowsActionsBegin) {
    AskPage& ask = openPage();
    ASSERT_TRUE(
        askAndWait(QStringLiteral("What is the meter reading on the electricity bill for the whole of November?")));
    QListWidget* list = ask.conversations()->list();
    QListWidgetItem* row = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            row = list->currentItem();
            return row && list->itemWidget(row);
        },
        10000))
        << "no selected row with its actions button";
    const QRect rect = list->visualItemRect(row);
    ASSERT_GT(list->fontMetrics().horizontalAdvance(row->text()), rect.width()) << "the title fits the row";
    // The rows as the list draws them, without the buttons over them: a button now stands out on
    // the selection, and a hidden one is shown again when the list lays out its rows.
    QImage shot(list->viewport()->size(), QImage::Format_ARGB32);
    list->viewport()->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const qreal ratio = shot.devicePixelRatio();
    // The face, and the button on it, end 8 px before the column's right edge.
    const int faceRight = rect.right() - 8;
    const QColor face = shot.pixelColor(QPoint(faceRight - 2, rect.center().y()) * ratio);
    const QRect under(QPoint(faceRight - 28, rect.top() + 4) * ratio, QSize(26, rect.height() - 8) * ratio);
    EXPECT_LT(strongestContrast(shot, under, face), 1.5) << "the title runs on under the actions button";
}

// A row's actions button is seen on the open conversation's row, on the row under the pointer and
// while it has the keyboard focus; on the other rows it keeps its place unseen.
TEST_F(AskPageTest, ARowsActionsShowOnTheOpenRowTheRowUnderThePointerAndWithTheFocus) {
    for (const char* question : {"Rent?", "Water?", "Power?"}) {
        Answer answer;
        answer.question = question;
        answer.answer = "It was $10.00.";
        store->chats().saveTurn(answer.question, answer, std::nullopt, std::nullopt, std::nullopt, false);
    }
    AskPage& ask = openPage();
    QListWidget* list = ask.conversations()->list();
    std::vector<QListWidgetItem*> rows;
    ASSERT_TRUE(waitFor([&] {
        rows.clear();
        for (int i = 0; i < list->count(); ++i)
            if (list->itemWidget(list->item(i))) rows.push_back(list->item(i));
        return rows.size() == 3;
    }));
    const auto button = [&](QListWidgetItem* row) { return list->itemWidget(row)->findChild<QToolButton*>(); };
    // The rows whose button draws anything, by title.
    const auto seen = [&] {
        QStringList titles;
        for (QListWidgetItem* row : rows) {
            const QImage shot = button(row)->grab().toImage();
            bool drawn = false;
            for (int y = 0; y < shot.height() && !drawn; ++y)
                for (int x = 0; x < shot.width() && !drawn; ++x) drawn = shot.pixel(x, y) != shot.pixel(0, 0);
            if (drawn) titles << row->text();
        }
        return titles.join(u',').toStdString();
    };
    EXPECT_EQ(seen(), "") << "no conversation is open";
    model->open(rows[1]->data(Qt::UserRole + 1).toLongLong());
    ASSERT_TRUE(waitFor([&] { return rows[1]->isSelected(); }));
    EXPECT_EQ(seen(), rows[1]->text().toStdString()) << "the open one";
    QTest::mouseMove(list->viewport(), list->visualItemRect(rows[2]).center());
    EXPECT_TRUE(waitFor([&] { return seen() == (rows[1]->text() + u',' + rows[2]->text()).toStdString(); }))
        << "under the pointer: " << seen();
    QTest::mouseMove(ask.pane(), ask.pane()->rect().center());
    EXPECT_TRUE(waitFor([&] { return seen() == rows[1]->text().toStdString(); })) << "the pointer gone: " << seen();
    button(rows[0])->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(seen(), (rows[0]->text() + u',' + rows[1]->text()).toStdString()) << "with the focus";
}

// A row's symbol stands 8 px inside the selection's face, as on the other lists' rows, not
// against the face's left edge.
TEST_F(AskPageTest, ARowsSymbolStandsInsideItsFace) {
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    QListWidget* list = ask.conversations()->list();
    ASSERT_TRUE(waitFor([&] { return list->currentItem() != nullptr; }, 5000)) << "nothing selected";
    const QRect row = list->visualItemRect(list->currentItem());
    QImage shot(list->viewport()->size(), QImage::Format_ARGB32);
    list->viewport()->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QColor face = Theme::color(Theme::selectedRowFill);
    int faceLeft = -1;
    for (int x = row.left(); x < row.center().x() && faceLeft < 0; ++x)
        if (shot.pixelColor(x, row.center().y()).rgb() == face.rgb()) faceLeft = x;
    ASSERT_GE(faceLeft, 0) << "no selection's face on the row";
    int inkLeft = -1;
    for (int x = faceLeft; x < row.center().x() && inkLeft < 0; ++x)
        for (int y = row.top() + 2; y < row.bottom() - 2 && inkLeft < 0; ++y)
            if (Theme::contrastRatio(shot.pixelColor(x, y), face) > 1.5) inkLeft = x;
    ASSERT_GE(inkLeft, 0) << "no symbol on the face";
    EXPECT_GE(inkLeft - faceLeft, 8) << "the symbol's ink begins " << inkLeft - faceLeft
                                     << " px inside the face's left edge";
    // The face stands clear of the column's right edge as of its left, its actions button inside it.
    int faceRight = -1;
    for (int x = row.right(); x > row.center().x() && faceRight < 0; --x)
        if (shot.pixelColor(x, row.center().y()).rgb() == face.rgb()) faceRight = x;
    ASSERT_GE(faceRight, 0);
    EXPECT_EQ(row.right() - faceRight, faceLeft - row.left())
        << "the face ends " << row.right() - faceRight << " px before the column's right edge";
    QWidget* holder = list->itemWidget(list->currentItem());
    ASSERT_TRUE(waitFor([&] { return (holder = list->itemWidget(list->currentItem())) != nullptr; }));
    const auto* actions = holder->findChild<QToolButton*>();
    const int actionsRight = actions->mapTo(list->viewport(), QPoint(actions->width() - 1, 0)).x();
    EXPECT_LE(actionsRight, faceRight - 2) << "the actions button reaches " << actionsRight;
}

// A plain row's symbol is as tall as its title's letters, not twice their height, faded to half
// (still 3:1 against the list, as a control's boundary is), 4 px before its title, in both
// appearances.
TEST_F(AskPageTest, APlainRowsSymbolIsTheSizeOfItsTitlesLetters) {
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    ask.newChatButton()->click();
    QListWidget* list = ask.conversations()->list();
    QListWidgetItem* item = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            item = list->count() == 2 ? list->item(1) : nullptr;
            return item && !item->isSelected();
        },
        5000))
        << "no plain conversation row";
    struct Ink {
        QRect symbol;
        int gap = 0;
        double strength = 1;
    };
    // Every column from the row's left with a pixel off the list's own colour: the first run of
    // them is the symbol, the next the title.
    const auto ink = [&] {
        const QRect row = list->visualItemRect(item);
        QImage shot(list->viewport()->size(), QImage::Format_ARGB32);
        list->viewport()->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor face = shot.pixelColor(row.left() + 1, row.center().y());
        Ink found;
        int x = row.left();
        const auto inked = [&](int column, bool grow) {
            bool any = false;
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const double seen = Theme::contrastRatio(shot.pixelColor(column, y), face);
                if (seen < 1.2) continue;
                any = true;
                if (!grow) continue;
                found.symbol |= QRect(column, y, 1, 1);
                found.strength = std::max(found.strength, seen);
            }
            return any;
        };
        while (x < row.center().x() && !inked(x, false)) ++x;
        while (x < row.center().x() && inked(x, true)) ++x;
        const int end = x;
        while (x < row.center().x() && !inked(x, false)) ++x;
        found.gap = x - end;
        return found;
    };
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        Ink seen;
        EXPECT_TRUE(waitFor(
            [&] {
                seen = ink();
                return seen.symbol.height() >= 9 && seen.symbol.height() <= 14 && seen.symbol.width() <= 14 &&
                       seen.strength >= 3 && seen.strength <= 8 && seen.gap >= 3 && seen.gap <= 6;
            },
            5000))
            << when << ": the symbol's ink is " << seen.symbol.width() << "x" << seen.symbol.height() << " px, at "
            << seen.strength << ":1 against the list, " << seen.gap << " px before its title";
    }
    AppAppearances::apply(AppAppearance::light);
}

// "Search my documents" goes with its answer as it asks again: the keyboard focus it held lands in
// the question field, not on the next control in the window.
TEST_F(AskPageTest, SearchingAgainFromTheKeyboardLeavesTheFocusInTheQuestionField) {
    pieces = {"That needs your documents: turn on Search documents to answer from them."};
    AskPage& ask = openPage();
    model->setSearchesDocuments(false);
    ask.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ask));
    ASSERT_TRUE(askAndWait(QStringLiteral("How much was the electricity bill?")));
    QPushButton* offer = nullptr;
    ASSERT_TRUE(waitFor([&] {
        offer = ask.findChild<QPushButton*>(QStringLiteral("ask.searchOffer"));
        return offer && offer->isVisible();
    }));
    offer->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(offer->hasFocus());
    const auto focusName = [] {
        const QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName().toStdString() + " (" + focused->metaObject()->className() + ")"
                       : std::string("nothing");
    };
    QTest::keyClick(offer, Qt::Key_Space);
    EXPECT_TRUE(model->searchesDocuments());
    EXPECT_TRUE(ask.pane()->questionField()->hasFocus()) << "the focus is on " << focusName();
    ASSERT_TRUE(waitFor([&] { return model->turns().size() == 2 && !model->pending(); }, 10000));
    EXPECT_TRUE(ask.pane()->questionField()->hasFocus()) << "once answered, the focus is on " << focusName();
}

// Tab goes from the question field through the answer's controls and on round the page, passing a
// question's text and an answer without links, which show no focus.
TEST_F(AskPageTest, TabPassesTheTextsThatShowNoFocus) {
    AskPage& ask = openPage();
    ask.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ask));
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    ASSERT_TRUE(waitFor([&] {
        auto* copy = ask.pane()->findChild<QToolButton*>(QStringLiteral("ask.copy"));
        return copy && copy->isVisible();
    }));
    QWidget* field = ask.pane()->questionField();
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    QStringList stops;
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == field) break;
        stops << QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName();
    }
    EXPECT_TRUE(stops.contains(QStringLiteral("QToolButton ask.copy"))) << stops.join(u',').toStdString();
    EXPECT_FALSE(stops.join(u',').contains(QStringLiteral("QTextBrowser"))) << stops.join(u',').toStdString();
}

// An answer made in one appearance is read in the next: its text stands out from the page after
// each switch, as it does in an answer made after the switch.
TEST_F(AskPageTest, AnAnswersTextTakesEachAppearance) {
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    const auto check = [&](const char* when) {
        for (int pass = 0; pass < 8; ++pass) QApplication::processEvents();
        auto* answer = ask.pane()->findChild<QTextBrowser*>(QStringLiteral("ask.answer"));
        ASSERT_TRUE(answer && waitFor([&] { return answer->isVisible() && !answer->toPlainText().isEmpty(); }, 5000))
            << when;
        const auto contrast = [&] {
            const QImage shot = answer->grab().toImage();
            return strongestContrast(shot, shot.rect(), Theme::background());
        };
        EXPECT_TRUE(waitFor([&] { return contrast() >= 4.5; }, 5000))
            << when << ": \"" << answer->toPlainText().toStdString() << "\" at a contrast of " << contrast();
    };
    check("light");
    AppAppearances::apply(AppAppearance::dark);
    check("switched to dark");
    AppAppearances::apply(AppAppearance::light);
    check("switched back to light");
}

// A question's avatar, a copied answer's button and the memory settings, made in light, take each
// switch of appearance: a turn's rows stay while the turn is unchanged.
TEST_F(AskPageTest, TheTurnsAndTheMemorySettingsTakeEachAppearance) {
    AppAppearances::apply(AppAppearance::light);
    AskPage& ask = openPage();
    ASSERT_TRUE(askAndWait(QStringLiteral("What did the water bill cost?")));
    auto* copy = ask.pane()->findChild<QToolButton*>(QStringLiteral("ask.copy"));
    ASSERT_TRUE(copy);
    ChatMemorySettings memory;
    // The problem line says nothing until a change fails: it is given a sentence to be seen.
    auto* problem = memory.findChild<QLabel*>(QStringLiteral("memory.problem"));
    ASSERT_NE(problem, nullptr);
    problem->setText(QStringLiteral("Couldn't forget this memory."));
    problem->show();
    test::expectSheetsFollowEachSwitch({
        {"the question's avatar", ask.pane()->findChild<QLabel*>(QStringLiteral("ask.questionAvatar")),
         [] {
             QColor tint = Theme::accent();
             tint.setAlphaF(0.1f);
             return tint.name(QColor::HexArgb);
         }},
        test::ThemedSheet::drawn("the memory settings' status",
                                 memory.findChild<QLabel*>(QStringLiteral("memory.status")), &Theme::mutedForeground),
        test::ThemedSheet::drawn("the memory settings' problem line", problem, &Theme::destructiveText),
    });
    // "Copied" shows for a moment after each copy, in the success colour of the appearance: the
    // answer is copied again whenever the moment has passed.
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        EXPECT_TRUE(waitFor(
            [&] {
                if (copy->text().isEmpty()) copy->click();
                return test::drawnIn(copy, Theme::success(), 24);
            },
            10000))
            << (appearance == AppAppearance::dark ? "dark" : "light") << ": \"Copied\" is not drawn in "
            << Theme::success().name().toStdString();
    }
}

// The turns stand in the order they were asked, one under another, as they come and when the
// conversation is opened again.
TEST_F(AskPageTest, TurnsStandInTheOrderTheyWereAsked) {
    AskPage& ask = openPage();
    const QStringList questions{QStringLiteral("First question"), QStringLiteral("Second question"),
                                QStringLiteral("Third question"), QStringLiteral("Fourth question")};
    // The questions on screen, top to bottom.
    const auto shown = [&] {
        std::vector<std::pair<int, QString>> placed;
        for (QWidget* widget : ask.pane()->findChildren<QWidget*>()) {
            const QString question = widget->accessibleName().mid(5);
            if (widget->accessibleName().startsWith(QStringLiteral("You: ")) && questions.contains(question) &&
                widget->isVisibleTo(ask.pane()))
                placed.emplace_back(widget->mapTo(ask.pane(), QPoint()).y(), question);
        }
        std::sort(placed.begin(), placed.end());
        QStringList order;
        for (const auto& [y, text] : placed) order << text;
        return order;
    };
    for (qsizetype n = 0; n < questions.size(); ++n) {
        ASSERT_TRUE(askAndWait(questions[n]));
        const QStringList asked = questions.mid(0, n + 1);
        EXPECT_TRUE(waitFor([&] { return shown() == asked; }, 5000))
            << "after " << n + 1 << ": " << shown().join(QStringLiteral(", ")).toStdString();
    }
    const std::int64_t chat = *model->chat();
    ask.newChatButton()->click();
    ASSERT_TRUE(waitFor([&] { return shown().isEmpty(); }, 5000));
    model->open(chat);
    EXPECT_TRUE(waitFor([&] { return shown() == questions; }, 5000))
        << "opened again: " << shown().join(QStringLiteral(", ")).toStdString();
}

// A long list of saved conversations: the page opens before the conversation column, each row gets
// its actions button over the turns after the rows come, named for its conversation, and a row's
// context menu offers the same actions before and after its button is there. While an answer is
// written, no row and no button can be used.
TEST_F(AskPageTest, ALongListGetsEveryRowsActionsAndTheirStateFollowsTheAnswer) {
    for (int n = 1; n <= 40; ++n) {
        Answer answer;
        answer.question = "Week " + std::to_string(n) + " at the market";
        answer.answer = "You spent $" + std::to_string(n) + ".00.";
        store->chats().saveTurn(answer.question, answer, std::nullopt, std::nullopt, std::nullopt, false);
    }
    ChatModel& chat = makeModel();
    page = std::make_unique<AskPage>(
        &chat, [this](std::int64_t id) { opened.push_back(id); }, [] {});
    EXPECT_EQ(page->findChild<ChatPane*>(), nullptr) << "the column waits for its turn";
    page->resize(1100, 760);
    page->show();
    QListWidget* list = page->conversations()->list();
    const auto buttons = [&] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            if (QWidget* holder = list->itemWidget(list->item(i)))
                for (auto* button : holder->findChildren<QToolButton*>())
                    if (button->isEnabled() == !model->pending()) names << button->accessibleName();
        return names;
    };
    ASSERT_TRUE(waitFor([&] { return buttons().size() == 40; }, 20000)) << buttons().size();
    EXPECT_NE(page->findChild<ChatPane*>(), nullptr);
    EXPECT_TRUE(buttons().contains(QStringLiteral("Actions for Week 17 at the market")));
    for (int i = 0; i < list->count(); ++i) {
        if (QWidget* holder = list->itemWidget(list->item(i))) {
            EXPECT_EQ(holder->findChild<QToolButton*>()->accessibleName(),
                      QStringLiteral("Actions for ") + list->item(i)->text());
        }
    }

    // The newest row's context menu renames it.
    const QRect newest = list->visualItemRect(list->item(1));
    emit list->customContextMenuRequested(newest.center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        5000));
    QStringList items;
    for (QAction* action : menu->actions()) items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Rename…"), QStringLiteral("Delete…")}));
    menu->actions().front()->trigger();
    menu->close();
    auto* sheet = page->window()->findChild<QWidget*>(QStringLiteral("ask.renameSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLineEdit*>()->text(), QStringLiteral("Week 40 at the market"));
    sheet->close();

    // An answer being written disables every row and button; once it is saved they come back.
    hold = true;
    page->pane()->questionField()->setPlainText(QStringLiteral("And week 41?"));
    page->pane()->send();
    ASSERT_TRUE(waitFor([&] { return model->pending() && buttons().size() == 40; }, 20000));
    for (int i = 0; i < list->count(); ++i) EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsEnabled) << i;
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !model->pending() && buttons().size() == 41; }, 20000)) << buttons().size();
}

TEST_F(AskPageTest, MissingModelsOfferTheirSettings) {
    ready = false;
    AskPage& ask = openPage();
    ask.pane()->questionField()->setPlainText(QStringLiteral("Anything?"));
    ask.pane()->send();
    QCoreApplication::processEvents();
    auto* problem = ask.findChild<QLabel*>(QStringLiteral("ask.problem"));
    ASSERT_TRUE(waitFor([&] { return problem->isVisible(); }));
    EXPECT_EQ(problem->text(), ChatModel::needsModelsText());
    EXPECT_TRUE(ask.findChild<QPushButton*>(QStringLiteral("ask.openModels"))->isVisible());
    EXPECT_EQ(model->draft(), QStringLiteral("Anything?"));
}

// A citation card keeps its border whole under "View Document" in the first frame after the
// window is resized, in both appearances, with the passage found and not: an answer that takes
// another line at the new width grows only after the column's first pass, and a card given less
// than its height then squeezed its foot over the bottom edge.
TEST_F(AskPageTest, ACitationCardsBorderStaysWholeAsTheWindowIsResized) {
    const std::int64_t lease =
        addSaved("Lease agreement.pdf", "# Lease\n\nThe rent is 900.00 a month, due on the first of the month.");
    const struct {
        const char* quote;
        bool found;
    } cases[] = {{"The rent is 900.00 a month, due on the first of the month.", true},
                 {"Words that stand on no page of the lease whatsoever.", false}};
    for (const auto& c : cases) {
        Answer answer;
        answer.answer = "Your rent is **900.00** a month [1], due on the first [1]. The water bill was 45.50, "
                        "see the utility or a file.";
        Citation citation;
        citation.number = 1;
        citation.documentID = lease;
        citation.name = "Lease agreement.pdf";
        citation.quotes = std::vector<std::string>{c.quote};
        answer.citations.push_back(citation);
        const std::int64_t saved =
            store->chats().saveTurn("What do I pay for rent?", answer, std::nullopt, std::nullopt, std::nullopt, true);
        for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
            AppAppearances::apply(look);
            const char* appearance = look == AppAppearance::dark ? "dark" : "light";
            AnswerView* view = openFirstSource(saved);
            ASSERT_TRUE(view) << appearance << ": no answer shown";
            AskPage& ask = *page;
            CitationCard* card = nullptr;
            ASSERT_TRUE(waitFor([&] {
                card = view->findChild<CitationCard*>();
                return card && card->looked() && card->height() >= card->heightForWidth(card->width());
            })) << appearance
                << ": no card looked up and laid out";
            ASSERT_EQ(card->found(), c.found) << c.quote;
            auto* button = card->findChild<QPushButton*>(QStringLiteral("ask.viewDocument"));
            ASSERT_TRUE(button);
            for (const int width : {760, 1100}) {
                ask.resize(width, 760);
                QCoreApplication::processEvents();
                const QImage image = card->grab().toImage();
                int broken = 0;
                for (int x = Theme::cardRadius; x < image.width() - Theme::cardRadius; ++x)
                    broken += Theme::contrastRatio(image.pixelColor(x, image.height() - 1), Theme::border()) > 1.1;
                EXPECT_EQ(broken, 0) << appearance << ", " << width << " px, found " << c.found << ": " << broken
                                     << " px of the bottom edge drawn over, the card " << card->height() << " px for "
                                     << card->heightForWidth(card->width());
                EXPECT_TRUE(card->rect().adjusted(1, 1, -1, -1).contains(button->geometry()))
                    << appearance << ", " << width << " px: the button ends at " << button->geometry().bottom()
                    << " in a card " << card->height() << " px high";
            }
            page.reset();
            model.reset();
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

// A citation card's passage has its bar along the left in the accent at 30% over the card, in the
// appearance the card opened in and again after a switch while it is open.
TEST_F(AskPageTest, ACitationCardsPassageHasItsAccentBarInBothAppearances) {
    const std::int64_t lease = addSaved("Lease agreement.pdf", "# Lease\n\nThe rent is 900.00 a month.");
    Answer answer;
    answer.answer = "Your rent is 900.00 a month [1].";
    Citation citation;
    citation.number = 1;
    citation.documentID = lease;
    citation.name = "Lease agreement.pdf";
    citation.quotes = std::vector<std::string>{"The rent is 900.00 a month."};
    answer.citations.push_back(citation);
    const std::int64_t saved =
        store->chats().saveTurn("What do I pay for rent?", answer, std::nullopt, std::nullopt, std::nullopt, true);
    // The column left of the passage's text that comes nearest the bar's colour, and how near.
    const auto nearestBar = [](CitationCard& card, const QLabel& passage) {
        QColor bar = Theme::accent();
        bar.setAlphaF(0.3f);
        const QColor below = Theme::background();
        const auto mix = [&](int over, int under) { return qRound(over * bar.alphaF() + under * (1 - bar.alphaF())); };
        const QColor expected(mix(bar.red(), below.red()), mix(bar.green(), below.green()),
                              mix(bar.blue(), below.blue()));
        const QImage image = card.grab().toImage();
        const QPoint origin = passage.mapTo(&card, QPoint(0, passage.height() / 2));
        int best = 255;
        for (int x = std::max(0, origin.x() - 2); x < origin.x() + 6; ++x) {
            const QColor seen = image.pixelColor(x, origin.y());
            best = std::min(best,
                            std::max({std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()),
                                      std::abs(seen.blue() - expected.blue())}));
        }
        return best;
    };
    const struct {
        AppAppearance opened, shown;
    } cases[] = {{AppAppearance::light, AppAppearance::light},
                 {AppAppearance::dark, AppAppearance::dark},
                 {AppAppearance::light, AppAppearance::dark}};
    for (const auto& c : cases) {
        AppAppearances::apply(c.opened);
        const QString name = QStringLiteral("%1 then %2")
                                 .arg(c.opened == AppAppearance::dark ? "dark" : "light",
                                      c.shown == AppAppearance::dark ? "dark" : "light");
        AnswerView* view = openFirstSource(saved);
        ASSERT_TRUE(view) << name.toStdString() << ": no answer shown";
        CitationCard* card = nullptr;
        QLabel* passage = nullptr;
        ASSERT_TRUE(waitFor([&] {
            card = view->findChild<CitationCard*>();
            passage = card ? card->findChild<QLabel*>(QStringLiteral("ask.passage")) : nullptr;
            return card && card->looked() && passage->isVisible();
        })) << name.toStdString()
            << ": no passage shown";
        AppAppearances::apply(c.shown);
        int off = 255;
        EXPECT_TRUE(waitFor([&] { return (off = nearestBar(*card, *passage)) <= 4; }, 5000))
            << name.toStdString() << ": nothing left of the passage within " << off
            << " of the accent at 30% over the card";
        page.reset();
        model.reset();
    }
    AppAppearances::apply(AppAppearance::light);
}

// A long question wraps within the conversation's column, a word longer than the column too, and
// its bubble is as tall as all its lines, in a wide and in a narrow window; the avatar stays in view.
TEST_F(AskPageTest, ALongQuestionWrapsWithinTheColumnAndShowsWhole) {
    AskPage& ask = openPage();
    QString question;
    for (int n = 1; n <= 24; ++n)
        question += QStringLiteral("Line %1 of the question asks what the water bill of that month came to and "
                                   "whether it was paid on time. ")
                        .arg(n);
    question += QStringLiteral("Reference ") + QString(160, QLatin1Char('7')) + QStringLiteral(" at the end.");
    ASSERT_TRUE(askAndWait(question));
    const auto bubble = [&]() -> QWidget* {
        for (QWidget* widget : ask.pane()->findChildren<QWidget*>())
            if (widget->accessibleName() == QStringLiteral("You: ") + question && widget->isVisibleTo(ask.pane()))
                return widget;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return bubble() != nullptr; }, 5000));
    auto* scroll = ask.pane()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const QString shots = qEnvironmentVariable("QOR_CHAT_SHOTS");
    for (const int width : {1100, 760}) {
        ask.resize(width, 760);
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitFor([&] {
            shown = bubble();
            return shown && shown->width() > 0;
        }));
        QCoreApplication::processEvents();
        const QRect seen(shown->mapTo(scroll->viewport(), QPoint()), shown->size());
        EXPECT_GE(seen.left(), 0) << width;
        EXPECT_LE(seen.right(), scroll->viewport()->width() - 1) << width << ": the bubble runs past the column";
        QWidget* row = shown->parentWidget()->parentWidget();
        for (QLabel* avatar : row->findChildren<QLabel*>())
            EXPECT_LE(avatar->mapTo(scroll->viewport(), QPoint(avatar->width(), 0)).x(), scroll->viewport()->width())
                << width << ": the avatar is out of view";
        const int needed = shown->hasHeightForWidth() ? shown->heightForWidth(shown->width()) : 0;
        EXPECT_GE(shown->height(), needed) << width << ": cut after " << shown->height() << " of " << needed;
        if (auto* text = qobject_cast<QAbstractScrollArea*>(shown)) {
            EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << width << ": lines hidden below the bubble";
            EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0) << width << ": a word runs past the bubble";
        }
        if (shots.isEmpty()) continue;
        ask.grab().save(shots + QStringLiteral("/long-question-%1.png").arg(width));
        AppAppearances::apply(AppAppearance::dark);
        // Each window takes the switch in a turn of its own, and paints in the turn after.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        ask.grab().save(shots + QStringLiteral("/long-question-%1-dark.png").arg(width));
        AppAppearances::apply(AppAppearance::light);
    }
}

// In a narrow window the starter cards and the line over them stay within the conversation's
// column: the cards' grid had a fixed width and ran under the window's edge, the line with it.
TEST_F(AskPageTest, TheStarterCardsFitANarrowColumn) {
    AskPage& ask = openPage();
    auto* starters = ask.findChild<StarterPrompts*>();
    ASSERT_TRUE(starters && starters->isVisible());
    for (const int width : {1100, 720, 620}) {
        SCOPED_TRACE(width);
        ask.resize(width, 760);
        for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
        QWidget* pane = ask.pane();
        QStringList outside;
        for (QWidget* part : starters->findChildren<QWidget*>()) {
            if (!part->isVisible()) continue;
            const QRect seen(part->mapTo(pane, QPoint()), part->size());
            if (seen.left() < 0 || seen.right() >= pane->width())
                outside << part->objectName() + QStringLiteral(" %1 to %2").arg(seen.left()).arg(seen.right());
        }
        EXPECT_TRUE(outside.isEmpty()) << "the column is " << pane->width()
                                       << " wide: " << outside.join(QStringLiteral(", ")).toStdString();
        const auto cards = starters->findChildren<QPushButton*>(QStringLiteral("ask.starter"));
        ASSERT_EQ(cards.size(), 3);
        const int grid = cards[1]->mapTo(pane, QPoint(cards[1]->width(), 0)).x() - cards[0]->mapTo(pane, QPoint()).x();
        EXPECT_LE(grid, 448) << "the grid is wider than it may be";
        // As wide as it may be where there is room, and never narrower than the column leaves.
        EXPECT_GE(grid, std::min(448, pane->width() - 80))
            << "the grid is " << grid << " in a column " << pane->width();
    }
}

} // namespace
} // namespace qor::test

namespace qor::test {
namespace {

// Pictures of the pages for a person to look at, saved only when QOR_CHAT_SHOTS names a folder.
TEST_F(AskPageTest, Screens) {
    const QString folder = qEnvironmentVariable("QOR_CHAT_SHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "QOR_CHAT_SHOTS names no folder";
    const std::int64_t lease =
        addSaved("Lease agreement.pdf", "# Lease\n\nThe rent is 900.00 a month, due on the first.");
    Answer answer;
    answer.answer = "Your rent is **900.00** a month [1], due on the first [1]. The water bill was 45.50 [2], see "
                    "[the utility](https://example.com) or [a file](file:///etc/passwd) [3][4].";
    for (int n = 1; n <= 4; ++n) {
        Citation citation;
        citation.number = n;
        citation.documentID = n == 1 ? lease : 0;
        citation.name = n == 1 ? "Lease agreement.pdf" : "Statement " + std::to_string(n) + ".pdf";
        citation.section = n == 2 ? "Utilities" : "";
        if (n == 1)
            citation.quotes = std::vector<std::string>{"The rent is 900.00 a month, due on the first."};
        else
            citation.text = "Water bill 45.50, paid 2024-03-05 from the current account.";
        answer.citations.push_back(citation);
    }
    const std::int64_t saved =
        store->chats().saveTurn("What do I pay for rent?", answer, std::nullopt, std::nullopt, std::nullopt, true);
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        AskPage& ask = openPage();
        ask.grab().save(folder + QStringLiteral("/starters") + suffix + QStringLiteral(".png"));
        hold = true;
        QSignalSpy ended(model.get(), &ChatModel::answerEnded);
        model->ask(QStringLiteral("Wie hoch war die Miete im März?"), false);
        ASSERT_TRUE(waitFor([&] { return !model->partial().isEmpty(); }, 5000));
        model->stop();
        ASSERT_TRUE(ended.wait(60000));
        QCoreApplication::processEvents();
        ask.grab().save(folder + QStringLiteral("/stopped") + suffix + QStringLiteral(".png"));
        model->open(saved);
        ASSERT_TRUE(waitFor([&] { return !model->turns().empty(); }, 5000));
        QCoreApplication::processEvents();
        auto* view = ask.findChildren<AnswerView*>().first();
        ASSERT_TRUE(view);
        view->handleLink(QStringLiteral("quorrel-cite://1"));
        ASSERT_TRUE(waitFor([&] { return view->shownCard() == 1; }));
        auto* card = view->findChild<CitationCard*>();
        ASSERT_TRUE(waitFor([&] { return card->looked(); }, 5000));
        ASSERT_TRUE(waitFor([&] { return card->height() >= card->heightForWidth(card->width()); }));
        ask.grab().save(folder + QStringLiteral("/card") + suffix + QStringLiteral(".png"));
        ask.resize(760, 760);
        QCoreApplication::processEvents();
        ask.grab().save(folder + QStringLiteral("/card-narrow") + suffix + QStringLiteral(".png"));
        ask.resize(1100, 760);
        hold = true;
        pieces = {"Last month you paid ", "rent of 900.00 and ", "water of 45.50."};
        model->ask(QStringLiteral("And last month?"), false);
        ASSERT_TRUE(waitFor([&] { return !model->partial().isEmpty(); }, 5000));
        QCoreApplication::processEvents();
        ask.grab().save(folder + QStringLiteral("/answer") + suffix + QStringLiteral(".png"));
        ask.resize(760, 760);
        QCoreApplication::processEvents();
        ask.grab().save(folder + QStringLiteral("/answer-narrow") + suffix + QStringLiteral(".png"));
        gate.open();
        ASSERT_TRUE(waitFor([&] { return !model->pending(); }, 10000));
        page.reset();
        model.reset();
        hold = false;
        gate.reset();
    }
    store->chats().addMemory("My landlord is Ms. Ødegård");
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        ChatMemorySettings memory;
        memory.resize(640, 320);
        memory.show();
        // A note's row is shown in the turn after the notes come, as a child added to a shown list.
        QLineEdit* note = nullptr;
        ASSERT_TRUE(waitFor([&] {
            note = memory.findChild<QLineEdit*>(QStringLiteral("memory.note"));
            return note && note->isVisible();
        })) << "no note row shown for "
            << memory.notes().size() << " notes";
        memory.grab().save(folder + QStringLiteral("/memory") + suffix + QStringLiteral(".png"));
        memory.resize(360, 320);
        ASSERT_TRUE(waitFor([&] { return note->width() < 300; }));
        memory.grab().save(folder + QStringLiteral("/memory-narrow") + suffix + QStringLiteral(".png"));
    }
    AppAppearances::apply(AppAppearance::light);
}

} // namespace
} // namespace qor::test
