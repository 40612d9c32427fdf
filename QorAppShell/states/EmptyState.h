#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace qor {

// A page's centred empty view, with an optional action button.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void()> run;
    };
    EmptyState(const QString& icon, const QString& title, const QString& detail,
               std::optional<Action> action = std::nullopt, QWidget* parent = nullptr);
};

} // namespace qor
