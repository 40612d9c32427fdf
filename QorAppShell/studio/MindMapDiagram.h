#pragma once

// A mind map drawn left to right: the root at the left, each open branch's children in a column
// to its right, a curve from every shown box to each shown child. A box click selects it and asks
// about it; the round control beside a box with children opens or closes its branch. The keyboard
// moves between boxes with the arrows (right and left also open and close a branch) and asks about
// the focused one with Return or Space. Sizes are points at scale 1; the map view scales it.

#include <studio/MindMapNode.h>

#include <theme/Theme.h>

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTextDocument;

namespace qor {

class MindMapDiagram : public QWidget {
    Q_OBJECT
public:
    using Discuss = std::function<void(const QString& text, const std::optional<QString>& parent)>;
    static constexpr double padding = 32;
    static constexpr double columnGap = 56;
    static constexpr double rowGap = 10;
    static constexpr double controlGap = 6;
    static constexpr double control = 20;
    static constexpr double textLimit = 260;
    static constexpr double sidePadding = 14;
    static constexpr double topPadding = 9;
    static constexpr int unselectedLines = 3;

    // One drawn box: the box group (the box and its control) and its parts, at scale 1.
    struct Box {
        std::int64_t id = 0;
        std::optional<std::int64_t> above;
        int aboveAt = -1; // the box above's place in boxes()
        int depth = 0;
        QRectF group;
        QRectF box;
        QRectF control; // empty for a leaf
        const MindMapNode* node = nullptr;
    };

    MindMapDiagram(MindMapNode root, std::set<std::int64_t> open, std::optional<std::int64_t> selected, Discuss discuss,
                   QWidget* parent = nullptr);
    ~MindMapDiagram() override;

    const MindMapNode& root() const { return root_; }
    const std::set<std::int64_t>& open() const { return open_; }
    void setOpen(std::set<std::int64_t> open);
    std::optional<std::int64_t> selected() const { return selected_; }
    void setSelected(std::optional<std::int64_t> selected);
    // The scale it is drawn at; its widget size follows.
    double scale() const { return scale_; }
    void setScale(double scale);
    // Colours of one appearance whatever the window shows (the saved image's).
    void setAppearance(std::optional<Theme::Appearance> appearance);
    // The drawing's own size at scale 1, padding included.
    QSizeF naturalSize() const { return natural; }
    const std::vector<Box>& boxes() const { return shown; }
    const Box* boxOf(std::int64_t id) const;
    // The parts assistive technology walks: each shown box, then its control when it has one.
    int partCount() const;
    int partIndex(std::int64_t id, bool control) const;
    std::pair<const Box*, bool> part(int index) const;
    // A click at a point of the widget: a control opens or closes, a box is chosen and asked about.
    void click(QPointF at);
    // A box chosen and asked about, as its click does.
    void choose(std::int64_t id);
    // A branch opened when closed, closed when open.
    void toggle(std::int64_t id);
    // The box the keyboard is on: the chosen one, else the root, else the nearest shown above it.
    std::int64_t focusedBox() const { return focused; }
    void setFocusedBox(std::int64_t id);
    // Draws at scale 1 from the top-left corner; only the boxes that meet the area, when given.
    void draw(QPainter& painter, const QRectF& area = {}) const;

signals:
    void openChanged(const std::set<std::int64_t>& open);
    void selectedChanged(std::optional<std::int64_t> selected);
    void naturalSizeChanged(QSizeF size);
    void focusedBoxChanged(std::int64_t id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Measured;
    void layOut();
    QSizeF measure(const MindMapNode& node, int depth, std::vector<Measured>& into);
    void place(const MindMapNode& node, int aboveAt, int depth, QPointF topLeft, const std::vector<Measured>& measured,
               std::size_t& next);
    QColor color(Theme::Color color) const;
    const Box* hit(QPointF at, bool& onControl) const;
    void keepFocusShown();
    const QPixmap& tile(int column, int row, double ratio);
    void dropTiles();
    void announceFocus();

    MindMapNode root_;
    std::set<std::int64_t> open_;
    std::optional<std::int64_t> selected_;
    std::int64_t focused = 0;
    Discuss discuss;
    double scale_ = 1;
    std::optional<Theme::Appearance> appearance;
    QSizeF natural;
    std::vector<Box> shown;
    std::vector<std::unique_ptr<QTextDocument>> texts; // one per shown box, in the order of shown
    // The drawing in square tiles of tileSide device pixels, at most keptTiles, the least recently
    // shown dropped first.
    struct Tile {
        QPixmap pixmap;
        std::uint64_t used = 0;
    };
    static constexpr int tileSide = 512;
    static constexpr std::size_t keptTiles = 36;
    std::map<std::pair<int, int>, Tile> tiles;
    double tileRatio = 1;
    std::uint64_t paints = 0;
};

} // namespace qor
