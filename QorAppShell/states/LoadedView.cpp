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

void LoadedView::setLoading() { setCurrentWidget(placeholder); }

void LoadedView::setFailed(const QString& message) {
    if (!failure) {
        failure = new QueryError(message, failureTitle, retry, this);
        addWidget(failure);
    } else {
        failure->setText(failureTitle, message);
    }
    setCurrentWidget(failure);
}

void LoadedView::setContent(QWidget* widget) {
    if (content && content != widget) {
        removeWidget(content);
        content->deleteLater();
    }
    content = widget;
    addWidget(content);
    setCurrentWidget(content);
}

} // namespace qor
