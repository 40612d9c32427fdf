#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qor {

// The page's column: at most maxWidth wide, centred, 24-pixel margins, usually scrolling.
class PageBody : public QWidget {
    Q_OBJECT
public:
    PageBody(int maxWidth, int spacing, bool scrolls, QWidget* parent = nullptr);
    void addSection(QWidget* section, int stretch = 0);
    QVBoxLayout* column() const { return columnLayout; }
    // Brings a scrolling body back to its top; does nothing otherwise.
    void scrollPageToTop();
    static void scrollPageToTop(QWidget* inside);

private:
    QScrollArea* scroll = nullptr;
    QVBoxLayout* columnLayout;
};

} // namespace qor
