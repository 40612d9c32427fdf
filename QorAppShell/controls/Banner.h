#pragma once

#include "theme/Theme.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <optional>

class QLabel;

namespace qor {

// A tinted notice with an icon, a title, an optional detail and trailing actions;
// warnings and failures are spoken when they appear and when their text changes.
class Banner : public QFrame {
    Q_OBJECT
public:
    enum class Style { warning, destructive, info };
    Banner(Style style, const QString& icon, const QString& title, const std::optional<QString>& detail,
           const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);
    void setText(const QString& title, const std::optional<QString>& detail);
    QString spokenText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::Color tone() const;
    QColor tint() const;
    Style style;
    QLabel* symbol;
    QLabel* titleLabel;
    QLabel* detailLabel;
    bool hasDetail = false;
};

} // namespace qor
