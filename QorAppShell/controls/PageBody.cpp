#include "controls/PageBody.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {
namespace {

// Sections kept at the top are given the height their sizes ask for; where a text that wraps asks
// more at the column's width than its own size says, the column asks that height, so that a
// section of a fixed height below it is not squeezed.
class TopColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    // QBoxLayout asks each section for its height at the column's whole width, but lays a section
    // out no wider than its maximum width: a text kept narrower wraps to more lines than were asked
    // for, and the scrolling page, sized by the answer, squeezes the sections below by the rest.
    // Each section is asked at the width it is given.
    int heightForWidth(int width) const override {
        int left = 0, top = 0, right = 0, bottom = 0;
        getContentsMargins(&left, &top, &right, &bottom);
        const int room = width - left - right;
        int height = top + bottom;
        bool first = true;
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* item = itemAt(i);
            if (item->isEmpty()) {
                height += item->sizeHint().height();
                continue;
            }
            if (!first) height += std::max(spacing(), 0);
            first = false;
            const int given = std::clamp(room, item->minimumSize().width(), item->maximumSize().width());
            height += item->hasHeightForWidth() ? item->heightForWidth(given) : item->sizeHint().height();
        }
        return std::max(height, QVBoxLayout::heightForWidth(width));
    }
    QSize sizeHint() const override {
        QSize size = QVBoxLayout::sizeHint();
        if (hasHeightForWidth() && geometry().width() > 0)
            size.setHeight(std::max(size.height(), heightForWidth(geometry().width())));
        return size;
    }
};

} // namespace

PageBody::PageBody(int maxWidth, int spacing, bool scrolls, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    column->setMaximumWidth(maxWidth);
    columnLayout = new TopColumn(column);
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setSpacing(spacing);
    columnLayout->setAlignment(Qt::AlignTop);
    auto* centring = new QWidget;
    centring->setObjectName(QStringLiteral("pageColumn"));
    auto* row = new QHBoxLayout(centring);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    if (!scrolls) {
        outer->addWidget(centring);
        return;
    }
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centring);
    scroll->setProperty("pageScroll", true);
    // Tab goes from the page's header straight to its first control; the page scrolls to follow.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
}

void PageBody::addSection(QWidget* section, int stretch) { columnLayout->addWidget(section, stretch); }

void PageBody::scrollPageToTop() {
    if (scroll) scroll->verticalScrollBar()->setValue(0);
}

void PageBody::scrollPageToTop(QWidget* inside) {
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* body = qobject_cast<PageBody*>(w); body && body->scroll) {
            body->scrollPageToTop();
            return;
        }
}

} // namespace qor

#include "moc_PageBody.cpp"
