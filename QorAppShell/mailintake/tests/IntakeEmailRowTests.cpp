// The rows of handled e-mails: their states, words, labels and where clicks land, and the drop
// zone's progress words, as tables.

#include "mailintake/IntakeDropZone.h"
#include "mailintake/IntakeEmailRow.h"
#include "mailintake/IntakeMailDelegate.h"

#include "guitesting/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Checks what a row says and does for a given log entry, without a log, a library store or a page.
// Tests build an IntakeProcessed here, turn it into an IntakeEmailRow together with the busy flag
// and a map from digest to document id, and compare its words, symbol and tone with a table. For
// clicks they take rectangles from IntakeRowLayout and ask IntakeMailDelegate what lies at a
// point, so both must be given the same row width. The drop zone tests at the end check the
// progress words and the outline in the same direct way.
IntakeProcessed entry(std::string subject, std::optional<std::string> from, std::vector<std::string> pdfs,
                      std::vector<std::string> digests, std::string status) {
    IntakeProcessed e;
    e.id = "id-" + subject;
    e.subject = std::move(subject);
    e.from = std::move(from);
    e.pdfs = std::move(pdfs);
    e.documents = std::move(digests);
    e.status = std::move(status);
    e.origin = "eml";
    return e;
}

// An e-mail kept with its entry, empty but for its first field. The tables depend on its presence
// alone: the skipped and the nothing-to-file entries have it and offer a button, while the failed
// and the filed ones lack it and offer none.
IntakeEmail heldEmail() { return {"s", std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, {}}; }

// The email and busy fields go into the row, and the fields after them are what must come out. An
// empty button means that the row offers none, and fileTips holds one tooltip for each PDF name,
// in order.
struct RowCase {
    const char* name;
    IntakeProcessed email;
    bool busy;
    QString symbol;
    IntakeRowTone status;
    std::optional<QString> button;
    QString label;
    std::optional<QString> buttonName;
    std::vector<QString> fileTips;
};

TEST(IntakeEmailRow, StatesDescriptionsAndLabels) {
    test::app();
    // Digest "aa" is document 7. "bb" is left out on purpose, so a file with that digest counts as
    // not in the library yet.
    const std::map<std::string, std::int64_t> library{{"aa", 7}};
    IntakeProcessed skipped =
        entry("Ny kolleksjon – 50 %", "Butikk <news@shop.example>", {}, {}, "Skipped by rule: Sender news@");
    skipped.skipped = true;
    skipped.held = heldEmail();
    // Two names but one digest: a.pdf pairs with "aa" and can be opened, while b.pdf has no digest
    // at all and must read as not in the library yet.
    IntakeProcessed failed = entry("Faktura før desember", "Ærlig Strøm <billing@example.com>", {"a.pdf", "b.pdf"},
                                   {"aa"}, "Couldn't save the email: disk full");
    failed.failed = true;
    IntakeProcessed nothing = entry("Hello", std::nullopt, {}, {}, "No PDF attachments");
    nothing.held = heldEmail();
    // Names and digests pair by position: r.pdf has "aa" and opens, r2.pdf has "bb", which the
    // library lacks, and r3.pdf has no digest. The last two must read alike, and reading a third
    // digest would go past the end of the list.
    IntakeProcessed filed = entry("Receipt", std::nullopt, {"r.pdf", "r2.pdf", "r3.pdf"}, {"aa", "bb"}, "3 PDFs");
    const std::vector<RowCase> cases = {
        {"skipped with its e-mail",
         skipped,
         false,
         "hand.raised",
         IntakeRowTone::warning,
         QString("Import Anyway"),
         "Ny kolleksjon – 50 %, Butikk <news@shop.example>, Skipped by rule: Sender news@",
         QString("Import Anyway, Ny kolleksjon – 50 %"),
         {}},
        {"failed but filed some",
         failed,
         false,
         "exclamationmark.triangle",
         IntakeRowTone::warning,
         std::nullopt,
         "Faktura før desember, Ærlig Strøm <billing@example.com>, Couldn't save the email: disk full",
         std::nullopt,
         {"Open it in the library", "Not in the library yet"}},
        {"nothing to file, no sender or date",
         nothing,
         true,
         "envelope",
         IntakeRowTone::muted,
         QString("Save as PDF"),
         "Hello, No PDF attachments",
         QString("Save as PDF, Hello"),
         {}},
        {"three names, two digests",
         filed,
         false,
         "envelope",
         IntakeRowTone::success,
         std::nullopt,
         "Receipt, 3 PDFs",
         std::nullopt,
         {"Open it in the library", "Not in the library yet", "Not in the library yet"}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const IntakeEmailRow row = IntakeEmailRow::make(c.email, c.busy, library);
        const IntakeRowState state = row.state();
        EXPECT_EQ(state.symbol, c.symbol);
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.button, c.button);
        EXPECT_EQ(row.accessibleLabel(), c.label);
        EXPECT_EQ(row.buttonAccessibleName(), c.buttonName);
        // The button explains itself only while it has to wait. Of the four cases only the third
        // is both busy and has a button, so only that one has a tooltip.
        EXPECT_EQ(row.buttonTooltip().has_value(), c.busy && c.button.has_value());
        // Stops the test on a difference, because the loop below uses the row's index to read
        // fileTips.
        ASSERT_EQ(row.files.size(), c.fileTips.size());
        for (std::size_t i = 0; i < row.files.size(); ++i) {
            EXPECT_EQ(row.files[i].tooltip(), c.fileTips[i]) << i;
            EXPECT_EQ(row.files[i].accessibleName(), "Open " + row.files[i].name);
        }
    }
}

