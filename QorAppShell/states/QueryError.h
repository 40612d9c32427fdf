#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace qor {

// The failure panel with Try Again; a press shows the busy look for at least 0.6 s.
class QueryError : public QWidget {
    Q_OBJECT
public:
    QueryError(std::optional<QString> message, const QString& title, std::function<void()> retry,
               QWidget* parent = nullptr);
    void setBusy(bool busy);
    void setText(const QString& title, std::optional<QString> message);
    QString spokenText() const;
    QPushButton* retryButton() const { return button; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    std::function<void()> retryAction;
    QLabel* titleLabel;
    QLabel* messageLabel;
    QPushButton* button;
    QWidget* spinner;
    bool busy = false;
    bool tapped = false;
};

} // namespace qor
