// Counted nouns, and the entity kinds' colours and badges in both appearances.
#include "appearance/AppStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/EntityPalette.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qor;

// Each row goes through inflectedCount and must match the whole phrase. Only a count of exactly 1
// keeps the singular: 0 and -1 both take the plural, and "entry" becomes "entries", so adding an
// "s" is not enough.
TEST(InflectedCount, TheNounAgreesWithTheCountAndKeepsItsCapitals) {
    const struct {
        qint64 count;
        const char* noun;
        const char* phrase;
    } cases[] = {
        {1, "document", "1 document"},
        {3, "document", "3 documents"},
        {0, "document", "0 documents"},
        {2, "Pair", "2 Pairs"},
        {1, "Pair", "1 Pair"},
        {12345, "page", "12345 pages"}, // no digit grouping
        {-1, "row", "-1 rows"},
        {3, "possible duplicate", "3 possible duplicates"}, // the last word agrees
        {1, "possible duplicate", "1 possible duplicate"},
        {2, "entry", "2 entries"},
        {2, "Suggestion", "2 Suggestions"},
        {2, "émission", "2 émissions"},
        {2, "50% share", "2 50% shares"}, // a noun with a format sign in it is taken as written
    };
    // fromUtf8 is needed on both sides because "émission" holds a character outside ASCII. The
    // streamed noun tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(inflectedCount(c.count, QString::fromUtf8(c.noun)), QString::fromUtf8(c.phrase)) << c.noun;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(inflectedCountKey, "^[%lld %@](inflect: true)");
}

TEST(EntityPalette, EachKindHasItsLightAndDarkValues) {
    const struct {
        EntityKind kind;
        const char* symbol;
        // Index 0 is the light value and index 1 the dark one, written as 0xRRGGBB without an
        // alpha byte.
        QRgb fill[2], text[2], border[2], icon[2], ring[2];
    } cases[] = {
        {EntityKind::person,
         "person",
         {0xDBEAFE, 0x1E3A8A},
         {0x1E40AF, 0xBFDBFE},
         {0xBFDBFE, 0x1E40AF},
         {0x2563EB, 0x93C5FD},
         {0xBFDBFE, 0x1E3A8A}},
        {EntityKind::organization,
         "building.2",
         {0xD1FAE5, 0x064E3B},
         {0x065F46, 0xA7F3D0},
         {0xA7F3D0, 0x065F46},
         {0x059669, 0x6EE7B7},
         {0xA7F3D0, 0x064E3B}},
        {EntityKind::place,
         "mappin.and.ellipse",
         {0xFFE4E6, 0x881337},
         {0x9F1239, 0xFECDD3},
         {0xFECDD3, 0x9F1239},
         {0xE11D48, 0xFDA4AF},
         {0xFECDD3, 0x881337}},
    };
    for (const auto& c : cases) {
        const EntityPalette p(c.kind);
        EXPECT_EQ(p.symbol, QString::fromLatin1(c.symbol));
        EXPECT_EQ(p.kind.toStdString(), rawValue(c.kind));
        // Pairs each palette member with its row of expected values by address, so p has to
        // outlive the loop below, and the address can later tell which colour is being checked.
        const std::pair<const AppearanceColor*, const QRgb*> colours[] = {{&p.badgeFill, c.fill},
                                                                          {&p.badgeText, c.text},
                                                                          {&p.badgeBorder, c.border},
                                                                          {&p.icon, c.icon},
                                                                          {&p.ring, c.ring}};
        for (const auto& [colour, values] : colours) {
            for (const bool dark : {false, true}) {
                const QColor resolved = colour->resolved(dark);
                // QColor::rgb() puts 0xFF in the top byte, so the mask removes it before comparing
                // with the table. The bool serves as the index: false reads the light value, true
                // the dark one.
                EXPECT_EQ(resolved.rgb() & 0xFFFFFF, values[dark]) << c.symbol << " dark " << dark;
                // Only the badge fill in dark is translucent; the other colours, and the light
                // fill, must be opaque.
                const double opacity = dark && colour == &p.badgeFill ? 0.4 : 1.0;
                EXPECT_NEAR(resolved.alphaF(), opacity, 0.01) << c.symbol << " dark " << dark;
            }
        }
    }
}

