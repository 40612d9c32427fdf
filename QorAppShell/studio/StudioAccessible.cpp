/*
 * Gives assistive technology children for things that are no widgets of their own: the boxes and
 * controls of a mind map and the rows of the studio list. The installed factory makes a
 * MapInterface or a StudioListInterface for the widget, and these make a MapPart or StudioRow when
 * a child is first asked for. A child stores only an id or a row number and looks its data up at
 * every question, so it turns invalid when its box or row is gone.
 */
#include "studio/StudioAccessible.h"

#include "helpers/MarkdownText.h"
#include "studio/MindMapDiagram.h"
#include "studio/NotebookStudioPane.h"

#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>
#include <QWindow>

#include <map>

namespace qor {
namespace {

// Set by markStudioList() and read by studioFactory(), so that unmarked list widgets keep their
// ordinary interface.
const char* const studioListProperty = "qorStudioList";
const QString renameAction = QStringLiteral("Rename");
const QString deleteAction = QStringLiteral("Delete");

// Children without objects of their own, made once per key and dropped with their parent's interface.
template <class Key>
class VirtualChildren {
public:
    // These interfaces have no QObject whose end would remove them from Qt's cache, so they are
    // deleted by id here.
    ~VirtualChildren() {
        for (const auto& [key, id] : made) QAccessible::deleteAccessibleInterface(id);
    }
    // Runs make only for a key not seen before. Later calls return the same interface, which
    // indexOfChild() depends on because it compares pointers.
    template <class Make>
    QAccessibleInterface* of(const Key& key, Make make) {
        const auto at = made.find(key);
        if (at != made.end()) return QAccessible::accessibleInterface(at->second);
        QAccessibleInterface* child = make();
        // Registering hands the child to Qt's cache, and the id is what finds and deletes it
        // later.
        made.emplace(key, QAccessible::registerAccessibleInterface(child));
        return child;
    }

private:
    std::map<Key, QAccessible::Id> made;
};

// What a child without an object answers alike: no children, no object, its parent's window.
class LeafInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit LeafInterface(QWidget* owner) : owner(owner) {}
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner ? owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    // The cast to the action base has to come before the conversion to void*: the class has two
    // bases at different addresses, and the caller reads the pointer as the action one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // Becomes null when the widget is destroyed, which the subclasses test before using it.
    QPointer<QWidget> owner;
};

// A box, or the open and close control beside it.
class MapPart : public LeafInterface {
public:
    MapPart(MindMapDiagram* diagram, std::int64_t id, bool control)
        : LeafInterface(diagram), id(id), control(control) {}

    bool isValid() const override { return box() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        const MindMapDiagram::Box* shown = box();
        if (!shown) return {};
        const QString text = QString::fromStdString(shown->node->text);
        if (kind == QAccessible::Description && !control) return QStringLiteral("Starts a chat about this");
        if (kind != QAccessible::Name) return {};
        if (!control) return MarkdownText::inlinePlainText(text);
        // For a branch named Costs the control reads "Open Costs" while closed and "Close Costs"
        // while open.
        return (diagram()->open().contains(id) ? QStringLiteral("Close ") : QStringLiteral("Open ")) + text;
    }
    // Boxes are kept unscaled, so the corners are scaled, rounded and then moved to the screen. At
    // scale 1.5, a box from (10, 20) to (110, 60) becomes (15, 30) to (165, 90); with the
    // diagram's corner at (100, 200) on the screen that is (115, 230) to (265, 290).
    QRect rect() const override {
        const MindMapDiagram::Box* shown = box();
        if (!shown) return {};
        const QRectF drawn = control ? shown->control : shown->box;
        const double scale = diagram()->scale();
        const QRect local(QPointF(drawn.topLeft() * scale).toPoint(), QPointF(drawn.bottomRight() * scale).toPoint());
        return local.translated(diagram()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // Focus and selection belong to the box, expanded and collapsed to the control, so the two
    // parts of one id never report each other's state.
    QAccessible::State state() const override {
        QAccessible::State state;
        const MindMapDiagram* map = diagram();
        if (!map || !box()) {
            state.invalid = true;
            return state;
        }
        state.focusable = !control;
        state.focused = !control && map->hasFocus() && map->focusedBox() == id;
        state.selectable = !control;
        state.selected = !control && map->selected() == id;
        state.expandable = control;
        state.expanded = control && map->open().contains(id);
        state.collapsed = control && !state.expanded;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        MindMapDiagram* map = diagram();
        if (name != pressAction() || !map) return;
        // A control opens or closes its branch without moving the focus; a box takes the focus to
        // the map and is then chosen.
        if (control) return map->toggle(id);
        map->setFocus(Qt::OtherFocusReason);
        map->choose(id);
    }

private:
    MindMapDiagram* diagram() const { return static_cast<MindMapDiagram*>(owner.data()); }
    const MindMapDiagram::Box* box() const {
        const MindMapDiagram* map = diagram();
        const MindMapDiagram::Box* shown = map ? map->boxOf(id) : nullptr;
        // An empty control rectangle counts as no control, so that part is invalid while the box
        // with the same id stays valid.
        return shown && (!control || !shown->control.isEmpty()) ? shown : nullptr;
    }

    std::int64_t id;
    bool control;
};

// A widget whose children are its own drawn or listed parts, found by walking them.
class PartsInterface : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
};

class MapInterface : public PartsInterface {
public:
    explicit MapInterface(MindMapDiagram* diagram) : PartsInterface(diagram, QAccessible::Pane) {}

