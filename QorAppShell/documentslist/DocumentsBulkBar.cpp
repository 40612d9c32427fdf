/*
 * Shows how many documents are checked and offers the actions on them, each handed to a callback
 * given at construction. The layout depends on the widths of the count and the buttons, so arrange
 * runs after every new count and every resize. It chooses between one row and a column and then
 * fixes the bar's height to match.
 */
#include "documentslist/DocumentsBulkBar.h"

#include "appearance/AppStyle.h"
#include "controls/FlowLayout.h"
#include "appearance/QorButtonStyle.h"
#include "theme/Theme.h"

#include <services/Inflected.h>

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace qor {
namespace {

// Serves as both the layout's margin and the margin in arrange's width test, which must agree for
// the test to be right.
constexpr int inner = 12;

} // namespace

DocumentsBulkBar::DocumentsBulkBar(Actions a, QWidget* parent)
    : QWidget(parent), actions(std::move(a)), row(new QBoxLayout(QBoxLayout::LeftToRight, this)),
      count(new QLabel(this)), controls(new QWidget(this)), menuButton(nullptr) {
    setObjectName(QStringLiteral("documents.bulkBar"));
    count->setFont(appFont(14, QFont::Medium));
    count->setObjectName(QStringLiteral("documents.bulkCount"));
    auto* flow = new FlowLayout(8, controls);
    auto* deselect = makeButton(QStringLiteral("Deselect"), ButtonVariant::outline, true, controls);
    deselect->setObjectName(QStringLiteral("documents.deselect"));
    deselect->setToolTip(QStringLiteral("Uncheck every document (Escape)"));
    // The callback is looked up at the click, not copied here. It must be set, since calling an
    // empty std::function throws; the same holds for remove and menu.
    connect(deselect, &QPushButton::clicked, this, [this] { actions.deselect(); });
    auto* remove = makeButton(QStringLiteral("Delete\u2026"), ButtonVariant::outline, true, controls);
    remove->setObjectName(QStringLiteral("documents.bulkDelete"));
    // The window's sheet reds the title in the appearance on show.
    remove->setProperty("tone", QStringLiteral("destructive"));
    remove->setToolTip(QStringLiteral("Delete the checked documents (Delete key)"));
    connect(remove, &QPushButton::clicked, this, [this] { actions.remove(); });
    menuButton = makeButton(QStringLiteral("Actions"), ButtonVariant::primary, true, controls);
    menuButton->setObjectName(QStringLiteral("documents.bulkActions"));
    connect(menuButton, &QPushButton::clicked, this, [this] {
        // The callback has to return a new menu for each click, because the menu deletes itself on
        // closing. It opens with its top left corner at the button's bottom left.
        QMenu* menu = actions.menu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    });
    flow->addWidget(deselect);
    flow->addWidget(remove);
    flow->addWidget(menuButton);
    row->setContentsMargins(inner, inner, inner, inner);
    row->setSpacing(8);
    row->addWidget(count);
    row->addStretch(1);
    row->addWidget(controls);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, qOverload<>(&QWidget::update));
}

void DocumentsBulkBar::setCount(std::size_t n) {
    count->setText(QString::fromStdString(inflected("^[%lld document](inflect: true)", static_cast<long long>(n))) +
                   QStringLiteral(" selected"));
    // A longer count can be what no longer fits, for example when 9 becomes 10, so the fit is
    // worked out again without waiting for a resize.
    arrange();
}

void DocumentsBulkBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Decides by width alone, so the resize that setFixedHeight sets off reaches the same answer and
// the process settles.
void DocumentsBulkBar::arrange() {
    int full = 0;
    // Each button adds its width and a gap of 8, and the last gap is taken off again. Widths 90,
    // 80 and 85 give 255 + 24 - 8 = 271. With a count 150 wide the bar needs 24 + 150 + 16 + 271 =
    // 461 to stay in one row.
    for (QWidget* child : controls->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        full += child->sizeHint().width() + 8;
    full -= 8;
    const bool fits = 2 * inner + count->sizeHint().width() + 16 + full <= width();
    isWide = fits;
    row->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a row the controls may not shrink below one line of buttons. In a column that minimum
    // must go, or it would keep them from narrowing and wrapping.
    controls->setMinimumWidth(fits ? full : 0);
    controls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // heightForWidth gives -1 when nothing in the layout has a height that depends on its width;
    // the plain size hint then stands in. This must follow setDirection, as the height differs
    // between row and column.
    setFixedHeight(row->heightForWidth(width()) > 0 ? row->heightForWidth(width()) : row->sizeHint().height());
}

void DocumentsBulkBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), Theme::controlRadius, Theme::controlRadius);
    painter.fillPath(box, Theme::muted());
}

} // namespace qor

#include "moc_DocumentsBulkBar.cpp"
