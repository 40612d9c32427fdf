/*
 * Lays a report's headings, paragraphs, tables and bars out on pages in points and paints them to
 * a PDF or a printer. The same layout code runs twice over a report, first without a painter to
 * count the pages and then with one, so that the foot can give the total. A print button builds
 * its report when pressed, gets a print panel from a shared holder that tries to have one ready,
 * and paints on a worker thread once the panel has been accepted and destroyed; the result comes
 * back to the button on the GUI thread. On a platform without a screen the panel is skipped and a
 * PDF goes to the folder an environment variable names.
 */
#include "helpers/PaperReport.h"

#include "helpers/LedgerCSVExport.h"

#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appcore/ComputeTask.h"
#include "appcore/UserMessage.h"
#include "controls/PageAction.h"
#include "helpers/PrintPanel.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace qor {

PaperBlock PaperBlock::heading(QString text) {
    PaperBlock block;
    block.kind = Kind::heading;
    block.text = std::move(text);
    return block;
}

PaperBlock PaperBlock::paragraph(QString text, Tone tone) {
    PaperBlock block;
    block.kind = Kind::paragraph;
    block.text = std::move(text);
    block.tone = tone;
    return block;
}

// With heads set, the column titles are drawn at the top and again after a page break inside the
// table, and ordinary lines get a hairline below them.
PaperBlock PaperBlock::table(std::vector<PaperColumn> columns, std::vector<PaperRow> rows, bool heads) {
    PaperBlock block;
    block.kind = Kind::table;
    block.columns = std::move(columns);
    block.rows = std::move(rows);
    block.heads = heads;
    return block;
}

// The weights are shares of their own sum and need not add up to 1 or 100; a negative weight
// counts as zero when the bar is drawn.
PaperBlock PaperBlock::bar(std::vector<Part> parts) {
    PaperBlock block;
    block.kind = Kind::bar;
    block.parts = std::move(parts);
    return block;
}

// The title goes into the foot of the pages and names the print job, while the heading becomes the
// first block on the page. The two may differ.
PaperReport PaperReport::titled(QString title, QString heading) {
    PaperReport report;
    report.title = std::move(title);
    report.blocks.push_back(PaperBlock::heading(std::move(heading)));
    return report;
}

namespace {

// Taken off the page height to give the lowest point that blocks may reach: 720 - 24 = 696 on the
// default page.
constexpr double footRoom = 24;  // the foot line's height and the space above it
constexpr double blockGap = 14;  // between blocks
constexpr double columnGap = 10; // between a table's columns
constexpr double rowPadding = 2.5;
constexpr double indentStep = 12;
constexpr double barHeight = 12;
constexpr double bodySize = 9; // points
// Tried from the left until a table fits. columnsOf accepts the last step whether or not the table
// fits, so the values must fall and the smallest must stay last.
constexpr double fontSteps[] = {1.0, 0.9, 0.8, 0.7};

// Paper is printed dark on white whatever the screen shows.
const QColor ink(0x1d, 0x1d, 0x1f);
const QColor soft(0x63, 0x63, 0x68);
const QColor ruleInk(0x9a, 0x9a, 0xa0);
const QColor hairInk(0xdd, 0xdd, 0xe1);
const QColor bandFill(0xf1, 0xf1, 0xf4);

QFont face(double points, QFont::Weight weight = QFont::Normal) {
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    // The face's contextual forms (a parenthesis raised before a capital) would reach the PDF as
    // glyphs without their letters, which a search or a copy then misses.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Letter is 612 by 792 points, so margins of 36 leave 540 by 720 to paint on, the same numbers
// Layout falls back to.
QPageLayout letterLayout() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                       QPageLayout::Point);
}

// Column measuring and row drawing both ask this. If they disagreed, a bold amount would be
// measured in the lighter weight and then be too wide for its column.
bool boldRow(PaperRow::Kind kind) {
    return kind == PaperRow::Kind::section || kind == PaperRow::Kind::subtotal || kind == PaperRow::Kind::total;
}

// Lays the report out page by page in points and, given a painter, paints each page on the
// device; without one it only finds where the pages end.
class Layout {
public:
    // Positions and sizes are kept in points and multiplied by k only where they reach the device.
    // At 1200 dots per inch k is 1200 / 72, about 16.67.
    Layout(QPagedPaintDevice& device, QPainter* painter, int pageCount)
        : device(device), painter(painter), pages(pageCount), k(device.logicalDpiX() / 72.0) {
        // The page is read from the device at the time of layout, so paper or margins changed in
        // the print panel are followed. A paint area of 100 points or less across or down is not
        // believed and gives way to the default.
        const QRectF paint = device.pageLayout().paintRect(QPageLayout::Point);
        width = paint.width() > 100 ? paint.width() : 540;
        pageHeight = paint.height() > 100 ? paint.height() : 720;
        bottom = pageHeight - footRoom;
    }

