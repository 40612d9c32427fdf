#pragma once

// The small controls the forms, filters and rows of the accounting pages share: labelled date and
// text fields, a row's icon action, a badge and a page's "new" button.

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QDateEdit;
class QDialog;
class QLineEdit;
class QMenu;

class QPainter;

namespace qor {

// Keeps a form window of fixed width as tall as its content at that width, whenever the content
// changes (fields that arrive later, notes that show and hide): a window whose width is fixed gets
// no least height from its layout, which then squeezes the controls to fit, and a window grown for
// a note would keep the note's room as a gap once it went.
void keepFormWhole(QDialog* form);

// A label over a day field kept within an optional range.
class PayablesDateField : public QWidget {
    Q_OBJECT
public:
    PayablesDateField(const QString& label, int width, std::optional<QDateTime> earliest = std::nullopt,
                      std::optional<QDateTime> latest = std::nullopt, QWidget* parent = nullptr);
    QDate date() const;
    void setDate(const QDate& date);
    void setRange(std::optional<QDateTime> earliest, std::optional<QDateTime> latest);
    QDateEdit* field() const { return edit; }
    // From the start of the earliest's day to a second before the day after the latest's; never
    // inverted: a latest before the earliest allows the earliest's start alone.
    static std::pair<QDateTime, QDateTime> allowedRange(const std::optional<QDateTime>& earliest,
                                                        const std::optional<QDateTime>& latest);

signals:
    void dateChanged(const QDate& date);

private:
    QDateEdit* edit;
};

// A label over a 40-pixel text field.
class PayablesTextField : public QWidget {
    Q_OBJECT
public:
    PayablesTextField(const QString& label, const QString& placeholder, const QFont& labelFont,
                      QWidget* parent = nullptr);
    QLineEdit* field() const { return edit; }

private:
    QLineEdit* edit;
};

// The 28-pixel icon action of a table row; without an action it is unavailable, dimmed and says why.
class PayablesRowAction : public QToolButton {
    Q_OBJECT
public:
    struct Spec {
        QString icon;
        std::function<QColor()> tint;
        QString label;
        std::optional<QString> help;
        std::optional<QString> subject; // added to the spoken label
        std::optional<QString> unavailable;
    };
    PayablesRowAction(Spec spec, std::function<void()> action, QWidget* parent = nullptr);
    void setAction(std::function<void()> action);

private:
    Spec spec;
    std::function<void()> run;
};

// A capsule with a short text, in a tint or neutral; never squeezed.
QLabel* makePayablesBadge(const QString& text, std::optional<std::function<QColor()>> tint, QWidget* parent = nullptr);
// The same capsule painted at the leading edge of rect, centred on its height, for a table's cells.
void paintPayablesBadge(QPainter& painter, const QRect& rect, const QString& text,
                        const std::optional<std::function<QColor()>>& tint);
// The width of that capsule, its padding and border included.
int payablesBadgeWidth(const QString& text);

// The primary "+ title" button of a page.
QPushButton* makePayablesNewButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

// The first moment of the month holding now, and the first moment of that month's last day.
std::pair<QDateTime, QDateTime> currentMonthRange(const QDateTime& now = QDateTime::currentDateTime());

} // namespace qor
