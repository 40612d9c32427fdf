// The mail pages' select control and day field, as tables.

#include "mailintake/IntakeDateField.h"
#include "mailintake/IntakeSelect.h"

#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QMenu>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Drives the select control and the day field as live widgets, mostly through tables whose rows
// give a starting state and what must be seen. Signal spies tell whether a change was announced,
// and how often. Colours are read from a grab of the widget: this helper returns the pixel
// furthest from the theme's background, which the select test then holds against the theme's two
// text colours.
QColor inkAt(QWidget& widget, const QRect& area) {
    const QImage image = widget.grab().toImage();
    // The darkest (light theme) or brightest pixel that differs from the fill is the text's.
    QColor found;
    // Below any real distance, so the first pixel is always taken, even when the whole area has
    // the fill's colour.
    int best = -1;
    const QColor fill = Theme::background();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences added up: 0 for the fill itself, 765 between black and
            // white.
            const int distance = std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) +
                                 std::abs(pixel.blue() - fill.blue());
            if (distance > best) best = distance, found = pixel;
        }
    return found;
}

// One row for the select: what it is built with, then the text, colour and checked entry expected.
// In the table, muted goes with an empty selection, whether or not there is a placeholder to show.
struct SelectCase {
    const char* name;
    QStringList options;
    QString selection;
    QString placeholder;
    QString shown;
    bool muted;
    int checked; // index of the checked menu item, -1 for none
};

TEST(IntakeSelect, ShowsTheSelectionOrThePlaceholderAndChecksTheChosenEntry) {
    test::app();
    // A selection missing from the options is still shown in the full text colour, with no entry
    // checked; "Fastmail" must not fall back to the placeholder.
    const std::vector<SelectCase> cases = {
        {"chosen", {"Gmail", "iCloud", "Other"}, "iCloud", "Provider", "iCloud", false, 1},
        {"empty shows the placeholder, muted", {"Gmail", "Other"}, "", "Provider", "Provider", true, -1},
        {"not among the options", {"Gmail", "Other"}, "Fastmail", "Provider", "Fastmail", false, -1},
        {"empty everything", {}, "", "", "", true, -1},
        {"no options", {}, "INBOX", "Folder", "INBOX", false, -1},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeSelect select(QStringLiteral("Provider"), c.options, c.selection, c.placeholder, 220);
        select.show();
        EXPECT_EQ(select.shownText(), c.shown);
        EXPECT_EQ(select.accessibleName(), QStringLiteral("Provider"));
        EXPECT_EQ(select.accessibleDescription(), c.shown);
        const QList<QAction*> items = select.menu()->actions();
        // Stops the case here when the counts differ, since the loop below compares entry by
        // entry.
        ASSERT_EQ(items.size(), c.options.size());
        for (int i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->isChecked(), i == c.checked) << i;
        // Without text there is no ink to measure.
        if (!c.shown.isEmpty()) {
            const QColor ink = inkAt(select, QRect(12, 10, 40, 20));
            const QColor expected = c.muted ? Theme::mutedForeground() : Theme::foreground();
            const QColor other = c.muted ? Theme::foreground() : Theme::mutedForeground();
            const auto near = [&](const QColor& a) {
                return std::abs(ink.red() - a.red()) + std::abs(ink.green() - a.green()) +
                       std::abs(ink.blue() - a.blue());
            };
            // Smoothed glyph edges blend with the fill, so the ink needn't equal a theme colour;
            // it only has to lie nearer the expected one.
            EXPECT_LT(near(expected), near(other));
        }
    }
}

TEST(IntakeSelect, PickingWritesTheSelectionOnlyWhenItChanges) {
    test::app();
    IntakeSelect select(QStringLiteral("Folder"), {"INBOX", "Bills", "Receipts"}, "INBOX", "Folder");
    QSignalSpy picked(&select, &IntakeSelect::selectionChanged);
    // The entry already chosen: picking it again must stay silent.
    select.menu()->actions()[0]->trigger();
    EXPECT_EQ(picked.count(), 0);
    select.menu()->actions()[2]->trigger();
    // Has to hold before picked[0] is read.
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toString(), QStringLiteral("Receipts"));
    EXPECT_EQ(select.selection(), QStringLiteral("Receipts"));
    EXPECT_TRUE(select.menu()->actions()[2]->isChecked());
    // The old entry loses its mark when the new one gains it.
    EXPECT_FALSE(select.menu()->actions()[0]->isChecked());
}

TEST(IntakeSelect, AFixedWidthHoldsWhateverTheTextAndNoneStretches) {
    test::app();
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    // Five hundred digits would widen a control that followed its text; this one must stay at 96.
    // The other has no width given and fills the column.
    auto* fixed = new IntakeSelect(QStringLiteral("Port"), {}, QString(500, QLatin1Char('9')), "", 96, &column);
    auto* wide = new IntakeSelect(QStringLiteral("Provider"), {}, "Gmail", "", std::nullopt, &column);
    layout->addWidget(fixed);
    layout->addWidget(wide);
    column.resize(600, 200);
    column.show();
    // The sizes are read only after pending layout events have run.
    QApplication::processEvents();
    EXPECT_EQ(fixed->width(), 96);
    EXPECT_EQ(fixed->height(), 40);
    EXPECT_EQ(wide->width(),
              column.contentsRect().width() - layout->contentsMargins().left() - layout->contentsMargins().right());
}

// One row for the day field: the text it starts with, the day it then shows, the day set
// afterwards and the text that must result.
struct DayCase {
    const char* name;
    QString iso;
    QDate shown;
    QDate set;
    QString written;
};

TEST(IntakeDateField, ReadsAndWritesDayTextsOnlyWhenThePersonChangesTheDay) {
    test::app();
    const std::vector<DayCase> cases = {
        {"a day", "2024-03-05", QDate(2024, 3, 5), QDate(2024, 4, 1), "2024-04-01"},
        {"empty shows today", "", QDate::currentDate(), QDate(2023, 12, 31), "2023-12-31"},
        {"no day shows today", "March 5", QDate::currentDate(), QDate(2030, 1, 9), "2030-01-09"},
        {"leap day", "2024-02-29", QDate(2024, 2, 29), QDate(2024, 3, 1), "2024-03-01"},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.name);
        IntakeDateField field(QStringLiteral("From"), c.iso);
        QSignalSpy written(&field, &IntakeDateField::isoChanged);
        EXPECT_EQ(field.date(), c.shown);
        // Text that is no day survives being shown: "March 5" displays today, yet iso() still
        // returns "March 5" until a day is set.
        EXPECT_EQ(field.iso(), c.iso) << "looking writes nothing";
        // Handing back the same text isn't a change and sends no signal.
        field.setIso(c.iso);
        EXPECT_EQ(written.count(), 0);
        // Stands in for the person's choice. From here the text follows the day, so "March 5"
        // becomes "2030-01-09", with a single signal.
        field.setDate(c.set);
        ASSERT_EQ(written.count(), 1);
        EXPECT_EQ(field.iso(), c.written);
        EXPECT_EQ(field.accessibleName(), QStringLiteral("From"));
    }
}

} // namespace
} // namespace qor