    // The number of pages the report took.
    int run(const PaperReport& report) {
        title = report.title;
        page = 1;
        y = 0;
        for (std::size_t i = 0; i < report.blocks.size(); ++i) {
            const PaperBlock& block = report.blocks[i];
            // The gap is left out at the top of a page. A table gets 14 * 0.75 = 10.5 points. When
            // keepRoom then starts a new page it sets y to 0, which drops the gap just added.
            if (i > 0 && y > 0) y += block.kind == PaperBlock::Kind::table ? blockGap * 0.75 : blockGap;
            // A heading asks for its own height plus the first piece of the next block, so it is
            // not left alone at the bottom of a page. A heading that is the last block has nothing
            // to follow it and takes the other branches.
            if (block.kind == PaperBlock::Kind::heading && i + 1 < report.blocks.size())
                keepRoom(blockHeight(block) + firstPiece(report.blocks[i + 1]));
            else if (block.keepTogether)
                keepRoom(blockHeight(block));
            place(block);
        }
        // newPage draws the foot of the page it leaves, so the last page needs its foot drawn
        // here.
        foot();
        return page;
    }

private:
    // Text wrapped at word boundaries (within a word only when the word alone is too wide).
    struct Wrapped {
        // Shared because a QTextLayout can't be copied while Wrapped values are passed about and
        // kept in vectors. It is null for amount cells, which must go through drawLine instead of
        // draw.
        std::shared_ptr<QTextLayout> layout;
        double height = 0;
    };

    // Lines are broken in device units against the device itself, so the measuring pass and the
    // painting pass break at the same words. The layout stays in device units; the height is
    // handed back in points.
    Wrapped wrap(const QString& text, const QFont& font, double room) const {
        Wrapped out;
        out.layout = std::make_shared<QTextLayout>(text, font, &device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        out.layout->setTextOption(option);
        out.layout->beginLayout();
        double at = 0;
        for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
            // At least one point wide, so that an indent larger than its column still gives a
            // usable line width instead of zero or a negative one.
            line.setLineWidth(std::max(1.0, room) * k);
            line.setPosition(QPointF(0, at));
            at += line.height();
        }
        out.layout->endLayout();
        out.height = at / k;
        return out;
    }

    double advance(const QFont& font, const QString& text) const {
        return QFontMetricsF(font, &device).horizontalAdvance(text) / k;
    }
    double lineHeight(const QFont& font) const { return QFontMetricsF(font, &device).height() / k; }
    double ascent(const QFont& font) const { return QFontMetricsF(font, &device).ascent() / k; }

    void draw(const Wrapped& text, double x, double top, const QColor& colour) const {
        if (!painter) return;
        painter->setPen(colour);
        text.layout->draw(painter, QPointF(x * k, top * k));
    }

