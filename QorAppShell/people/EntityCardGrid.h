#pragma once

// The entities page's cards: an icon-mode list whose delegate draws each entity's card (its kind's
// tile, name, badge, document count and newest date), at least 230 wide a column. The keys move a
// cursor by one across and three up or down, Return opens, and typed letters pick the first name
// that starts with them, afresh after a second's pause.

#include <entities/EntityModel.h>

#include <theme/Theme.h>

#include <QAbstractListModel>
#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace qor {

class EntityCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(std::vector<EntityItem> items);
    const std::vector<EntityItem>& items() const { return items_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<EntityItem> items_;
};

class EntityCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    std::function<std::optional<std::string>()> cursor;
    std::function<bool()> keyed;
    std::function<int()> cardWidth;

    // name, kind, documents or statements, newest date.
    static QString spokenDescription(const EntityItem& item, const std::optional<QString>& context = std::nullopt);
    static QString newestDate(const EntityItem& item);

    // The cards' texts are laid out again: the items or the locale changed.
    void forgetTexts();

private:
    // What the cards of one look share, drawn once: the card with its outline, the kind's tile and
    // badge, and the count's symbol.
    struct Look {
        EntityKind kind = EntityKind::person;
        bool statementOnly = false;
        bool hovering = false;
        bool keyed = false;
        QSize size;
        qreal ratio = 1;
        Theme::Appearance appearance;
        bool operator==(const Look& other) const;
    };
    // One card's texts, laid out once: its name cut to the card's width, its count and newest day.
    struct Face {
        QStaticText name, count, date;
        qreal width = 0;
    };

    const QPixmap& chrome(const Look& look) const;
    const Face& face(int row, const EntityItem& item, qreal nameWidth) const;
    QStaticText shortText(const QString& text) const;

    mutable std::vector<std::pair<Look, QPixmap>> chromes;
    mutable QCache<int, Face> faces{2048};
    // Counts and days repeat from card to card.
    mutable QHash<QString, QStaticText> shortTexts;
    mutable QHash<QString, QString> dayTexts;
};

class EntityCardGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int minimumColumn = 230;
    static constexpr int spacing = 8;
    static constexpr int cardHeight = 112;

    explicit EntityCardGrid(QWidget* parent = nullptr);
    EntityCardModel* cards() const { return model_; }
    void setItems(std::vector<EntityItem> items);
    const std::optional<std::string>& cursor() const { return cursor_; }
    void setCursor(std::optional<std::string> key);
    void setOpen(std::function<void(const std::string&)> open) { open_ = std::move(open); }

    // Where a move of step lands from the cursor: clamped, from 0 when the cursor names none.
    static std::optional<std::string> moved(const std::vector<EntityItem>& items,
                                            const std::optional<std::string>& cursor, int step);
    // Type-select: the first name starting with the prefix, lower-cased.
    static std::optional<std::string> typed(const std::vector<EntityItem>& items, const QString& prefix);
    // The prefix after a key typed at elapsed milliseconds since the one before (negative: none).
    static QString prefixAfter(const QString& prefix, const QString& typed, qint64 elapsed);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyboardSearch(const QString&) override {}

private:
    void layOut();

    EntityCardModel* model_;
    EntityCardDelegate* delegate_;
    std::optional<std::string> cursor_;
    std::function<void(const std::string&)> open_;
    QString prefix;
    QElapsedTimer sinceTyped;
};

} // namespace qor
