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

// The placeholder and the failure stay in the stack only while shown: the stack's layout works out
// a height for a width over every page it holds, so a taller placeholder kept beside a short list
// would stretch it. The content stays, so that showing it again needs only the current page set.
void LoadedView::showPage(QWidget* page) {
    if (indexOf(page) < 0) addWidget(page);
    setCurrentWidget(page);
    for (QWidget* other : {placeholder, static_cast<QWidget*>(failure)})
        if (other && other != page && indexOf(other) >= 0) removeWidget(other);
}

} // namespace qor

#include "moc_LoadedView.cpp"
