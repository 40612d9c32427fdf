#pragma once

// The lower pane of the transaction detail sheet: a hint while nothing is chosen, else the chosen
// document's file (loading, shown, or the note that it cannot be read) over a toolbar with Detach
// and Open Document.

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace qor {

class PdfDocumentView;

class TransactionPreview : public QWidget {
    Q_OBJECT
public:
    enum class Shown { hint, loading, unreadable, pdf };
    explicit TransactionPreview(QWidget* parent = nullptr);

    void showHint(const QString& text);
    // The toolbar shows under every state but the hint; Detach only when detachable.
    void showLoading(bool detachable);
    void showUnreadable(bool detachable);
    void showPdf(const QByteArray& data, const QString& key, bool detachable);

    Shown shown() const { return state; }
    QString hint() const;
    QPushButton* detachButton() const { return detach; }
    QPushButton* openButton() const { return open; }
    PdfDocumentView* pdfView() const { return view; }

signals:
    void detachClicked();
    void openClicked();

private:
    void setShown(Shown shown, bool detachable);

    Shown state = Shown::hint;
    QStackedWidget* pages;
    QLabel* hintLabel;
    QWidget* loading;
    QWidget* unreadable;
    PdfDocumentView* view;
    QWidget* toolbar;
    QPushButton* detach;
    QPushButton* open;
};

} // namespace qor
