#pragma once

// Working through the review list by keyboard: arrows (and j, k) move the selection, M merges, S
// keeps separate, Return opens. The selection is the page's; this only moves it, keeps it inside a
// shrinking list and scrolls the selected row into view, at once under Reduce Motion.

#include <QFrame>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QScrollArea;

namespace qor {

class EntityReviewKeys : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(int)> merge;
        std::function<void(int)> separate;
        std::function<void(int)> open;
    };
    static inline const QString hint = QStringLiteral("↑ ↓ to move, M to merge, S to keep separate, Return to open");

    // list takes the focus and its key presses; scroll brings the selected row into view.
    EntityReviewKeys(QWidget* list, QScrollArea* scroll, QObject* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    int selected() const { return selected_; }
    // A click on a row: the page may put the selection anywhere.
    void setSelected(int index);
    int count() const { return count_; }
    // The list now shows count rows; the selection stays unless the list shrank past it.
    void setCount(int count);
    // Where a row at index is, to scroll to.
    void setRowLocator(std::function<QWidget*(int)> locate) { locate_ = std::move(locate); }

    // The selection after a move, or none when the key is not the list's; count above 0.
    static std::optional<int> moved(int key, int selected, int count);
    static int kept(int selected, int count);
    // Answers a key press; whether the list took it.
    bool press(int key);

signals:
    void selectionChanged(int selected);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollToSelection();

    QWidget* list_;
    QPointer<QScrollArea> scroll_;
    Actions actions_;
    std::function<QWidget*(int)> locate_;
    int selected_ = 0;
    int count_ = 0;
};

// Scrolls so that row shows, animated unless the person asked for less motion.
void scrollToAnimated(QScrollArea* area, QWidget* row);

// The frame of a review row: background, outline and, when selected, the ring in the accent
// colour, with the selected state told to assistive technology.
class EntityRowFrame : public QFrame {
    Q_OBJECT
public:
    explicit EntityRowFrame(QWidget* parent = nullptr);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // Single clicks anywhere on the row, alongside its own controls: call once the row is built.
    void setClicked(std::function<void()> clicked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool selected_ = false;
    std::function<void()> clicked_;
};

} // namespace qor
