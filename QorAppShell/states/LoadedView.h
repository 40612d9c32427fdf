#pragma once

#include <QStackedWidget>
#include <functional>
#include <optional>

namespace qor {

class QueryError;

// Shows placeholders while loading, the failure panel on failure, the content once loaded.
class LoadedView : public QStackedWidget {
    Q_OBJECT
public:
    LoadedView(QString failureTitle, int rows, std::function<void()> retry, std::optional<int> skeletonHeight = {},
               QWidget* parent = nullptr);
    void setLoading();
    void setFailed(const QString& message);
    void setContent(QWidget* content);
    QWidget* current() const { return currentWidget(); }
    // Sized by what it shows: a tall placeholder must not stretch a short list once it loads.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void showPage(QWidget* page);

    QString failureTitle;
    std::function<void()> retry;
    QWidget* placeholder;
    QueryError* failure = nullptr;
    QWidget* content = nullptr;
};

} // namespace qor
