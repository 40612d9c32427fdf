#include "states/LoadedView.h"

#include "states/QueryError.h"
#include "states/SkeletonBlock.h"
#include "states/SkeletonRows.h"

namespace qor {

LoadedView::LoadedView(QString title, int rows, std::function<void()> retryAction, std::optional<int> skeletonHeight,
                       QWidget* parent)
    : QStackedWidget(parent), failureTitle(std::move(title)), retry(std::move(retryAction)) {
    if (skeletonHeight) {
        placeholder = new SkeletonBlock(*skeletonHeight, this);
        placeholder->setAccessibleName(QStringLiteral("Loading"));
    } else {
        placeholder = new SkeletonRows(rows, this);
    }
    addWidget(placeholder);
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize LoadedView::sizeHint() const {
    return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint();
}

QSize LoadedView::minimumSizeHint() const {
    return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

void LoadedView::setLoading() { showPage(placeholder); }

void LoadedView::setFailed(const QString& message) {
    if (!failure)
        failure = new QueryError(message, failureTitle, retry, this);
    else
        failure->setText(failureTitle, message);
    showPage(failure);
}

void LoadedView::setContent(QWidget* widget) {
    if (content && content != widget) {
        removeWidget(content);
        content->deleteLater();
    }
    content = widget;
    showPage(content);
}

// Only the page shown stays in the stack: the stack's layout works out a height for a width over
// every page it holds, so a taller placeholder kept beside a short list would stretch it.
void LoadedView::showPage(QWidget* page) {
    if (indexOf(page) < 0) addWidget(page);
    setCurrentWidget(page);
    for (int i = count() - 1; i >= 0; --i)
        if (widget(i) != page) removeWidget(widget(i));
}

} // namespace qor
