#pragma once

#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace qor {

// A page's title with its detail line and the page's actions at the right.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const std::optional<QString>& detail = {}, QWidget* parent = nullptr);
    QHBoxLayout* actions() const { return actionRow; }

private:
    QHBoxLayout* actionRow;
};

} // namespace qor
