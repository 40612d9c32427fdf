/*
 * Splits Markdown into headings, bullets, tables and paragraphs line by line, and builds them in a
 * QTextDocument. The block structure is decided by blocks alone; the text within a block is parsed
 * by Qt in a scratch document, after its leading block syntax is escaped, and insertInline copies
 * the styled runs to the target. render drives this with one cursor whose character format must be
 * set before each inline insertion. The view renders into its own document and reports the height
 * it needs for a width, remembering the last measurement until the contents change.
 */
#include "helpers/MarkdownText.h"

#include "appearance/TextHelpers.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qor::MarkdownText {
namespace {

// Takes cells of dashes, colons and blanks, such as ":---:". Empty cells pass as well, so a row
// made up of blanks is treated as a separator.
bool isSeparatorRow(const QStringList& cells) {
    for (const QString& cell : cells)
        for (QChar c : cell)
            if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ')) return false;
    return true;
}

// Keeps block syntax literal: the inline parser must not turn "1. First" into a list.
QString escapeBlockSyntax(const QString& line) {
    // The backslash goes after the digits, since Markdown escapes punctuation but not digits: "1.
    // First" becomes "1\. First".
    static const QRegularExpression ordered(QStringLiteral("^(\\d+)([.)])"));
    if (auto m = ordered.match(line); m.hasMatch())
        return m.captured(1) + QLatin1Char('\\') + line.mid(m.captured(1).size());
    // A list marker must be followed by a blank or the line's end, and a rule must fill the line,
    // so a line opening with "**bold**" isn't matched and keeps its emphasis.
    static const QRegularExpression block(QStringLiteral("^([-+*](\\s|$)|[-*_=]{3,}\\s*$|#|>|```|~~~|\\|)"));
    if (block.match(line).hasMatch()) return QLatin1Char('\\') + line;
    QString out = line;
    // Leading blanks would make an indented code block.
    qsizetype i = 0;
    while (i < out.size() && out[i] == QLatin1Char(' ')) ++i;
    // Four blanks are what starts a code block. No-break spaces keep the visible indent without
    // that meaning; shorter indents are left alone.
    if (i >= 4) out.replace(0, i, QString(i, QChar(0x00A0)));
    return out;
}

// Keeps the text of such a link but removes its target and link styling. A relative link has an
// empty scheme and is dropped too.
void dropNonWebLinks(QTextDocument& doc) {
    QTextCursor cursor(&doc);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor()) continue;
            const QString scheme = QUrl(format.anchorHref()).scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) continue;
            format.setAnchor(false);
            format.setAnchorHref(QString());
            format.setFontUnderline(false);
            format.clearForeground();
            cursor.setPosition(fragment.position());
            // The second call keeps the anchor, which selects the fragment; setCharFormat then
            // replaces the format of that selection.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

// Shared by insertInline, inlinePlainText and inlineLinks, so that shown text, plain text and
// listed links follow the same rules. Escaping has to come before the parse, link removal after
// it.
void parseInline(QTextDocument& doc, const QString& line) {
    doc.setMarkdown(escapeBlockSyntax(line), QTextDocument::MarkdownDialectGitHub);
    dropNonWebLinks(doc);
}

} // namespace

QList<Block> blocks(const QString& text) {
    QList<Block> result;
    QList<QStringList> pending;
    // Closes the table being collected. It runs before any other block is added and once more
    // after the loop; without that last call a table at the end of the text would be lost.
    auto flush = [&] {
        if (pending.isEmpty()) return;
        result.append(Table{pending});
        pending.clear();
    };
    for (const QString& raw : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = trimBlanks(raw);
        if (line.startsWith(QLatin1Char('|'))) {
            // "|a|b|" splits into "", "a", "b" and "", so the outer two pieces are removed. A lone
            // "|" leaves nothing and is skipped, which keeps rows without cells out of a table.
            QStringList pieces = line.split(QLatin1Char('|'));
            pieces.removeFirst();
            if (!pieces.isEmpty()) pieces.removeLast();
            if (pieces.isEmpty()) continue;
            for (QString& cell : pieces) cell = trimBlanks(cell);
            if (isSeparatorRow(pieces)) continue;
            pending.append(pieces);
            continue;
        }
        flush();
        if (line.startsWith(QLatin1Char('#'))) {
            int level = 0;
            while (level < line.size() && line[level] == QLatin1Char('#')) ++level;
            // The level is the number of leading # signs, without an upper bound; render limits
            // it.
            result.append(Heading{level, trimBlanks(line.mid(level))});
        } else if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            result.append(Bullet{line.mid(2)});
        } else {
            result.append(Paragraph{line});
        }
    }
    flush();
    return result;
}

