/*
 * Draws and measures single-line texts from kept results, so a repeated request costs a lookup.
 * Both draw and advance go through find, which looks in the fresh generation, then the older one,
 * and only then shapes or measures. New and reused entries enter through keep, which limits the
 * cache to two generations.
 */
#include "documentslist/TextLineCache.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace qor {
namespace {

// Wider than any line: a single line never wraps.
constexpr qreal unwrapped = 0x01000000;

// Breaks of a single line show as spaces, as drawText shows them with Qt::TextSingleLine.
QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r') c = u' ';
    return text;
}

} // namespace

std::size_t TextLineCache::KeyHash::operator()(const Key& key) const {
    std::size_t seed = qHash(key.text);
    seed = qHash(key.font, seed);
    return qHashMulti(seed, key.width, key.elide, key.direction);
}

TextLineCache::Line& TextLineCache::keep(Key key, std::unique_ptr<Line> line) {
    // Drops the previous older generation whole, so at most 3000 entries exist. References
    // returned earlier may die here, so use each one before the next find.
    if (fresh.size() >= generationSize) older = std::exchange(fresh, {});
    return *fresh.emplace(std::move(key), std::move(line)).first->second;
}

TextLineCache::Line& TextLineCache::find(Key key, const QFont& elideFont) {
    if (const auto at = fresh.find(key); at != fresh.end()) return *at->second;
    // Taken out of older before keep runs, as keep may discard that generation.
    if (auto node = older.extract(key)) return keep(std::move(node.key()), std::move(node.mapped()));
    auto line = std::make_unique<Line>();
    // A negative width asks for a measurement only: rows stay empty and nothing is laid out.
    if (key.width < 0) {
        line->measured = QFontMetrics(elideFont).horizontalAdvance(key.text);
        return keep(std::move(key), std::move(line));
    }
    const QString shown =
        oneLine(QFontMetrics(elideFont).elidedText(key.text, static_cast<Qt::TextElideMode>(key.elide), key.width));
    if (shown.isEmpty()) return keep(std::move(key), std::move(line));
    QTextOption option;
    option.setTextDirection(static_cast<Qt::LayoutDirection>(key.direction));
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    line->layout.setText(shown);
    line->layout.setFont(key.font);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(key.font).leading();
    // Cancels the leading added in the loop, so the first line starts at 0. If it ends at 15.4
    // with a leading of 0.5, the second starts at ceil(15.9) = 16.
    qreal height = -leading;
    line->layout.beginLayout();
    for (QTextLine next = line->layout.createLine(); next.isValid(); next = line->layout.createLine()) {
        next.setLineWidth(unwrapped);
        // Each line starts on a whole pixel.
        height = std::ceil(height + leading);
        next.setPosition(QPointF(0, height));
        height += next.ascent() + next.descent();
        line->rows.push_back({height, next.naturalTextWidth(), next.horizontalAdvance()});
    }
    line->layout.endLayout();
    return keep(std::move(key), std::move(line));
}

void TextLineCache::draw(QPainter& painter, const QRectF& at, const QFont& font, const QColor& color,
                         const QString& text, Qt::Alignment align, Qt::TextElideMode elide) {
    // Set before the empty check, so the painter is left with this font and pen even when nothing
    // is drawn.
    painter.setFont(font);
    painter.setPen(color);
    if (text.isEmpty()) return;
    // The painter's font is the one resolved against its device, as drawText lays out with.
    Line& line = find({text, painter.font(), static_cast<int>(at.width()), static_cast<int>(elide),
                       static_cast<int>(painter.layoutDirection())},
                      font);
    if (line.rows.empty()) return;
    // Lines below the first that fill the rectangle are not drawn.
    std::size_t shown = 0;
    qreal width = 0;
    // The line that reaches the bottom is still counted: with bottoms 16, 32 and 48 in a height of
    // 20, two lines are drawn and top becomes -6.
    while (shown < line.rows.size()) {
        width = std::max(width, line.rows[shown].width);
        if (line.rows[shown++].bottom >= at.height()) break;
    }
    const qreal height = line.rows[shown - 1].bottom;
    const qreal top = (at.height() - height) / 2;
    const auto left = [&](qreal extent) {
        if (align & Qt::AlignRight) return at.width() - extent;
        if (align & Qt::AlignHCenter) return (at.width() - extent) / 2;
        return qreal(0);
    };
    // Clipping, with its save and restore, is done only when the text leaves the rectangle.
    const bool clipped = !at.contains(QRectF(at.x() + left(width), at.y() + top, width, height));
    if (clipped) {
        painter.save();
        painter.setClipRect(at, Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < shown; ++i)
        line.layout.lineAt(static_cast<int>(i))
            .draw(&painter, QPointF(at.x() + left(line.rows[i].advance), at.y() + top));
    if (clipped) painter.restore();
}

int TextLineCache::advance(const QFont& font, const QString& text) {
    return find({text, font, -1, 0, 0}, font).measured;
}

void TextLineCache::clear() {
    fresh.clear();
    older.clear();
}

} // namespace qor