// The badge draws in the appearance the application shows, and keeps its width in a narrow column.
TEST(EntityPalette, TheBadgeFollowsTheAppearanceAndIsNeverCut) {
    test::app();
    // The current appearance is shared by the whole process, so it is saved here and put back at
    // the end for the tests that follow.
    const Theme::Appearance before = Theme::currentAppearance();
    QWidget column;
    column.setFixedWidth(20);
    auto* badge = new EntityKindBadge(EntityKind::organization, 10, 6, &column);
    EXPECT_EQ(badge->text(), QStringLiteral("organization"));
    // The hint has to exceed the column's 20 pixels, or the next check would not show that the
    // badge refuses to shrink.
    EXPECT_GT(badge->sizeHint().width(), 20);
    EXPECT_EQ(badge->minimumSizeHint(), badge->sizeHint());
    // The column has no layout, so the badge gets its size by hand before it is rendered.
    badge->resize(badge->sizeHint());
    auto centre = [&](bool dark) {
        Theme::setCurrentAppearance({dark, false});
        QImage image(badge->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        badge->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // over black, not the window
        // Three pixels in at mid-height, the sample must land on the fill, clear of the border and
        // the lettering.
        return image.pixelColor(3, image.height() / 2);
    };
    EXPECT_EQ(centre(false).rgb() & 0xFFFFFF, 0xD1FAE5u);
    // 0x064E3B at 0.4 over black.
    const QColor dark = centre(true);
    // Black adds nothing to the blend, so green is 78 * 0.4 = 31.2 and blue 59 * 0.4 = 23.6; the
    // tolerance of 2 absorbs rounding.
    EXPECT_NEAR(dark.green(), 0x4E * 0.4, 2);
    EXPECT_NEAR(dark.blue(), 0x3B * 0.4, 2);
    Theme::setCurrentAppearance(before);
}

// The symbol leads the title by 4 points on one centre line, and both take the dark colour when the
// appearance changes.
TEST(EntityPalette, TheIconLabelLeadsWithItsSymbolAndFollowsTheAppearance) {
    test::app();
    const Theme::Appearance before = Theme::currentAppearance();
    Theme::setCurrentAppearance({false, false});
    // The colour is passed as a callable, so it can be asked for again after the appearance
    // changes.
    EntityIconLabel label(QStringLiteral("12"), QStringLiteral("doc.text"), appFont(11),
                          [] { return Theme::mutedForeground(); });
    label.adjustSize();
    // The label is not shown yet, so the layout is run now to give the children the geometry
    // measured below.
    label.layout()->activate();
    const auto children = label.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // An assertion that stops the test, since the next lines index both children.
    ASSERT_EQ(children.size(), 2);
    // The symbol is the child without text, which avoids relying on the order of the children.
    const QLabel* symbol = children[0]->text().isEmpty() ? children[0] : children[1];
    const QLabel* title = symbol == children[0] ? children[1] : children[0];
    EXPECT_EQ(label.text(), QStringLiteral("12"));
    EXPECT_EQ(symbol->size(), QSize(11, 11));
    // QRect::right() is left + width - 1, hence the extra 1: a symbol at 0 with width 11 has right
    // 10, and a title at 15 gives 15 - 10 - 1 = 4.
    EXPECT_EQ(title->geometry().left() - symbol->geometry().right() - 1, 4);
    // Integer centres of an odd and an even height can differ by one pixel.
    EXPECT_LE(std::abs(title->geometry().center().y() - symbol->geometry().center().y()), 1);
    // A symbol not shown is drawn again when it shows.
    label.show();
    const QImage lightSymbol = symbol->pixmap().toImage();
    Theme::setCurrentAppearance({true, false});
    // Emitted after the appearance is set, so that whatever reads the theme in response gets the
    // dark values.
    emit AppearanceNotifier::shared().changed();
    EXPECT_EQ(title->palette().color(QPalette::WindowText), Theme::mutedForeground());
    EXPECT_NE(symbol->pixmap().toImage(), lightSymbol);
    Theme::setCurrentAppearance(before);
    emit AppearanceNotifier::shared().changed();
}