void insertInline(QTextCursor& cursor, const QString& line) {
    QTextDocument doc;
    parseInline(doc, line);
    // Read once, before anything is inserted. Inserting with a format changes what the cursor
    // reports, so reading it for each run would let one link's underline spread to the text after
    // it.
    const QTextCharFormat base = cursor.charFormat();
    // Each formatted run is inserted with the surrounding format merged in, so
    // headings and table headers keep their weight and size.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block != doc.begin()) cursor.insertText(QStringLiteral("\n"), base);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = base;
            const QTextCharFormat run = it.fragment().charFormat();
            if (run.fontItalic()) format.setFontItalic(true);
            if (run.fontWeight() > QFont::Normal) format.setFontWeight(QFont::Bold);
            if (run.fontStrikeOut()) format.setFontStrikeOut(true);
            if (run.fontFixedPitch()) format.setFontFamilies({QStringLiteral("monospace")});
            if (run.isAnchor()) {
                format.setAnchor(true);
                format.setAnchorHref(run.anchorHref());
                format.setFontUnderline(true);
            }
            cursor.insertText(it.fragment().text(), format);
        }
    }
}

QString inlinePlainText(const QString& line) {
    QTextDocument doc;
    parseInline(doc, line);
    return doc.toPlainText();
}

// Links come in text order. A link whose text changes format midway spans several fragments and is
// listed once for each.
QStringList inlineLinks(const QString& line) {
    QTextDocument doc;
    parseInline(doc, line);
    QStringList links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) links.append(it.fragment().charFormat().anchorHref());
    return links;
}

// Looks at the rows below the header. Missing and empty cells are ignored and asterisks removed,
// so bold amounts count. "(1,234.50)", "-$5" and "$-5" match, "12%" doesn't; one cell that doesn't
// match makes the column text, as does having no values.
bool isNumericColumn(const QList<QStringList>& rows, int column) {
    static const QRegularExpression number(
        QStringLiteral("^\\(?[-\u2212]?[$\u20AC\u00A3]?\\s?[-\u2212]?\\d[\\d,]*(\\.\\d+)?\\)?$"));
    QStringList values;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (column >= rows[r].size()) continue;
        QString value = rows[r][column];
        value.remove(QLatin1Char('*'));
        if (!value.isEmpty()) values.append(value);
    }
    if (values.isEmpty()) return false;
    for (const QString& value : values)
        if (!number.match(value).hasMatch()) return false;
    return true;
}

bool isTotalRow(const QStringList& row) {
    const QString first = row.isEmpty() ? QString() : row.first().toLower();
    // "Subtotal" contains "total" as well, hence the second test: "Grand total" is a total row,
    // "Subtotal" is not.
    return first.contains(QLatin1String("total")) && !first.contains(QLatin1String("subtotal"));
}

// Pairs each cell with its column's heading: headings Item and Price over a row Tea and 3 give
// "Item: Tea, Price: 3". Cells beyond the header are given without a label, and a table with no
// row below its header gives an empty list.
QStringList spokenRows(const QList<QStringList>& rows) {
    QStringList spoken;
    if (rows.size() < 2) return spoken;
    const QStringList& header = rows.first();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList cells;
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QString plain = inlinePlainText(rows[r][c]);
            cells.append(c < header.size() ? header[c] + QStringLiteral(": ") + plain : plain);
        }
        spoken.append(cells.join(QStringLiteral(", ")));
    }
    return spoken;
}

namespace {

void insertTable(QTextCursor& cursor, const QList<QStringList>& rows) {
    int columns = 0;
    // The widest row sets the column count; shorter rows leave their last cells empty.
    for (const QStringList& row : rows) columns = std::max(columns, static_cast<int>(row.size()));
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), columns, format);
    for (int r = 0; r < rows.size(); ++r) {
        const bool strong = r == 0 || isTotalRow(rows[r]);
        for (int c = 0; c < rows[r].size(); ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            if (r > 0) {
                cellFormat.setTopBorder(1);
                cellFormat.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cellFormat.setTopBorderBrush(QColor(128, 128, 128, 90));
            }
            cellFormat.setLeftPadding(c == 0 ? 0 : 7);
            cellFormat.setRightPadding(7);
            cell.setFormat(cellFormat);
            QTextCursor cellCursor = cell.firstCursorPosition();
            QTextBlockFormat block;
            if (isNumericColumn(rows, c)) block.setAlignment(Qt::AlignRight);
            cellCursor.setBlockFormat(block);
            QTextCharFormat chars;
            if (strong) chars.setFontWeight(QFont::DemiBold);
            if (isNumericColumn(rows, c)) chars.setFontFamilies({QStringLiteral("Inter"), QStringLiteral("monospace")});
            // Must come before insertInline, which takes the cursor's format as the base of each
            // run.
            cellCursor.setCharFormat(chars);
            insertInline(cellCursor, rows[r][c]);
        }
    }
    // insertTable put the cursor into the first cell. Without this move the next block would be
    // inserted there and not after the table.
    cursor.movePosition(QTextCursor::End);
}

} // namespace

