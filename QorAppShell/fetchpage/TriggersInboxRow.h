#pragma once

// One actionable row of the fetch lists (a due bill, a due site, a site of the Sites tab) as plain
// texts, and the list that shows such rows: a view over a model, each row drawn by the delegate in
// a card with its pills, lines and buttons. A click on a button, or Return (run) and Delete
// (dismiss) on the current row, reports the row's position.

#include "controls/Pill.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace qor {

struct TriggersInboxRow {
    struct Status {
        QString text;
        PillStyle style = PillStyle::secondary;
        bool operator==(const Status&) const = default;
    };

    QString id; // names the row in its list
    QString source;
    std::optional<Status> status;
    QString title;
    QString detail; // hidden when empty
    QString caption;
    std::optional<QString> warning;
    QString runLabel;
    // Without it the row has no secondary button.
    std::optional<QString> dismissLabel;
    bool operator==(const TriggersInboxRow&) const = default;

    // What assistive technology reads for the information column.
    QString spoken() const;
};

class TriggersInboxModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // Rows whose id stayed keep their place in the view; a changed list resets the model.
    void setRows(std::vector<TriggersInboxRow> rows);
    const std::vector<TriggersInboxRow>& rows() const { return rows_; }
    const TriggersInboxRow& row(int position) const { return rows_[static_cast<std::size_t>(position)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TriggersInboxRow> rows_;
};

// Where the parts of a drawn row are.
struct TriggersInboxParts {
    QRect card, run, dismiss;
};

class TriggersInboxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static TriggersInboxParts parts(const QRect& rect, const TriggersInboxRow& row);
    // The height a row needs at a width: its caption wraps.
    static int height(const TriggersInboxRow& row, int width);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TriggersInboxList : public QListView {
    Q_OBJECT
public:
    explicit TriggersInboxList(const QString& name, QWidget* parent = nullptr);
    void setRows(std::vector<TriggersInboxRow> rows);
    TriggersInboxModel* rows() const { return model_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void runRequested(int position);
    void dismissRequested(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The list shows every row without scrolling of its own; the page scrolls.
    void fitHeight();
    TriggersInboxModel* model_;
};

} // namespace qor
