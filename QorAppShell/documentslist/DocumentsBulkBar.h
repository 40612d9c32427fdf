#pragma once

// The bar along the bottom of the documents page while documents are checked: the count, then
// Deselect, Delete… and the Actions menu for the whole checked set. One row when it fits; the
// count above the wrapping controls when it does not.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <set>

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace qor {

class DocumentsBulkBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> deselect;
        std::function<void()> remove;
        std::function<QMenu*(QWidget*)> menu; // the document menu for the checked set
    };
    explicit DocumentsBulkBar(Actions actions, QWidget* parent = nullptr);
    void setCount(std::size_t count);
    QLabel* label() const { return count; }
    bool wide() const { return isWide; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();

    Actions actions;
    QBoxLayout* row;
    QLabel* count;
    QWidget* controls;
    QPushButton* menuButton;
    bool isWide = true;
};

} // namespace qor
