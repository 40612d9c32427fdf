#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace qor {

// Where a list or pane has nothing to show.
class Empty : public QWidget {
    Q_OBJECT
public:
    Empty(const QString& icon, const QString& title, const std::optional<QString>& detail,
          std::function<QColor()> tint = {}, QWidget* parent = nullptr);
};

} // namespace qor
