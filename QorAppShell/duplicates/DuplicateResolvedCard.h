#pragma once

// A decision already made on a possible copy, on one line: the copy, the document it matched, why,
// when and what was decided, with Open while the copy is in the library and Undo for a keep-both.
// Also the hover look of the pending cards' headers and the page's view for an empty list.

#include <store/documents/DocumentStore.h>
#include <store/documents/DuplicateStore.h>

#include <QAbstractButton>
#include <QFrame>
#include <functional>

namespace qor {

class DuplicateResolvedCard : public QFrame {
    Q_OBJECT
public:
    struct Resolution {
        QString text;
        bool destructive = false;
    };
    static Resolution outcome(DuplicateOutcome status);

    DuplicateResolvedCard(const DuplicateReview& review, bool exists, std::function<void(qint64)> open,
                          std::function<void()> undoKeep, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A button whose whole area is its label, tinted while the pointer is over it or it is pressed.
class DuplicateHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DuplicateHeaderButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering = false;
};

// "All duplicates reviewed" once something was resolved under Pending, else the empty view.
QWidget* makeDuplicatesEmptyState(const QString& filter, int resolved, QWidget* parent = nullptr);

} // namespace qor
