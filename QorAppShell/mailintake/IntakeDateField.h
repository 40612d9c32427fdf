#pragma once

// A day field of the mail pages bound to a "yyyy-MM-dd" text. It shows the day the text names, or
// today when the text names none, and writes the text only when the person changes the date: a
// text that does not parse stays as it is while the person only looks.

#include <QDateEdit>
#include <QString>

namespace qor {

class IntakeDateField : public QDateEdit {
    Q_OBJECT
public:
    IntakeDateField(const QString& label, const QString& iso, QWidget* parent = nullptr);

    QString iso() const { return day; }
    // Shows the day of the text, without writing it back.
    void setIso(const QString& text);

signals:
    // The person set another day.
    void isoChanged(const QString& iso);

private:
    QString day;
    bool showing = false;
};

} // namespace qor
