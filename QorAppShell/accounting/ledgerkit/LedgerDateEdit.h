#pragma once

// A day field that takes a typed date as a whole: the locale's short form with a two- or
// four-digit year ("3/5/26" or "3/5/2026" in the United States), or a date written out
// ("Mar 5, 2026"). It shows the locale's short form with the year in four digits; the arrow keys
// step the part under the cursor and the calendar still opens from its button.

#include <QDateEdit>
#include <QLocale>
#include <optional>

namespace qor {

class LedgerDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit LedgerDateEdit(QWidget* parent = nullptr);
    explicit LedgerDateEdit(const QDate& date, QWidget* parent = nullptr);

    // The locale's short date pattern with every year written in four digits.
    static QString shortPattern(const QLocale& locale);
    // The day a typed text names, read in the locale's order; two-digit years are 20xx. None
    // when the text names no day.
    static std::optional<QDate> typedDate(const QString& text, const QLocale& locale);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    QString textFromDateTime(const QDateTime& dateTime) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setUp();
    // The part of the shown date under the cursor: 0 for the first number or name, and so on.
    int partAtCursor() const;
    void placeCursorInPart(int part);
};

} // namespace qor
