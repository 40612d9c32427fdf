#pragma once

// The pieces every section of a document's info pane is built from: a titled section whose rows
// are set apart by hairlines, a label-and-value row, and a selectable value text.

#include <QLabel>
#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace qor {

class InfoSection : public QWidget {
    Q_OBJECT
public:
    InfoSection(const QString& title, QWidget* parent = nullptr);
    // A hairline goes before every row but the first.
    void addRow(QWidget* row);
    int rowCount() const { return rows; }
    QString title() const;

private:
    QLabel* heading;
    QVBoxLayout* column;
    int rows = 0;
};

// The label in the secondary colour, a flexible space, then the value.
QWidget* makeInfoRow(const QString& label, QWidget* value);
// Right-aligned when it wraps, selectable.
QLabel* makeInfoText(const QString& text);
// A dated line: the day, the description on one line, cut with an ellipsis where it doesn't fit (in
// full as its tooltip), its kind and the amount, read as one element.
QWidget* makeInfoLine(const QString& day, const QString& description, const QString& kind, const QString& amount);
// A ghost, compact icon button with its help text and accessibility label.
QPushButton* makeInfoIconButton(const QString& symbol, const QString& help, const QString& accessibleName,
                                QWidget* parent = nullptr);
// A text label in the secondary colour.
QLabel* makeMutedText(const QString& text, const QFont& font);

} // namespace qor