    // One line of text, right-aligned against right when asked; never cut: it shrinks to 80 % of
    // its size, then gives way to an ellipsis.
    void drawLine(const QString& text, QFont font, double left, double right, double top, double rowHeight,
                  bool trailing, const QColor& colour) const {
        if (!painter || text.isEmpty()) return;
        const double room = right - left;
        const double size = font.pointSizeF();
        // Steps down by 0.05 until the text fits: 9 point text may end at 7.2. The 1e-9 lets the
        // 0.8 step run although repeated subtraction may land a hair below 0.8. The last size
        // tried is not checked here but by the test that follows.
        for (double scale = 1.0; scale >= 0.8 - 1e-9 && advance(font, text) > room; scale -= 0.05)
            font.setPointSizeF(size * scale);
        QString shown = text;
        if (advance(font, shown) > room)
            shown = QFontMetricsF(font, &device).elidedText(text, Qt::ElideRight, room * k);
        const double w = advance(font, shown);
        const double x = trailing ? right - w : left;
        // drawText wants the baseline, so the line is centred in the row's height and then lowered
        // by the ascent. Both use the font as shrunk, which keeps smaller text centred too.
        const double baseline = top + (rowHeight - lineHeight(font)) / 2 + ascent(font);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QPointF(x * k, baseline * k), shown);
    }

    void fill(const QRectF& r, const QColor& colour) const {
        if (painter) painter->fillRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k), colour);
    }
    void rule(double top, double left, double right, double thickness, const QColor& colour) const {
        fill(QRectF(left, top, right - left, thickness), colour);
    }

    void newPage() {
        // The foot comes first: it belongs to the page being left and reads page before it is
        // raised.
        foot();
        // The counting pass leaves the device alone and only advances page and y, so the device
        // can still be painted from its first page afterwards.
        if (painter) device.newPage();
        ++page;
        y = 0;
    }

    // Starts a new page unless the room left holds what must stay together (or nothing could).
    void keepRoom(double needed) {
        // With y at 600 and bottom at 696, a need of 120 starts a new page, while a need of 700
        // stays put because an empty page would not hold it either. The y > 0 test prevents a
        // blank page.
        if (y > 0 && y + needed > bottom && needed <= bottom) newPage();
    }

    void foot() {
        const double top = pageHeight - footRoom + 10;
        const QFont font = face(7.5);
        rule(top - 4, 0, width, 0.5, hairInk);
        // pages is 0 while the total is still being counted. The foot has its own fixed room, so
        // the shorter text of that pass can't change where pages end.
        const QString number =
            pages > 0 ? QStringLiteral("Page %1 of %2").arg(page).arg(pages) : QStringLiteral("Page %1").arg(page);
        const double numberWidth = advance(font, number);
        // The title ends 16 points before the number, and shrinks or elides there rather than
        // running into it.
        drawLine(title, font, 0, width - numberWidth - 16, top, lineHeight(font), false, soft);
        drawLine(number, font, width - numberWidth - 1, width, top, lineHeight(font), true, soft);
    }

    // Measuring and placing both take the font from here; a size changed in one place alone would
    // make blockHeight disagree with what is drawn.
    static QFont paragraphFont(const PaperBlock& block) {
        if (block.kind == PaperBlock::Kind::heading) return face(13, QFont::DemiBold);
        return face(block.tone == PaperBlock::Tone::muted ? 8.5 : bodySize,
                    block.tone == PaperBlock::Tone::strong ? QFont::DemiBold : QFont::Normal);
    }

    // The table's columns across the page, with the font scale that lets them fit.
    struct Columns {
        std::vector<double> left, right;
        double scale = 1;
    };

    // Measures the widest cell of each column at a font scale, adds up what the amount and fit
    // columns need, and goes to the next smaller scale if too little is left for the filling
    // columns. The result holds one left and one right edge per column, in points from the left
    // margin.
    Columns columnsOf(const PaperBlock& table) const {
        const std::size_t n = table.columns.size();
        Columns out;
        std::vector<double> natural(n, 0);
        for (double scale : fontSteps) {
            out.scale = scale;
            const QFont head = face(8 * scale, QFont::DemiBold);
            std::fill(natural.begin(), natural.end(), 0.0);
            for (std::size_t c = 0; c < n; ++c) natural[c] = advance(head, table.columns[c].title);
            for (const PaperRow& row : table.rows) {
                // A note runs across the whole table, so its text must not widen the first column.
                if (row.kind == PaperRow::Kind::note) continue;
                const QFont font = face(bodySize * scale, boldRow(row.kind) ? QFont::DemiBold : QFont::Normal);
                // A row may have fewer cells than the table has columns; the missing ones add no
                // width here and are later read as empty text.
                for (std::size_t c = 0; c < n && c < static_cast<std::size_t>(row.cells.size()); ++c) {
                    const double indent = c == 0 ? row.indent * indentStep : 0;
                    natural[c] = std::max(natural[c], advance(font, row.cells[static_cast<qsizetype>(c)]) + indent);
                }
            }
            // Three columns have two gaps. The test for n > 0 matters because n is unsigned, and 0
            // - 1 would wrap to a huge number.
            double fixed = columnGap * static_cast<double>(n > 0 ? n - 1 : 0);
            int fills = 0;
            for (std::size_t c = 0; c < n; ++c) {
                const PaperColumn& column = table.columns[c];
                if (column.amount) {
                    fixed += natural[c] + 1;
                } else if (column.width == PaperColumn::Width::fit) {
                    // A fit column is held to a third of the page, 180 of 540 points, and wraps
                    // its longer texts. The added point keeps rounding from breaking a text that
                    // just fits.
                    fixed += std::min(natural[c] + 1, width / 3);
                } else {
                    ++fills;
                }
            }
            // Each filling column keeps room for a word or two; amounts never wrap.
            if (fixed + fills * 90 <= width || scale == fontSteps[std::size(fontSteps) - 1]) {
                // Example: on 540 points, one filling column and two amounts with natural widths
                // 60 and 70 give fixed = 20 + 61 + 71 = 152. The filling column gets 388, and the
                // columns span 0 to 388, 398 to 459 and 469 to 540.
                const double share = fills > 0 ? std::max(0.0, width - fixed) / fills : 0;
                // Without a filling column the room left goes before the first amount.
                double x = 0;
                // Example: a fit column of 100 and an amount of 60 give fixed = 10 + 101 + 61 =
                // 172. The amount would start at 111; the 368 points left over move it to 479, so
                // it ends at the right edge, 540.
                bool spread = fills > 0;
                for (std::size_t c = 0; c < n; ++c) {
                    const PaperColumn& column = table.columns[c];
                    if (!spread && column.amount) {
                        x += std::max(0.0, width - fixed);
                        spread = true;
                    }
                    // If even the smallest scale is too wide, amounts shrink in proportion: with
                    // fixed at 600 on a width of 540, an 80 point column becomes 72, but none goes
                    // below 24.
                    double w = column.amount                             ? natural[c] + 1
                               : column.width == PaperColumn::Width::fit ? std::min(natural[c] + 1, width / 3)
                                                                         : share;
                    // Past the smallest size the amounts take what there is, and elide.
                    if (fixed > width && column.amount) w = std::max(24.0, w * width / fixed);
                    out.left.push_back(x);
                    // The shrunk amounts keep their 24 point minimum and the other columns are not
                    // shrunk, so the sum may still pass the page; the right edge is held to it
                    // here.
                    out.right.push_back(std::min(width, x + w));
                    x += w + columnGap;
                }
                return out;
            }
        }
        return out;
    }

    // For ordinary rows cells has one entry per table column, so both share an index. A note has a
    // single entry.
    struct PlacedRow {
        std::vector<Wrapped> cells; // the wrapped text cells; amounts stay one line
        double height = 0;
    };

    PlacedRow rowOf(const PaperBlock& table, const Columns& columns, const PaperRow& row) const {
        PlacedRow placed;
        const QFont font = rowFont(row, columns.scale);
        // Starting from one line's height gives a row of amounts or empty cells its height as
        // well, since amounts are not wrapped and add nothing below.
        double tallest = lineHeight(font);
        if (row.kind == PaperRow::Kind::note) {
            placed.cells.push_back(wrap(row.cells.value(0), font, width - row.indent * indentStep));
            tallest = std::max(tallest, placed.cells.back().height);
        } else {
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const double indent = c == 0 ? row.indent * indentStep : 0;
                if (table.columns[c].amount) {
                    // An empty entry keeps the following text cells at the index of their column.
                    placed.cells.push_back({});
                    continue;
                }
                placed.cells.push_back(wrap(row.cells.value(static_cast<qsizetype>(c)), font,
                                            columns.right[c] - columns.left[c] - indent));
                tallest = std::max(tallest, placed.cells.back().height);
            }
        }
        // The 3 extra points of a total make room for its double rule and must match the amount
        // drawRow lowers the text by. A one-line total of 11 points takes 11 + 5 + 3 = 19.
        placed.height = tallest + 2 * rowPadding + (row.kind == PaperRow::Kind::total ? 3 : 0);
        return placed;
    }

    static QFont rowFont(const PaperRow& row, double scale) {
        if (row.kind == PaperRow::Kind::note) return face(8.5 * scale);
        return face(bodySize * scale, boldRow(row.kind) ? QFont::DemiBold : QFont::Normal);
    }

    // Must equal what drawHeads adds to y, or page breaks would be worked out from a height that
    // is not the one drawn.
    double headsHeight(const Columns& columns) const {
        return lineHeight(face(8 * columns.scale, QFont::DemiBold)) + 2 * rowPadding + 1;
    }

    void drawHeads(const PaperBlock& table, const Columns& columns) {
        const QFont font = face(8 * columns.scale, QFont::DemiBold);
        const double h = lineHeight(font) + 2 * rowPadding;
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            drawLine(table.columns[c].title, font, columns.left[c], columns.right[c], y, h, table.columns[c].amount,
                     soft);
        rule(y + h, 0, width, 0.75, ruleInk);
        y += h + 1;
    }

    // Draws at y without checking for room, which placeTable has settled by then, and moves y down
    // by the height rowOf measured.
    void drawRow(const PaperBlock& table, const Columns& columns, const PaperRow& row, const PlacedRow& placed) {
        const QFont font = rowFont(row, columns.scale);
        double top = y;
        switch (row.kind) {
        // The band is filled before the text because later painting covers earlier painting.
        case PaperRow::Kind::section:
            fill(QRectF(0, y, width, placed.height), bandFill);
            break;
        case PaperRow::Kind::subtotal:
            rule(y, 0, width, 0.75, ruleInk);
            break;
        case PaperRow::Kind::total:
            rule(y, 0, width, 0.75, ink);
            rule(y + 2, 0, width, 0.75, ink);
            top += 3;
            break;
        default:
            break;
        }
        const QColor colour = row.kind == PaperRow::Kind::note ? soft : ink;
        if (row.kind == PaperRow::Kind::note) {
            draw(placed.cells[0], row.indent * indentStep, top + rowPadding, colour);
        } else {
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                const double indent = c == 0 ? row.indent * indentStep : 0;
                if (table.columns[c].amount)
                    drawLine(row.cells.value(static_cast<qsizetype>(c)), font, columns.left[c], columns.right[c],
                             top + rowPadding, lineHeight(font), true, colour);
                else
                    draw(placed.cells[c], columns.left[c] + indent, top + rowPadding, colour);
            }
        }
        // The hairline lies in the last half point of the row's own height, so it adds nothing to
        // the layout.
        if (row.kind == PaperRow::Kind::line && table.heads) rule(y + placed.height - 0.5, 0, width, 0.5, hairInk);
        y += placed.height;
    }

    void placeTable(const PaperBlock& table) {
        const Columns columns = columnsOf(table);
        if (columns.left.size() != table.columns.size()) return;
        std::vector<PlacedRow> placed;
        placed.reserve(table.rows.size());
        // Rows are measured before any is drawn, because a section has to know the height of the
        // row after it.
        for (const PaperRow& row : table.rows) placed.push_back(rowOf(table, columns, row));
        const double heads = table.heads ? headsHeight(columns) : 0;
        // Asks for the heads and the first row together, since drawHeads does not look for room
        // itself.
        keepRoom(heads + (placed.empty() ? 0 : placed[0].height));
        if (table.heads) drawHeads(table, columns);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            double needed = placed[i].height;
            // A section's title row stays with its first line.
            if (table.rows[i].kind == PaperRow::Kind::section && i + 1 < placed.size()) needed += placed[i + 1].height;
            // The heads are repeated on the new page, so a row has only bottom - heads there: 680
            // points with heads of 16. A row taller than that gains nothing from a break and stays
            // where it is.
            if (y > 0 && y + needed > bottom && needed <= bottom - heads) {
                newPage();
                if (table.heads) drawHeads(table, columns);
            }
            drawRow(table, columns, table.rows[i], placed[i]);
        }
    }

    void placeBar(const PaperBlock& block) {
        double total = 0;
        for (const PaperBlock::Part& part : block.parts) total += std::max(0.0, part.weight);
        // A bar whose weights are all zero or negative is left blank, which also avoids dividing
        // by zero; its labels are still drawn below.
        if (painter && total > 0) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(0, y * k, width * k, barHeight * k), 3 * k, 3 * k);
            painter->save();
            // The parts are plain rectangles. Clipping to one rounded shape rounds the outer ends
            // of the whole bar, and the restore below lifts the clip so that it does not hide the
            // labels.
            painter->setClipPath(shape);
            double x = 0;
            for (const PaperBlock::Part& part : block.parts) {
                // Weights of 3 and 1 on 540 points give parts of 405 and 135.
                const double w = width * std::max(0.0, part.weight) / total;
                fill(QRectF(x, y, w, barHeight), part.colour);
                x += w;
            }
            painter->restore();
        }
        // Done outside the painter test, so that y moves the same way when pages are only being
        // counted.
        y += barHeight + 6;
        const QFont font = face(8.5);
        const double h = lineHeight(font);
        double x = 0;
        for (const PaperBlock::Part& part : block.parts) {
            // Ten points hold the 6 point dot and the space before its label. An entry that would
            // pass the right edge moves to the next line, unless it is already first on its line
            // and would fit no better there.
            const double w = 10 + advance(font, part.label);
            if (x > 0 && x + w > width) {
                x = 0;
                y += h + 2;
            }
            if (painter) {
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(part.colour);
                painter->drawEllipse(QRectF(x * k, (y + (h - 6) / 2) * k, 6 * k, 6 * k));
            }
            drawLine(part.label, font, x + 10, x + w + 1, y, h, false, ink);
            x += w + 18;
        }
        y += h;
    }

    void place(const PaperBlock& block) {
        switch (block.kind) {
        case PaperBlock::Kind::table:
            placeTable(block);
            return;
        case PaperBlock::Kind::bar:
            placeBar(block);
            return;
        case PaperBlock::Kind::heading:
        case PaperBlock::Kind::paragraph: {
            const Wrapped text = wrap(block.text, paragraphFont(block), width);
            keepRoom(std::min(text.height, lineHeight(paragraphFont(block)) * 2));
            draw(text, 0, y, block.tone == PaperBlock::Tone::muted ? soft : ink);
            y += text.height;
            return;
        }
        }
    }

    // What a block takes on the page, for keeping it whole.
    double blockHeight(const PaperBlock& block) const {
        switch (block.kind) {
        case PaperBlock::Kind::heading:
        case PaperBlock::Kind::paragraph:
            return wrap(block.text, paragraphFont(block), width).height;
        case PaperBlock::Kind::bar:
            return barHeight + 6 + lineHeight(face(8.5));
        // The heads are counted once, as this height is used to keep a table on a single page.
        case PaperBlock::Kind::table: {
            const Columns columns = columnsOf(block);
            if (columns.left.size() != block.columns.size()) return 0;
            double total = block.heads ? headsHeight(columns) : 0;
            for (const PaperRow& row : block.rows) total += rowOf(block, columns, row).height;
            return total;
        }
        }
        return 0;
    }

    // The least of a block that must follow a heading on its page.
    double firstPiece(const PaperBlock& block) const {
        // A text or bar asks for three body lines at most. A table asks for its heads and two
        // rows, which covers a section's title row together with its first line.
        if (block.kind != PaperBlock::Kind::table) return std::min(blockHeight(block), 3 * lineHeight(face(bodySize)));
        const Columns columns = columnsOf(block);
        if (columns.left.size() != block.columns.size()) return 0;
        double total = block.heads ? headsHeight(columns) : 0;
        for (std::size_t i = 0; i < block.rows.size() && i < 2; ++i)
            total += rowOf(block, columns, block.rows[i]).height;
        return total;
    }

    // The device and the painter are borrowed and must outlive the layout.
    QPagedPaintDevice& device;
    QPainter* painter;
    const int pages;
    const double k; // device units per point
    double width = 540, pageHeight = 720, bottom = 696;
    QString title;
    int page = 1;
    // Distance from the top of the page to where the next block goes, in points. Zero also means
    // that nothing has been placed on this page, which the gaps and keepRoom rely on.
    double y = 0;
};