// Mail comes from anywhere: a subject or name in Chinese, Japanese or Korean, or with an emoji, must
// find a font that holds its glyphs, or the row draws boxes (glyph 0) or a black outline.
TEST(IntakeEmailRow, SubjectsOfEveryScriptFindTheirGlyphs) {
    test::app();
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("电费账单 十二月"), {}},
        {QStringLiteral("請求書のお知らせ"), {}},
        {QStringLiteral("청구서 안내"), {}},
        {QStringLiteral("\U0001F4D3"), QStringLiteral("Noto Color Emoji")},
    };
    for (const auto& [text, family] : cases) {
        // Laid out in the application's font, which need not hold these characters itself. Qt then
        // takes glyphs from other fonts, and each run tells which font it came from.
        QTextLayout layout(text, QApplication::font());
        layout.beginLayout();
        // A layout has glyph runs only for lines made between beginLayout and endLayout. Without
        // this line the loop below would have nothing to check and the test would pass for any
        // font.
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const auto name = run.rawFont().familyName().toStdString();
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_NE(glyph, 0u) << text.toStdString() << " in " << name;
            }
            // Only the emoji names its font, as a glyph from a plain font would pass the check
            // above and still draw as a black outline. The other scripts may come from any font
            // that has them.
            if (!family.isEmpty()) {
                EXPECT_EQ(run.rawFont().familyName(), family) << text.toStdString();
            }
        }
    }
}

TEST(IntakeEmailRow, ASkipByARuleIsToldInTheRulesOwnWords) {
    test::app();
    // The stored text holds the rule's pattern, and the shown text puts it in words. A pattern
    // fixed at both ends reads as "is", one with .* on both sides as "contains", and the escaped
    // dots lose their backslash. A pattern that is neither, such as ^(Sale|Deal), stays as written
    // after "matches", and a reason that names no rule is left alone.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Skipped by rule: Sender Domain ^smile\\.example$", "Skipped by rule: Sender Domain is smile.example"},
        {"Skipped by rule: Subject .*Wochenangebot.*", "Skipped by rule: Subject contains Wochenangebot"},
        {"Skipped by rule: Sender Address ^news@shop\\.example$",
         "Skipped by rule: Sender Address is news@shop.example"},
        {"Skipped by rule: Subject ^(Sale|Deal)", "Skipped by rule: Subject matches ^(Sale|Deal)"},
        {"Looks like marketing", "Looks like marketing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        IntakeProcessed skipped = entry("Angebot", "Shop <news@shop.example>", {}, {}, c.stored);
        skipped.skipped = true;
        const IntakeEmailRow row = IntakeEmailRow::make(skipped, false, {});
        EXPECT_EQ(row.status(), QString::fromUtf8(c.shown));
        // Only the end is compared, since the label starts with the subject and the sender.
        EXPECT_TRUE(row.accessibleLabel().endsWith(QString::fromUtf8(c.shown))) << row.accessibleLabel().toStdString();
    }
}

