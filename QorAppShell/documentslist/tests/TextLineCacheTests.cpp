// The shaped-line cache against QPainter::drawText of the elided text, pixel for pixel, light and
// dark, drawn cold and again from the cache; and its generations, which keep what is still used.

#include "appearance/AppStyle.h"
#include "documentslist/TextLineCache.h"
#include "guitesting/TestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace qor {
namespace {

// Compares the cache's drawing with what Qt draws itself, then checks how entries age. The first
// test walks a table of lines through a reference image and two cached draws in a light and a dark
// look, with one cache shared by all of them. The second fills generations with numbered lines and
// follows size() to see which lines survived. Both need the application object from test::app()
// before any font or image is used.
struct Line {
    const char* what;
    QString text;
    QFont font;
    QRectF at;
    Qt::Alignment align;
    Qt::TextElideMode elide;
};

QImage canvas(const QColor& background) {
    QImage image(520, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    return image;
}

TEST(TextLineCacheTest, LinesLookAsDrawTextDrawsThem) {
    test::app();
    const QString longName = QStringLiteral(
        "Jahresabrechnung Stadtwerke M\u00fcnchen \u2013 Stra\u00dfenbeleuchtung und Gr\u00fcnfl\u00e4chen 2024.pdf");
    // Each row aims at one way the two drawings could part: fractional positions such as 6.5 and
    // 12.25, a width of 161.7, each elide side, fallback fonts, line breaks, clipping, and a width
    // of 3 where hardly anything fits. The empty text must leave the bare background.
    const Line lines[] = {
        {"a name that fits", QStringLiteral("Kontoauszug M\u00e4rz 2024.pdf"), appFont(14, QFont::Medium),
         QRectF(12, 6.5, 400, 17), Qt::AlignLeft, Qt::ElideMiddle},
        {"a long name elided in the middle", longName, appFont(14, QFont::Medium), QRectF(12.25, 3, 230, 17),
         Qt::AlignLeft, Qt::ElideMiddle},
        {"a caption elided at the end", longName, appFont(12), QRectF(0, 10, 161.7, 15), Qt::AlignLeft, Qt::ElideRight},
        {"an amount at the right", QStringLiteral("1.234,56\u00a0\u20ac"), appFont(14, QFont::DemiBold),
         QRectF(300, 0, 200, 40), Qt::AlignRight, Qt::ElideLeft},
        {"an amount elided at the left", QStringLiteral("-12.345.678,90\u00a0\u20ac"), appFont(14, QFont::DemiBold),
         QRectF(420, 0, 61, 40), Qt::AlignRight, Qt::ElideLeft},
        {"scripts from the fallback fonts",
         QStringLiteral("\u8acb\u6c42\u66f8 \u0641\u0627\u062a\u0648\u0631\u0629 2024"), appFont(14),
         QRectF(5, 5, 300, 30), Qt::AlignLeft, Qt::ElideRight},
        {"line breaks shown as spaces", QStringLiteral("Zeile eins\nZeile zwei\rdrei"), appFont(14),
         QRectF(5, 5, 400, 20), Qt::AlignLeft, Qt::ElideMiddle},
        {"a line separator, the line below clipped", QStringLiteral("Zeile eins\u2028Zeile zwei"), appFont(14),
         QRectF(5, 2, 400, 30), Qt::AlignRight, Qt::ElideRight},
        {"a row lower than the text, clipped", longName, appFont(14), QRectF(5, 12, 300, 9), Qt::AlignLeft,
         Qt::ElideMiddle},
        {"no room at all", longName, appFont(14), QRectF(5, 5, 3, 20), Qt::AlignLeft, Qt::ElideMiddle},
        {"a centred pill word", QStringLiteral("Gepr\u00fcft"), appFont(12, QFont::Medium), QRectF(100, 10, 80, 20),
         Qt::AlignHCenter, Qt::ElideRight},
        {"nothing", QString(), appFont(14), QRectF(5, 5, 300, 20), Qt::AlignLeft, Qt::ElideMiddle},
    };
    const struct {
        const char* name;
        QColor ink, background;
    } looks[] = {{"light", QColor(0x0a, 0x0a, 0x0a), Qt::white},
                 {"dark", QColor(0xfa, 0xfa, 0xfa), QColor(0x17, 0x17, 0x17)}};
    // One cache lives through both looks, so a line kept from the light pass must not carry its
    // ink or its background into the dark one.
    TextLineCache cache;
    for (const auto& look : looks) {
        for (const Line& line : lines) {
            SCOPED_TRACE(std::string(look.name) + ", " + line.what);
            QImage expected = canvas(look.background);
            {
                // The painter has its own scope because it must end before the image is compared.
                QPainter painter(&expected);
                painter.setFont(line.font);
                painter.setPen(look.ink);
                // The reference elides to whole pixels: 161.7 becomes 161 by the cast, while the
                // rectangle keeps its fraction. The cache must cut the text at the same place to
                // match.
                painter.drawText(
                    line.at, static_cast<int>(line.align | Qt::AlignVCenter) | Qt::TextSingleLine,
                    QFontMetrics(line.font).elidedText(line.text, line.elide, static_cast<int>(line.at.width())));
            }
            // The same call twice: the second pass must give the same pixels from what the first
            // one left in the cache.
            for (const char* pass : {"shaped", "kept"}) {
                SCOPED_TRACE(pass);
                QImage drawn = canvas(look.background);
                {
                    QPainter painter(&drawn);
                    cache.draw(painter, line.at, line.font, look.ink, line.text, line.align, line.elide);
                }
                EXPECT_TRUE(drawn == expected);
            }
            // The advance is that of the whole text, not of the elided one, whatever width the row
            // has.
            EXPECT_EQ(cache.advance(line.font, line.text), QFontMetrics(line.font).horizontalAdvance(line.text));
        }
    }
}

TEST(TextLineCacheTest, AFullGenerationAgesOutWhatIsNoLongerDrawn) {
    test::app();
    TextLineCache cache;
    const QFont font = appFont(14);
    QImage image = canvas(Qt::white);
    QPainter painter(&image);
    // The number is part of the text, so each n is a line of its own; font, ink, place and elision
    // stay the same.
    const auto draw = [&](int n) {
        cache.draw(painter, QRectF(0, 0, 300, 20), font, Qt::black, QStringLiteral("Beleg %1 \u00dcberweisung").arg(n),
                   Qt::AlignLeft, Qt::ElideMiddle);
    };
    const int generation = static_cast<int>(TextLineCache::generationSize);
    for (int n = 0; n < generation; ++n) draw(n);
    EXPECT_EQ(cache.size(), TextLineCache::generationSize);
    // The first line is used again while the next generation fills, the others are not.
    for (int n = generation; n < 2 * generation; ++n) {
        draw(n);
        if (n == generation) draw(0);
    }
    // This joins the last line of the loop in the newest generation. With the full one before it
    // that makes generationSize + 2, and the lines not drawn since the first generation are gone.
    draw(2 * generation);
    EXPECT_EQ(cache.size(), TextLineCache::generationSize + 2) << "the last generation and the new one";
    const std::size_t before = cache.size();
    draw(0);
    EXPECT_EQ(cache.size(), before) << "the line used again was kept";
    draw(1);
    EXPECT_EQ(cache.size(), before + 1) << "a line not used again was dropped";
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace qor