// These two Qt platforms have no screen to show a panel on, so callers use this to leave the panel
// out.
bool headless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Runs the painting on the compute pool; done hears on the GUI thread whether pages were made.
void paintOffThread(QWidget* parent, std::function<bool()> paint, std::function<void(bool)> done) {
    // Owned by the application rather than the parent window, so that closing the window does not
    // take away the object the result is delivered to. It deletes itself once the result is in.
    auto* owner = new QObject(qApp);
    computeTask(owner, std::move(paint),
                [owner, alertParent = QPointer<QWidget>(parent), done = std::move(done)](const Outcome<bool>& outcome) {
                    owner->deleteLater();
                    // Two failures meet here: the task ended with an error, or it ran and the
                    // painting returned false. The first has its own message and the second gets a
                    // general one.
                    const bool printed = outcome.ok() && outcome.value();
                    if (!printed)
                        showFileAlert(alertParent, QStringLiteral("The report couldn\u2019t be printed."),
                                      outcome.ok()
                                          ? QStringLiteral("The printer or the file couldn\u2019t be written to.")
                                          : userMessage(outcome.error()));
                    if (done) done(printed);
                });
}

// The print panel of a window, made while the window is idle rather than when Print is pressed:
// making it (the printers asked for, its parts built, then polished with the window's sheet) takes
// about as long as a turn of the window's loop may, and showing it nearly as long again. One panel
// is kept ready for the window that last showed a Print button. What the panel is made of is
// loaded off the GUI thread first, and each part of its making is a turn of its own, so that Print
// pressed before a panel is ready waits for the parts in turns rather than in one.
class ReadyPanel : public QObject {
public:
    using Taken = std::function<void(const PrintPanelFunctions*, std::shared_ptr<QPagedPaintDevice>, QDialog*)>;

