#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace qor {

class PdfController;

// "Page", the number of the page shown, editable, and "of" the page count. Return goes to the
// typed page; text that is no whole number moves nothing and shows the page again.
class PdfPageField : public QWidget {
    Q_OBJECT
public:
    explicit PdfPageField(PdfController* controller, QWidget* parent = nullptr);
    QLineEdit* field() const { return number; }

    // An optional sign and ASCII digits only, within 64 bits; anything else is none.
    static std::optional<qint64> parse(const QString& text);
    // 8 points a digit of the page count, at least one digit, and 16 more.
    static int fieldWidth(int pages);

private:
    void refresh();
    void go();

    QPointer<PdfController> controller;
    QLabel* count;
    QLineEdit* number;
    int shownPage = -1;
};

} // namespace qor
