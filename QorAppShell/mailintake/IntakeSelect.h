#pragma once

// The mail pages' compact drop-down: one text out of a list. The closed control shows the chosen
// text (or the placeholder, muted) with a chevron in a rounded box; a click anywhere opens a menu
// with one checkable item per option. The selection need not be one of the options.

#include <QString>
#include <QStringList>
#include <QToolButton>

#include <optional>

class QActionGroup;

namespace qor {

class IntakeSelect : public QToolButton {
    Q_OBJECT
public:
    IntakeSelect(const QString& label, const QStringList& options, const QString& selection, const QString& placeholder,
                 std::optional<int> width = std::nullopt, QWidget* parent = nullptr);

    QString selection() const { return selected; }
    // Sets the selection without announcing it as the person's pick.
    void setSelection(const QString& text);
    void setOptions(const QStringList& options);
    QStringList options() const { return choices; }
    // What the closed control shows: the selection, else the placeholder.
    QString shownText() const { return selected.isEmpty() ? placeholderText : selected; }
    // The text the control's accessibility value carries.
    QString accessibleValue() const { return shownText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The person picked another entry than the one chosen.
    void selectionChanged(const QString& selection);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu();
    void pick(const QString& text);
    void describe();

    QString labelText;
    QStringList choices;
    QString selected;
    QString placeholderText;
    std::optional<int> fixedWidth;
};

} // namespace qor
