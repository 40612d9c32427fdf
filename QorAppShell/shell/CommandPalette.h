#pragma once

#include "appcore/ShellPage.h"

#include <people/DocumentPeople.h>

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTimer;

namespace qor {

// What the palette's search reads of the library; the documents list and the entity
// graph fill it once the library is open. The calls run on the library's worker and may
// throw when the library is locked.
struct PaletteStore {
    struct Entity {
        QString name;
        EntityKind kind = EntityKind::person;
        std::optional<QString> readKey;
    };
    struct Row {
        qint64 id = 0;
        QString displayName;
        std::optional<QString> documentType;
        std::optional<QString> cardDate;
        std::optional<QString> amountText;
    };
    // The entity list in the order the entities page shows it.
    std::function<QList<Entity>()> entityItems;
    // The stored key of a name without one.
    std::function<QString(const QString&)> entityKey;
    // The documents matching a query, in the document search's order.
    std::function<QList<Row>(const QString&)> libraryRows;
};

// A sheet over the library window: a dimmed backdrop with the search field and the rows.
class CommandPalette : public QDialog {
    Q_OBJECT
public:
    struct Command {
        QString id;
        QString group;
        QString title;
        QString icon;
        std::optional<QString> detail;
        std::function<void()> run;
    };
    struct Hit {
        QString id;
        QString group;
        QString title;
        QString icon;
        std::optional<QString> detail;
        QString key;
        std::optional<EntityKind> kind;
    };
    struct Actions {
        std::function<void(ShellPage)> go;
        std::function<void(qint64)> open;
        std::function<void(ShellPage, AccountingTab)> openTab;
        std::function<void(const QString&)> openEntity;
    };

    CommandPalette(std::shared_ptr<const PaletteStore> store, Actions actions, QWidget* parent = nullptr);

    QList<Command> commands() const;
    QList<Command> rows() const;
    Command command(const Hit& hit) const;
    static QList<Hit> search(const QString& trimmedQuery, const PaletteStore& store, bool includeEntities);
    static std::optional<QString> detail(const PaletteStore::Row& row);
    static QString humanizedKey(const QString& key);

    void move(int step);
    void submit();
    int selected() const { return selectedIndex; }
    QString query() const;
    QList<Hit> found() const { return hits; }
    bool searchFailed() const { return failed; }
    QLineEdit* field() const { return input; }
    QListWidget* results() const { return list; }

signals:
    // Emitted when a search ends and its result is applied; for tests and announcements.
    void searchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void queryChanged();
    void startSearch();
    void refresh(bool scroll);
    void select(int index, bool scroll);
    bool fieldKey(QKeyEvent* key);
    void runRow(int index);
    std::shared_ptr<const PaletteStore> store;
    Actions actions;
    QLineEdit* input;
    QListWidget* list;
    QLabel* failure;
    QLabel* emptyText;
    QTimer* pause;
    QList<Hit> hits;
    QList<QListWidgetItem*> rowItems;
    QPointer<QWidget> returnFocus;
    int selectedIndex = 0;
    std::optional<int> hovered;
    bool failed = false;
};

} // namespace qor