    // Kept until the process ends, so timers waiting on it stay valid. Its fields have no lock and
    // belong to the GUI thread.
    static ReadyPanel& shared() {
        static auto* panel = new ReadyPanel;
        return *panel;
    }

    // Makes a panel for the window over three idle turns, unless one is ready or on its way.
    void prepare(QWidget* window) {
        // making is a single flag for all windows: while a panel is on its way, a request for
        // another window is dropped, not queued.
        if (headless() || !window || making || (dialog && dialog->parentWidget() == window)) return;
        making = true;
        PrintPanel::loadAhead(this, [this, window = QPointer<QWidget>(window)] {
            afterIdle([this, window] {
                if (!stillWanted(window)) return;
                QString failure;
                const PrintPanelFunctions* printing = PrintPanel::functions(failure);
                if (!printing) {
                    // Each way out must clear making, or prepare would return at once from then
                    // on.
                    making = false;
                    return;
                }
                std::shared_ptr<QPagedPaintDevice> fresh = makePrinter(*printing);
                afterIdle([this, window, printing, fresh] {
                    if (!stillWanted(window)) return;
                    // The old panel goes only when the new printer exists, and before printer is
                    // overwritten, since the panel was given a bare pointer to the old printer.
                    drop();
                    printer = fresh;
                    dialog = makeDialog(*printing, *printer, window);
                    unpolished(dialog);
                    afterIdle([this] {
                        making = false;
                        // dialog may be null by now: the window that owns it may have closed, or
                        // take may have handed it out during the wait.
                        if (dialog) dialog->ensurePolished();
                    });
                });
            });
        });
    }