    int childCount() const override { return map()->partCount(); }
    QAccessibleInterface* child(int index) const override {
        const auto [box, control] = map()->part(index);
        if (!box) return nullptr;
        // The id alone isn't enough as a key: box 7 is {7, false} and its control {7, true}.
        return parts.of({box->id, control}, [&] { return new MapPart(map(), box->id, control); });
    }
    QAccessibleInterface* focusChild() const override {
        return map()->hasFocus() ? child(map()->partIndex(map()->focusedBox(), false)) : nullptr;
    }
    // Takes screen coordinates, as rect() gives them; the first part in the diagram's order that
    // contains the point wins.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* part = child(i); part->rect().contains(x, y)) return part;
        return nullptr;
    }

private:
    MindMapDiagram* map() const { return static_cast<MindMapDiagram*>(widget()); }
    // Mutable because child() is const in Qt's interface but makes children on demand.
    mutable VirtualChildren<std::pair<std::int64_t, bool>> parts;
};

// A row of the studio list: one element with the kind and title, that opens, renames and deletes.
class StudioRow : public LeafInterface {
public:
    // Bound to the position, not the entry: after a rebuild the same object describes whatever
    // entry now stands in that row.
    StudioRow(QListWidget* list, int row) : LeafInterface(list), row(row) {}

    bool isValid() const override { return entry() != nullptr; }
    QString text(QAccessible::Text kind) const override {
        const NotebookStudioPane::Entry* shown = entry();
        if (!shown || kind != QAccessible::Name) return {};
        return shown->kind + QStringLiteral(", ") + shown->title;
    }
    QRect rect() const override {
        QListWidget* view = list();
        if (!view || !entry()) return {};
        // visualItemRect() is relative to the viewport, so the viewport's screen position is
        // added, not the list's.
        const QRect local = view->visualItemRect(view->item(row));
        return local.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const NotebookStudioPane::Entry* shown = entry();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.focused = list()->hasFocus() && list()->currentRow() == row;
        // Follows the pane's open target, not the list's own selection.
        state.selected = shown->target == pane()->openTarget();
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), renameAction, deleteAction}; }
    void doAction(const QString& name) override {
        const NotebookStudioPane::Entry* shown = entry();
        if (!shown) return;
        // Copied because choosing a row can lead to a show() that replaces the vector this pointer
        // points into.
        const NotebookStudioPane::Entry chosen = *shown;
        // Goes through the pane's currentRowChanged handler to its choose hook; pressing the row
        // that is already current emits nothing.
        if (name == pressAction()) list()->setCurrentRow(row);
        if (name == renameAction) pane()->rename(chosen);
        if (name == deleteAction) pane()->confirmDelete(chosen);
    }

private:
    QListWidget* list() const { return static_cast<QListWidget*>(owner.data()); }
    NotebookStudioPane* pane() const {
        return list() ? qobject_cast<NotebookStudioPane*>(list()->parentWidget()) : nullptr;
    }
    // Null when the list is gone, its parent isn't the pane, or the row is past the end. After a
    // list shrinks from five rows to three, rows 3 and 4 are invalid until it grows again.
    const NotebookStudioPane::Entry* entry() const {
        const NotebookStudioPane* of = pane();
        if (!of || row < 0 || row >= static_cast<int>(of->shown().size())) return nullptr;
        return &of->shown()[static_cast<std::size_t>(row)];
    }

    int row;
};

class StudioListInterface : public PartsInterface {
public:
    explicit StudioListInterface(QListWidget* list) : PartsInterface(list, QAccessible::List) {}

    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return rows.of(index, [&] { return new StudioRow(list(), index); });
    }
    QAccessibleInterface* focusChild() const override {
        // With no current row this asks for child -1, which is null.
        return list()->hasFocus() ? child(list()->currentRow()) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QListWidgetItem* item = list()->itemAt(at);
        return item ? child(list()->row(item)) : nullptr;
    }

private:
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }
    mutable VirtualChildren<int> rows;
};

// The object's type decides, not the class name passed in. Null lets Qt go on to its other
// factories.
QAccessibleInterface* studioFactory(const QString&, QObject* object) {
    if (auto* diagram = qobject_cast<MindMapDiagram*>(object)) return new MapInterface(diagram);
    auto* list = qobject_cast<QListWidget*>(object);
    if (list && list->property(studioListProperty).toBool()) return new StudioListInterface(list);
    return nullptr;
}

void installFactory() {
    // A static local is initialised once, so calls from several diagrams and lists install the
    // factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(studioFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

void markStudioList(QWidget* list) {
    // The factory and the mark come before the query below, so an interface first made by that
    // query is already the studio's own.
    installFactory();
    list->setProperty(studioListProperty, true);
    // An interface made before the mark is the list's ordinary one, with the same role.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
    // Deleting it takes it out of Qt's cache, and the next query reaches studioFactory(), which
    // now finds the mark.
    if (made && !dynamic_cast<StudioListInterface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void provideMindMapAccessibility() { installFactory(); }

} // namespace qor