void render(QTextDocument* document, const QString& markdown) {
    document->clear();
    QTextCursor cursor(document);
    const QFont base = document->defaultFont();
    bool first = true;
    for (const Block& block : blocks(markdown)) {
        QTextBlockFormat blockFormat;
        blockFormat.setTopMargin(first ? 0 : 10);
        blockFormat.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
        QTextCharFormat chars;
        // A cleared document still holds one empty block. The first block reuses it; inserting
        // another would leave a blank line on top.
        if (!first)
            cursor.insertBlock(blockFormat, chars);
        else
            cursor.setBlockFormat(blockFormat);
        first = false;
        if (const auto* heading = std::get_if<Heading>(&block)) {
            blockFormat.setTopMargin(14);
            blockFormat.setBottomMargin(0);
            // Qt knows heading levels up to 6, so seven # signs are stored as 6.
            blockFormat.setHeadingLevel(std::min(heading->level, 6));
            cursor.setBlockFormat(blockFormat);
            chars.setFontWeight(QFont::Bold);
            // With a base of 16 pixels, levels 1 and 2 come to 23 pixels and deeper levels to 18.
            const double scale = heading->level <= 2 ? 1.45 : 1.15;
            // The app's fonts are sized in pixels; a point size of -1 scaled would be no size at all.
            if (base.pixelSize() > 0)
                chars.setProperty(QTextFormat::FontPixelSize, static_cast<int>(std::lround(base.pixelSize() * scale)));
            else
                chars.setFontPointSize(base.pointSizeF() * scale);
            cursor.setCharFormat(chars);
            insertInline(cursor, heading->text);
        } else if (const auto* bullet = std::get_if<Bullet>(&block)) {
            cursor.setCharFormat(chars);
            // The bullet is ordinary text within the block, not a list of Qt's.
            cursor.insertText(QStringLiteral("\u2022  "));
            insertInline(cursor, bullet->text);
        } else if (const auto* table = std::get_if<Table>(&block)) {
            insertTable(cursor, table->rows);
        } else if (const auto* paragraph = std::get_if<Paragraph>(&block)) {
            cursor.setCharFormat(chars);
            insertInline(cursor, paragraph->text);
        }
    }
}

} // namespace qor::MarkdownText

namespace qor {

MarkdownView::MarkdownView(const QString& markdown, QWidget* parent) : QTextBrowser(parent) {
    setOpenExternalLinks(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With both scroll bars off, text beyond the widget's height has no bar to reach it, so the
    // size policy set below asks the layout for height by width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    viewport()->setAutoFillBackground(false);
    // Connected before the first text is set, so that this rendering also goes through it. Width
    // -1 marks the measurement as void, and updateGeometry makes the layout ask for the height
    // again.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        measured = {-1, 0};
        updateGeometry();
    });
    setMarkdownText(markdown);
}

void MarkdownView::setMarkdownText(const QString& markdown) { MarkdownText::render(document(), markdown); }

QSize MarkdownView::sizeHint() const { return QSize(480, heightForWidth(480)); }

int MarkdownView::heightForWidth(int width) const {
    // One width is remembered, so a call with another width replaces the stored pair.
    if (measured.first == width) return measured.second;
    // Laid out on a copy, so that the shown document keeps the width it is drawn at.
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    // The frame takes its width on both sides. The lower bound of 1 keeps the value from going
    // negative, which Qt would read as no width limit.
    copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
    // Rounded up so that the last line isn't cut: a height of 100.2 needs 101 pixels, plus the
    // frame above and below.
    measured = {width, static_cast<int>(std::ceil(copy->size().height())) + 2 * frameWidth()};
    return measured.second;
}

} // namespace qor

#include "moc_MarkdownText.cpp"
