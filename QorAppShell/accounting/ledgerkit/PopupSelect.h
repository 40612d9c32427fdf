#pragma once

// A pop-up select shown as a plain button, for the forms, filters and rows of the pages.

#include <QPushButton>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QMenu;
class QPaintEvent;

namespace qor {

struct PopupOption {
    QString value; // what the selection holds
    QString title; // what the person sees
};

// A pop-up select shown as a plain button: the chosen option's title, or the label while no
// option's value is the selection, as wide as the widest title.
class PopupSelect : public QPushButton {
    Q_OBJECT
public:
    PopupSelect(const QString& label, std::optional<QString> spoken, std::vector<PopupOption> options,
                const QString& selection, std::optional<int> width, int height, QWidget* parent = nullptr);
    QString selection() const { return chosen; }
    void setSelection(const QString& value);
    QMenu* options() const;
    QSize sizeHint() const override;
    // It elides its title, so a row may narrow it to a few characters.
    QSize minimumSizeHint() const override;
    // The title of the first option whose value is the selection.
    static std::optional<QString> selectedTitle(const std::vector<PopupOption>& options, const QString& selection);

signals:
    void selected(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void markChosen();
    QString label;
    std::optional<QString> spoken;
    std::vector<PopupOption> choices;
    QString chosen;
    std::optional<int> minimum;
    // The height it was given: its style sheet lifts the minimum, so a layout that once squeezed it
    // must not be told that the squeezed height is the one it wants.
    int given;
    mutable QMenu* list = nullptr;
};

} // namespace qor
