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

private:
    QString failureTitle;
    std::function<void()> retry;
    QWidget* placeholder;
    QueryError* failure = nullptr;
    QWidget* content = nullptr;
};

} // namespace qor
