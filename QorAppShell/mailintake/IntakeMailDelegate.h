#pragma once

// Paints one handled e-mail of the drop page's list and turns clicks on its file lines, its bill
// links' Open buttons and its held e-mail's button into requests; disabled parts take no click.
// The part the keyboard has reached in the focused row carries a focus ring.

#include "mailintake/IntakeEmailRow.h"

#include <QStyledItemDelegate>

#include <map>
#include <tuple>

namespace qor {

class IntakeMailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit IntakeMailDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // What the click reaches, when it reaches something that acts.
    static IntakeRowHit actionAt(const IntakeEmailRow& row, int width, QPoint at);
    static QString tooltipAt(const IntakeEmailRow& row, int width, QPoint at);

    // The part of the focused row the keyboard is on, or none (Kind::none).
    void setFocusedAction(IntakeRowHit action) { focused = action; }
    IntakeRowHit focusedAction() const { return focused; }
    // Sends the part's request, as a click on it does.
    void act(const IntakeEmailRow& row, const IntakeRowHit& action);
    // How many row heights were laid out rather than found in the cache.
    std::size_t heightsMeasured() const { return measured; }

signals:
    void openDocument(std::int64_t id);
    void openLink(const IntakeBillLink& link);
    void importHeld(const QString& entryID);

private:
    // What a row's height depends on: the width, the status, whether there is a detail line, the
    // file and link line counts and the held e-mail's button. Rows of one shape share a height,
    // so a list read again after each change lays out only the rows it hasn't seen.
    using HeightKey = std::tuple<int, QString, bool, std::size_t, std::size_t, QString>;
    int heightOf(const IntakeEmailRow& row, int width) const;

    IntakeRowHit focused;
    mutable std::map<HeightKey, int> heights;
    mutable std::size_t measured = 0;
};

} // namespace qor
