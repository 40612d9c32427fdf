#pragma once

// Single lines of text for a list's painter, shaped once: a text elided to its width and laid out,
// kept by text, font, width, elision and direction, and drawn where QPainter::drawText puts it
// with Qt::TextSingleLine, vertically centred. A list repaints the same rows over and over, and shaping their
// texts again was most of its paint. The pen is the painter's at each draw, so a new appearance
// needs no new layouts; a new font or width is a new key, and the old layouts age out.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QRectF;
class QColor;

namespace qor {

class TextLineCache {
public:
    // The layouts kept in each of the two generations: a generation that fills becomes the old
    // one, and what is used from it again moves back.
    static constexpr std::size_t generationSize = 1500;

    // As QPainter::drawText(at, align | Qt::AlignVCenter | Qt::TextSingleLine, elided text).
    void draw(QPainter& painter, const QRectF& at, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment align, Qt::TextElideMode elide);
    // As QFontMetrics(font).horizontalAdvance(text).
    int advance(const QFont& font, const QString& text);
    void clear();
    std::size_t size() const { return fresh.size() + older.size(); }

private:
    struct Key {
        QString text;
        QFont font;
        int width = 0; // -1: only measured
        int elide = 0;
        int direction = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    // A break the text holds (U+2028) starts another line below, as drawText does.
    struct Row {
        qreal bottom = 0;  // from the first line's top
        qreal width = 0;   // the natural width, for the clip
        qreal advance = 0; // where the next text would start, for right alignment
    };
    struct Line {
        QTextLayout layout;
        std::vector<Row> rows; // none: nothing to draw
        int measured = 0;
    };
    using Lines = std::unordered_map<Key, std::unique_ptr<Line>, KeyHash>;

    Line& find(Key key, const QFont& elideFont);
    Line& keep(Key key, std::unique_ptr<Line> line);

    Lines fresh;
    Lines older;
};

} // namespace qor
