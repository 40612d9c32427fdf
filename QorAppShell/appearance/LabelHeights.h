#pragma once

// The heights a label's text takes at the widths its layouts ask for. While a page is laid out a
// wrapped label is asked for the same width a dozen times, and each answer shapes its text again.

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>
#include <functional>

namespace qor {

class LabelHeights {
public:
    // The height kept for width while the label reads as it did, else measure's, kept. lines is
    // whatever else of the owner's changes the height (a line limit).
    int of(const QLabel& label, const QString& text, int lines, int width, const std::function<int()>& measure);
    void clear() { count = 0; }

private:
    bool same(const QLabel& label, const QString& text, int lines) const;

    QString keptText;
    QFont keptFont;
    QMargins keptMargins;
    int keptMargin = 0, keptIndent = 0, keptLines = 0;
    bool keptWrap = false;
    Qt::TextFormat keptFormat = Qt::AutoText;
    std::array<std::pair<int, int>, 4> heights{};
    std::size_t count = 0, next = 0;
};

} // namespace qor