TEST(IntakeEmailRow, DetailLineAndLinks) {
    test::app();
    IntakeProcessed e = entry("Bill", "billing@power.example", {}, {}, "No PDF attachments");
    // Made from local time, so the row shows 09:30 in whatever time zone the tests run.
    e.date =
        IntakeEmail::Date(std::chrono::milliseconds(QDateTime(QDate(2026, 12, 15), QTime(9, 30)).toMSecsSinceEpoch()));
    // The second address parses but has no host. Its text must still be built, and ends in the dot
    // and space with nothing after them.
    e.links = {{*WebAddress::parse("https://my.power.example/bill?id=1"), "View your bill"},
               {*WebAddress::parse("https:/bill"), "Statement"}};
    const IntakeEmailRow shown = IntakeEmailRow::make(e, false, {});
    // The computer's time of day to the minute, as the mailbox's last check writes it (24 hours in
    // the tests' C locale).
    EXPECT_TRUE(shown.detail().startsWith(QStringLiteral("billing@power.example \u00B7 Dec 15, 2026, 09:30")))
        << shown.detail().toStdString();
    // A colon after the minutes would mean that seconds are shown too.
    EXPECT_FALSE(shown.detail().contains(QStringLiteral("09:30:"))) << shown.detail().toStdString();
    ASSERT_EQ(shown.links.size(), 2u);
    EXPECT_EQ(shown.links[0].text(), QStringLiteral("View your bill \u00B7 my.power.example"));
    EXPECT_EQ(shown.links[1].text(), QStringLiteral("Statement \u00B7 "));
    EXPECT_EQ(shown.links[0].accessibleName(), QStringLiteral("Open, View your bill"));
    EXPECT_TRUE(shown.links[0].openable);

    // The same entry with only the skipped flag changed, so any difference in its links comes from
    // that flag. The link is still in the row, but it is not openable and the layout gives it no
    // button.
    e.skipped = true;
    const IntakeEmailRow held = IntakeEmailRow::make(e, false, {});
    const IntakeRowLayout layout = IntakeRowLayout::of(held, 800);
    EXPECT_FALSE(held.links[0].openable);
    EXPECT_FALSE(layout.linkButtons[0].has_value()) << "a skipped e-mail's links can't be opened";
}

TEST(IntakeEmailRow, ClicksReachOnlyWhatActs) {
    test::app();
    // Two files that differ only in whether the library map below knows their digest: "aa" is
    // document 3 and "bb" is missing.
    IntakeProcessed e = entry("Bill", std::nullopt, {"in.pdf", "out.pdf"}, {"aa", "bb"}, "2 PDFs");
    e.held = heldEmail();
    e.links = {{*WebAddress::parse("https://my.power.example/bill"), "View your bill"}};
    const IntakeEmailRow row = IntakeEmailRow::make(e, false, {{"aa", 3}});
    const IntakeRowLayout layout = IntakeRowLayout::of(row, 900);
    // The rectangles come from a layout of width 900, so the delegate must be asked with 900 too,
    // or the point would be measured against other places. The 4 pixels move it off the corner and
    // inside the part.
    const auto at = [&](const QRect& r) { return IntakeMailDelegate::actionAt(row, 900, r.topLeft() + QPoint(4, 4)); };
    EXPECT_EQ(at(layout.files[0]), (IntakeRowHit{IntakeRowHit::Kind::file, 0}));
    EXPECT_EQ(at(layout.files[1]), IntakeRowHit{}) << "a file not in the library yet is disabled";
    EXPECT_EQ(at(*layout.linkButtons[0]), (IntakeRowHit{IntakeRowHit::Kind::link, 0}));
    EXPECT_EQ(at(*layout.button), (IntakeRowHit{IntakeRowHit::Kind::button, 0}));
    // The busy row is asked at the place where the idle row has its button. The click reaches
    // nothing there, yet the tooltip still answers and says why.
    const IntakeEmailRow busy = IntakeEmailRow::make(e, true, {{"aa", 3}});
    EXPECT_EQ(IntakeMailDelegate::actionAt(busy, 900, layout.button->topLeft() + QPoint(4, 4)), IntakeRowHit{});
    EXPECT_EQ(IntakeMailDelegate::tooltipAt(busy, 900, layout.button->topLeft() + QPoint(4, 4)),
              QStringLiteral("Emails are being added; wait for them to finish"));
    // The link's own text shows just the host, so the tooltip is where the whole address can be
    // read.
    EXPECT_EQ(IntakeMailDelegate::tooltipAt(row, 900, layout.linkButtons[0]->topLeft() + QPoint(4, 4)),
              QStringLiteral("https://my.power.example/bill"));
    // A narrow row keeps its parts apart.
    const IntakeRowLayout narrow = IntakeRowLayout::of(row, 360);
    EXPECT_FALSE(narrow.status.intersects(narrow.subject));
    EXPECT_GE(narrow.subject.width(), 0);
}

