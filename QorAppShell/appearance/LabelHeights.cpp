/*
 * Answers from up to four heights measured for one state of a label; a difference in that state
 * drops them all, since each was measured under it.
 */
#include "appearance/LabelHeights.h"

namespace qor {

bool LabelHeights::same(const QLabel& label, const QString& text, int lines) const {
    return lines == keptLines && label.wordWrap() == keptWrap && label.textFormat() == keptFormat &&
           label.margin() == keptMargin && label.indent() == keptIndent && label.contentsMargins() == keptMargins &&
           label.font() == keptFont && text == keptText;
}

int LabelHeights::of(const QLabel& label, const QString& text, int lines, int width,
                     const std::function<int()>& measure) {
    // After clear() the count is 0, so the next call goes to the else branch and records the
    // label's state afresh.
    if (count > 0 && same(label, text, lines)) {
        for (std::size_t i = 0; i < count; ++i)
            if (heights[i].first == width) return heights[i].second;
    } else {
        count = next = 0;
        keptText = text;
        keptFont = label.font();
        keptMargins = label.contentsMargins();
        keptMargin = label.margin();
        keptIndent = label.indent();
        keptLines = lines;
        keptWrap = label.wordWrap();
        keptFormat = label.textFormat();
    }
    const int height = measure();
    heights[next] = {width, height};
    // A fifth width overwrites the oldest: next runs 0, 1, 2, 3, 0 while count stays at 4.
    next = (next + 1) % heights.size();
    count = std::min(count + 1, heights.size());
    return height;
}

} // namespace qor
