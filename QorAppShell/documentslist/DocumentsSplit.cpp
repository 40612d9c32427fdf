/*
 * Places a list, a divider strip and a preview side by side by hand, without a QLayout. The
 * divider never moves itself: drags, double-clicks, arrow keys and accessibility actions all end
 * in storeWidth, which writes one setting, and a split lays itself out again in arrange when
 * AppSettings reports that key as changed. The stored width is the person's wish; listWidth
 * derives the shown width from it and the room at hand, so narrowing a window leaves the wish
 * intact.
 */
#include "documentslist/DocumentsSplit.h"

#include "appcore/AppSettings.h"

#include <theme/Theme.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qor {
namespace {

double limited(double width) { return std::clamp(width, DocumentsSplit::narrowest, DocumentsSplit::widest); }

QString pointsText(double width) { return QStringLiteral("%1 points").arg(static_cast<long long>(width)); }

// One adjustable element: "List width", its value in points, increment and decrement by a step.
class DividerAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DividerAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Splitter) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QStringLiteral("List width");
        if (kind == QAccessible::Value) return pointsText(shown());
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }
    // QAccessibleWidget does not offer the value interface, so it is handed out here. The cast is
    // needed because the value base sits at its own address inside the object, and a bare this
    // turned into void* would point at the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::increaseAction()) divider()->adjust(DocumentsSplit::step);
        if (name == QAccessibleActionInterface::decreaseAction()) divider()->adjust(-DocumentsSplit::step);
    }
    // Rounded down to agree with pointsText, which drops the fraction: 339.6 reads as 339 in both.
    QVariant currentValue() const override { return std::floor(shown()); }
    void setCurrentValue(const QVariant& value) override { DocumentsSplit::storeWidth(value.toDouble()); }
    QVariant maximumValue() const override { return DocumentsSplit::widest; }
    QVariant minimumValue() const override { return DocumentsSplit::narrowest; }
    QVariant minimumStepSize() const override { return DocumentsSplit::step; }

private:
    DocumentsSplitDivider* divider() const { return static_cast<DocumentsSplitDivider*>(widget()); }
    double shown() const { return static_cast<DocumentsSplit*>(widget()->parentWidget())->shownWidth(); }
};

// Returning null for other classes lets Qt go on to its other factories. The name it passes comes
// from the meta object and includes the namespace.
QAccessibleInterface* dividerAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("qor::DocumentsSplitDivider") || !object || !object->isWidgetType()) return nullptr;
    return new DividerAccessible(static_cast<QWidget*>(object));
}

} // namespace

const QString DocumentsSplit::widthKey = QStringLiteral("documentsListWidth");

// The outer max comes last, so the narrowest width wins over the preview's room. With 500 stored
// and 900 of room, 900 - 440 gives 460; with 600 of room the 160 left is raised to 240. A keep
// below 440 changes nothing.
double DocumentsSplit::listWidth(double stored, double room, double keep) {
    return std::max(std::min(std::min(stored, room - std::max(keep, previewRoom)), widest), narrowest);
}

double DocumentsSplit::storedWidth() {
    bool ok = false;
    const double stored = AppSettings::shared().value(widthKey).toDouble(&ok);
    // A missing or non-numeric setting leaves ok false. The value is not limited here, since
    // listWidth does that for display.
    return ok && std::isfinite(stored) ? stored : defaultWidth;
}

void DocumentsSplit::storeWidth(double width) { AppSettings::shared().setValue(widthKey, limited(width)); }

DocumentsSplit::DocumentsSplit(QWidget* list, QWidget* preview, QWidget* parent)
    : QWidget(parent), listView(list), previewView(preview), line(nullptr) {
    static const bool registered = [] {
        QAccessible::installFactory(dividerAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("documents.split"));
    listView->setParent(this);
    previewView->setParent(this);
    line = new DocumentsSplitDivider(this);
    // The grab strip overlaps both neighbours, so it must lie above them to receive the mouse.
    line->raise();
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == widthKey) arrange();
    });
}