    // The panel ready for the window, or one made now in turns of its own; taken hears, on the GUI
    // thread, the functions with the printer and the panel, which the caller then owns, or null
    // functions with why the module would not load.
    void take(QWidget* window, Taken taken) {
        // With a panel ready, taken is called before this method returns. Otherwise it is called
        // in a later turn. A panel still being prepared is not waited for.
        if (dialog && dialog->parentWidget() == window) {
            QString failure;
            // The exchange empties both fields, so the holder no longer owns them and a later
            // prepare can make a new panel.
            taken(PrintPanel::functions(failure), std::exchange(printer, nullptr), std::exchange(dialog, nullptr));
            return;
        }
        // A child of the window and the context of the timers below, so if the window is destroyed
        // on the way the remaining steps do not run.
        auto* request = new QObject(window);
        // Shared so that the nested steps refer to one callable instead of copying it, and the
        // report it holds, from step to step.
        auto hear = std::make_shared<Taken>(std::move(taken));
        PrintPanel::loadAhead(request, [request, window = QPointer<QWidget>(window), hear] {
            QString failure;
            const PrintPanelFunctions* printing = PrintPanel::functions(failure);
            if (!printing || !window) {
                request->deleteLater();
                (*hear)(nullptr, nullptr, nullptr);
                return;
            }
            nextTurn(request, [request, window, printing, hear] {
                auto made = makePrinter(*printing);
                nextTurn(request, [request, window, printing, made, hear] {
                    if (!window) return request->deleteLater();
                    QDialog* panel = makeDialog(*printing, *made, window);
                    unpolished(panel);
                    nextTurn(request, [request, printing, made, panel, hear] {
                        request->deleteLater();
                        panel->ensurePolished();
                        (*hear)(printing, made, panel);
                    });
                });
            });
        });
    }

private:
    static std::shared_ptr<QPagedPaintDevice> makePrinter(const PrintPanelFunctions& printing) {
        std::shared_ptr<QPagedPaintDevice> made(printing.printer(true));
        made->setPageLayout(letterLayout());
        return made;
    }

