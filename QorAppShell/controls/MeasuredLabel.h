#pragma once

// A label of wrapped text that keeps its height for each width it was asked at: a page's layouts
// ask again and again as it finds its width (each box layout its minimum and its height, the
// minimum uncached), and each answer would lay the whole text out anew. The heights go when the
// text, its format, the font, the margins or the wrapping change, and when a window dragged wider
// has asked at too many widths.

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <map>

namespace qor {

class MeasuredLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;

private:
    // What the heights depend on besides the width.
    struct Measure {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        bool wraps = false;
        Qt::TextFormat format = Qt::AutoText;
        bool operator==(const Measure&) const = default;
    };
    mutable Measure measuredIn;
    mutable std::map<int, int> heights;
};

} // namespace qor