QWidget* DocumentsSplit::divider() const { return line; }

double DocumentsSplit::shownWidth() const { return listWidth(storedWidth(), width(), previewLeast() + 1); }

int DocumentsSplit::previewLeast() const {
    // An explicit minimum width wins over the hint. A widget without a layout hints -1, hence the
    // limit to zero in minimumSizeHint.
    return previewView->minimumWidth() > 0 ? previewView->minimumWidth() : previewView->minimumSizeHint().width();
}

QSize DocumentsSplit::minimumSizeHint() const {
    const int height = std::max(listView->minimumSizeHint().height(), previewView->minimumSizeHint().height());
    return {static_cast<int>(narrowest) + 1 + std::max(0, previewLeast()), std::max(0, height)};
}

// The split lays its parts out by hand, so a part whose least size changed (the info pane of a
// document, say) reaches the window only through here.
bool DocumentsSplit::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void DocumentsSplit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void DocumentsSplit::arrange() {
    // At a width of 1000 with 340 shown, the list takes 0 to 339, the line is drawn at 340 and the
    // preview gets 659 from 341. The strip starts at 340 - 4 = 336, so its middle column, where
    // paintEvent draws, falls on the line.
    const int list = static_cast<int>(std::lround(shownWidth()));
    listView->setGeometry(0, 0, list, height());
    previewView->setGeometry(list + 1, 0, std::max(0, width() - list - 1), height());
    line->setGeometry(list - grabWidth / 2, 0, grabWidth, height());
    line->update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(line, list);
        QAccessible::updateAccessibility(&changed);
    }
}

DocumentsSplitDivider::DocumentsSplitDivider(DocumentsSplit* s) : QWidget(s), split(s) {
    setObjectName(QStringLiteral("documents.divider"));
    setCursor(Qt::SplitHCursor);
    // Tab passes it by: the focus never lands on the line between the list and the page.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("List width"));
    setToolTip(QStringLiteral("Drag to change the width of the list; double-click for the usual width"));
}

// Every adjustment starts from the width shown and keeps to 240...560.
void DocumentsSplitDivider::adjust(double by) { DocumentsSplit::storeWidth(split->shownWidth() + by); }

void DocumentsSplitDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int centre = width() / 2;
    if (hasFocus()) {
        painter.fillRect(QRect(centre - 1, 0, 3, height()), Theme::accentStrong());
        return;
    }
    painter.fillRect(QRect(centre, 0, 1, height()), Theme::border());
}

void DocumentsSplitDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global, because the divider moves under the pointer during a drag and its local coordinates
    // would shift with it.
    pressedX = event->globalPosition().x();
}

void DocumentsSplitDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedX) return;
    const double moved = event->globalPosition().x() - *pressedX;
    // Until the pointer has moved a whole point nothing is stored, so a plain click keeps the
    // wish.
    if (!dragged && std::abs(moved) < 1) return;
    if (!dragged) dragged = split->shownWidth();
    // Measured from the width at the start of the drag, not added up move by move. From 340, going
    // 300 right stores 560; coming back to 250 right still gives 560, and at 200 right it is 540.
    DocumentsSplit::storeWidth(*dragged + moved);
}

void DocumentsSplitDivider::mouseReleaseEvent(QMouseEvent*) {
    pressedX.reset();
    dragged.reset();
}

void DocumentsSplitDivider::mouseDoubleClickEvent(QMouseEvent*) {
    // The base handler would call mousePressEvent; leaving it out means the second press of a
    // double-click starts no drag.
    DocumentsSplit::storeWidth(DocumentsSplit::defaultWidth);
}

void DocumentsSplitDivider::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) return adjust(-DocumentsSplit::step);
    if (event->key() == Qt::Key_Right) return adjust(DocumentsSplit::step);
    // Returning without the base call leaves the key accepted, so it does not travel on to the
    // parent.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) return;
    QWidget::keyPressEvent(event);
}

void DocumentsSplitDivider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void DocumentsSplitDivider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace qor

#include "moc_DocumentsSplit.cpp"
