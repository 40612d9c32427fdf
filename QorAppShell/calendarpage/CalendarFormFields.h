#pragma once

// The pieces the calendar's sheets build their forms from: a caption over a control, a text box
// of a given number of lines, and the day field, which edits an optional "yyyy-MM-dd" day with a
// typed field, a calendar that closes on a mouse pick, "Today" and "Clear".

#include <QPlainTextEdit>
#include <QWidget>

#include <optional>
#include <utility>

class QCalendarWidget;
class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QDateEdit;
class QPushButton;
class QToolButton;

namespace qor {

// A sheet of the given width titled title, with its column and the heading at its top.
QVBoxLayout* calendarSheetColumn(QDialog* sheet, const QString& title, int width);

// A sheet's last row, 8 pixels below the form: a stretch, "Cancel" that rejects the sheet, and
// the primary default button titled confirm, which is returned unconnected.
std::pair<QHBoxLayout*, QPushButton*> calendarSheetButtons(QDialog* sheet, const QString& confirm);

// The caption in the caption font and muted colour, 4 pixels above the control.
QWidget* calendarLabeled(const QString& label, QWidget* content, QWidget* parent = nullptr);

class CalendarTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    CalendarTextArea(const QString& label, int lines, const QString& prompt, QWidget* parent = nullptr);
};

class CalendarDateField : public QWidget {
    Q_OBJECT
public:
    CalendarDateField(const QString& name, QWidget* parent = nullptr);
    const std::optional<QString>& iso() const { return iso_; }
    void setIso(const std::optional<QString>& iso);
    // Opens the calendar on the field's day, else on today.
    void pick();
    QCalendarWidget* calendar() const { return calendar_; }
    bool picking() const;

signals:
    void isoChanged(const std::optional<QString>& iso);

private:
    void write(const std::optional<QString>& iso);
    void show();

    QString name;
    std::optional<QString> iso_;
    QDateEdit* edit;
    QToolButton* open;
    QToolButton* clear;
    QPushButton* none;
    QWidget* popup;
    QCalendarWidget* calendar_;
};

} // namespace qor
