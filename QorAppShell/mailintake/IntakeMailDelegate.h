#pragma once

// Paints one handled e-mail of the drop page's list and turns clicks on its file lines, its bill
// links' Open buttons and its held e-mail's button into requests; disabled parts take no click.
// The part the keyboard has reached in the focused row carries a focus ring.

#include "mailintake/IntakeEmailRow.h"

#include <QStyledItemDelegate>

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

signals:
    void openDocument(std::int64_t id);
    void openLink(const IntakeBillLink& link);
    void importHeld(const QString& entryID);

private:
    IntakeRowHit focused;
};

} // namespace qor