    // The panel keeps a plain pointer to the printer, so whoever holds the dialog must keep the
    // printer alive at least as long.
    static QDialog* makeDialog(const PrintPanelFunctions& printing, QPagedPaintDevice& printer, QWidget* window) {
        return static_cast<QDialog*>(
            AppAppearances::makeSheetWhole([&]() -> QWidget* { return printing.panel(&printer, window); }));
    }

    // Its parts are polished in a turn of their own, not with the posts of their making.
    static void unpolished(QDialog* panel) {
        // This has to happen in the turn that made the panel, before the event loop delivers the
        // posted requests. ensurePolished does the work in a later turn.
        QCoreApplication::removePostedEvents(panel, QEvent::PolishRequest);
        for (QWidget* part : panel->findChildren<QWidget*>())
            QCoreApplication::removePostedEvents(part, QEvent::PolishRequest);
    }

    // A timer of 0 ms runs when control is back in the event loop, so input and painting get their
    // chance between steps. It does not fire once owner is destroyed.
    static void nextTurn(QObject* owner, std::function<void()> step) { QTimer::singleShot(0, owner, std::move(step)); }

    // Long enough after a page is shown that its own first turns are done.
    void afterIdle(std::function<void()> step) {
        constexpr int idleMs = 600;
        QTimer::singleShot(idleMs, this, std::move(step));
    }

    // Also clears making when the window is gone or hidden, so a step that gets false can simply
    // return.
    bool stillWanted(const QPointer<QWidget>& window) {
        if (window && window->isVisible()) return true;
        making = false;
        return false;
    }

    void drop() {
        // The dialog is deleted before the printer it points to.
        delete dialog.data();
        printer.reset();
    }

    std::shared_ptr<QPagedPaintDevice> printer;
    // A QPointer because the dialog is a child of its window and may be deleted along with it.
    QPointer<QDialog> dialog;
    bool making = false;
};

// The panel names the file printed to after the document when it is made; made ahead, it did so
// before the report was known.
void nameOutputFile(QDialog* dialog, QString title) {
    // The field is looked up by its object name; a panel without such a field is left as it is.
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file) return;
    const QFileInfo named(file->text());
    // Only the default name is replaced, so any other name already in the field is kept.
    if (named.fileName() != QLatin1String("print.pdf")) return;
    // The folder is kept. A slash in the title would otherwise be read as a folder: "Q1/Q2"
    // becomes "Q1-Q2.pdf".
    file->setText(named.dir().filePath(title.replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".pdf")));
}

} // namespace

int paperPageCount(const PaperReport& report) {
    // No painter is begun on this writer; it serves for its resolution and page size. The count
    // holds for letter paper, and a printer set to other paper may give another.
    QPdfWriter writer(QString{});
    writer.setPageLayout(letterLayout());
    return Layout(writer, nullptr, 0).run(report);
}

bool paintPaperReport(QPagedPaintDevice& device, const PaperReport& report) {
    // Must use the same device as the painting pass, as text widths and page size come from it and
    // the total in the foot would otherwise not match.
    const int pages = Layout(device, nullptr, 0).run(report);
    QPainter painter;
    if (!painter.begin(&device)) return false;
    painter.setRenderHint(QPainter::TextAntialiasing);
    Layout(device, &painter, pages).run(report);
    return painter.end();
}

bool writePaperPdf(const QString& path, const PaperReport& report) {
    // Written beside the target first, so a painting that fails leaves an existing file at path
    // untouched.
    const QString partial = path + QStringLiteral(".part");
    {
        // The inner block destroys the writer, and so closes its file, before the size is checked
        // and the file renamed.
        QPdfWriter writer(partial);
        writer.setPageLayout(letterLayout());
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Quorrel"));
        if (!paintPaperReport(writer, report)) {
            QFile::remove(partial);
            return false;
        }
    }
    // QFileInfo also gives size 0 for a file that does not exist, so this catches both a missing
    // and an empty result.
    if (QFileInfo(partial).size() == 0) return false;
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    return QFile::rename(partial, path);
}

