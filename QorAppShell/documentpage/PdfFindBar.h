#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class PdfController;
class Spinner;

// The find field of a PDF pane with its status and previous and next buttons. Typing searches
// after a pause of 300 ms; Return steps to the next match, Shift+Return to the previous one;
// Escape ends the search and leaves the field.
class PdfFindBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pause{300};

    explicit PdfFindBar(PdfController* controller, QWidget* parent = nullptr);
    QLineEdit* field() const { return find; }

signals:
    // The narrowest the bar can be has changed: its match count or spinner came or went.
    void narrowestChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void queryEdited(const QString& text);
    void refresh();
    void end();

    QPointer<PdfController> controller;
    QWidget* group;
    QLineEdit* find;
    QLabel* status;
    Spinner* spinner;
    QPushButton* previous;
    QPushButton* next;
    QTimer debounce;
};

} // namespace qor