TEST(IntakeDropZone, ProgressWords) {
    // The pair is e-mails done and e-mails in all, and the words name the one being read, which is
    // done plus one: 0 of 5 reads as "email 1 of 5" and 4 of 5 as "email 5 of 5". With no numbers,
    // or a batch of one, counting tells nothing and the general words are used.
    const std::vector<std::pair<std::optional<std::pair<std::size_t, std::size_t>>, QString>> cases = {
        {std::nullopt, "Adding emails\u2026"},
        {std::pair<std::size_t, std::size_t>{0, 1}, "Adding emails\u2026"},
        {std::pair<std::size_t, std::size_t>{0, 5}, "Reading email 1 of 5\u2026"},
        {std::pair<std::size_t, std::size_t>{4, 5}, "Reading email 5 of 5\u2026"},
    };
    for (const auto& [progress, text] : cases) EXPECT_EQ(intakeProgressText(progress), text);
    // One e-mail has no steps to show, so the bar starts at two.
    EXPECT_FALSE(intakeProgressHasBar(std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_TRUE(intakeProgressHasBar(std::pair<std::size_t, std::size_t>{0, 2}));
}

// The Import page's zone and this one are the same control: both light and widen alike.
TEST(IntakeDropZone, AnActiveOutlineIsWiderWithoutColour) {
    test::app();
    IntakeDropZone intake;
    DropZone import;
    // The cast gives both entries the type DropZone*, without which the braced list has no common
    // type and doesn't compile.
    for (DropZone* zone : {static_cast<DropZone*>(&intake), &import}) {
        EXPECT_EQ(zone->outlineWidth(), 2) << zone->objectName().toStdString();
        zone->setDragging(true);
        EXPECT_EQ(zone->outlineWidth(), 2) << zone->objectName().toStdString();
        // The wide outline needs both flags: 2 while only dragging, 4 once colour is off as well,
        // and 2 again when the drag ends with colour still off.
        zone->setWithoutColor(true);
        EXPECT_EQ(zone->outlineWidth(), 4) << zone->objectName().toStdString();
        zone->setDragging(false);
        EXPECT_EQ(zone->outlineWidth(), 2) << zone->objectName().toStdString();
    }
    intake.setDragging(true);
    // One of three is done, so the zone speaks of e-mail 2. It was already lit by the drag above,
    // and being busy disables it without putting out that light.
    intake.setBusy(true, std::pair<std::size_t, std::size_t>{1, 3});
    EXPECT_FALSE(intake.isEnabled());
    EXPECT_TRUE(intake.lit()) << "a drag over the busy page still lights the zone";
    EXPECT_EQ(intake.toolTip(), QStringLiteral("Emails are being added; wait for them to finish"));
    EXPECT_EQ(intake.busyText(), QStringLiteral("Reading email 2 of 3\u2026"));
    import.setEnabled(false);
    EXPECT_EQ(import.accessibleDescription(), QStringLiteral("Unavailable while files are added"));
    import.setEnabled(true);
    EXPECT_EQ(import.accessibleDescription(), QStringLiteral("PDFs, images, emails or folders"));
}

} // namespace
} // namespace qor