void printPaperReport(QWidget* parent, PaperReport report, std::function<void(bool)> done) {
    // The application's faces are registered here, on the GUI thread, before a worker asks for them.
    appFont(10);
    if (headless()) {
        // Without a folder to print to, the job ends with false and shows no alert.
        if (qEnvironmentVariableIsEmpty("QOR_PRINT_TO")) {
            if (done) done(false);
            return;
        }
        const QString path = QDir(qEnvironmentVariable("QOR_PRINT_TO")).filePath(report.title + QStringLiteral(".pdf"));
        paintOffThread(
            parent, [path, report = std::move(report)] { return writePaperPdf(path, report); }, std::move(done));
        return;
    }
    // From here on the work goes on in callbacks, and this function may return before the panel is
    // shown. The report and done are moved along from one step to the next.
    ReadyPanel::shared().take(parent, [parent = QPointer<QWidget>(parent), report = std::move(report),
                                       done = std::move(done)](const PrintPanelFunctions* printing,
                                                               std::shared_ptr<QPagedPaintDevice> printer,
                                                               QDialog* dialog) mutable {
        if (!printing) {
            QString failure;
            // Called again just for the reason of the failure, which the callback is not given.
            PrintPanel::functions(failure);
            showFileAlert(parent, QStringLiteral("The report couldn\u2019t be printed."), failure);
            if (done) done(false);
            return;
        }
        printing->setDocumentName(printer.get(), report.title);
        nameOutputFile(dialog, report.title);
        dialog->setWindowTitle(report.title);
        // Two signals in a row: finished gives the user's choice, destroyed says the panel has let
        // go of the printer. The shared pointer captured in both keeps the printer alive until the
        // worker has painted. The second connection uses qApp as its context because the dialog
        // itself is going away.
        QObject::connect(
            dialog, &QDialog::finished, dialog,
            [dialog, printer, report = std::move(report), parent, done = std::move(done)](int result) mutable {
                // The printer is painted on only once its dialog, which holds it too, is gone.
                QObject::connect(
                    dialog, &QObject::destroyed, qApp,
                    [accepted = result == QDialog::Accepted, printer, report = std::move(report), parent,
                     done = std::move(done)]() mutable {
                        // Cancelling the panel is not an error: done hears false and no alert
                        // appears.
                        if (!accepted) {
                            if (done) done(false);
                            return;
                        }
                        paintOffThread(
                            parent,
                            [printer, report = std::move(report)] { return paintPaperReport(*printer, report); },
                            std::move(done));
                    });
                // Deleted later because the dialog is still in the middle of sending finished.
                dialog->deleteLater();
            });
        // open returns at once, which is why the outcome is handled through signals.
        dialog->open();
    });
}

// The content is kept as a function and called at each print, so the report shows the state at
// that moment and not at the button's making.
PrintReportButton::PrintReportButton(QString title, PaperContent content, QWidget* parent)
    : QPushButton(parent), jobTitle(std::move(title)), build(std::move(content)) {
    setIcon(symbolIcon(QStringLiteral("printer")));
    setToolTip(QStringLiteral("Print this report, or save it as a PDF from the print panel"));
    setAccessibleName(QStringLiteral("Print"));
    styleButton(this, ButtonVariant::outline, true, true);
    connect(this, &QPushButton::clicked, this, &PrintReportButton::print);
}

// A button taken away while on screen leaves the window's print action with it.
PrintReportButton::~PrintReportButton() {
    // A hidden button has already cleared the action in hideEvent; clearing again could remove one
    // that another button has set since. For a visible one it must happen here, because the base
    // destructor no longer reaches this class's hideEvent and the action holds a pointer to this
    // button.
    if (!isVisible()) return;
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
}

void PrintReportButton::print() {
    // The window's print action calls this directly, without the click that a disabled button
    // would refuse, so the enabled state is tested here as well.
    if (!build || !isEnabled()) return;
    PaperReport report = build();
    if (report.title.isEmpty()) report.title = jobTitle;
    // Stays disabled until the job reports back, so one button has one job at a time.
    setEnabled(false);
    // The button may be destroyed while the panel is open or the worker is painting, so it is
    // reached through a QPointer.
    printPaperReport(window(), std::move(report), [button = QPointer<PrintReportButton>(this)](bool done) {
        if (!button) return;
        button->setEnabled(true);
        // The panel just used is gone, so another is made ready for the next print if the button
        // is still on screen.
        if (button->isVisible()) ReadyPanel::shared().prepare(button->window());
        emit button->printed(done);
    });
}

void PrintReportButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    DocumentActions actions;
    actions.printDocument = [this] { print(); };
    FocusedValues::of(this)->setDocumentActions(actions);
    // Runs at each showing, and returns at once if this window's panel is ready or one is being
    // made.
    ReadyPanel::shared().prepare(window());
}

void PrintReportButton::hideEvent(QHideEvent* event) {
    // The action captures this button, so it is withdrawn when the button leaves the screen and
    // set again by the next showEvent.
    if (auto* values = FocusedValues::find(this)) values->setDocumentActions(std::nullopt);
    QPushButton::hideEvent(event);
}

} // namespace qor

#include "moc_PaperReport.cpp"
