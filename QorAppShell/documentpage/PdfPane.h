#pragma once

#include "documentpage/PdfDocumentView.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace qor {

class PdfController;
class PdfFindBar;
class PdfPageField;

// One document's PDF under a slim bar: page field, find bar and zoom. The state is the
// controller's, which the owner keeps; the pane keeps the keyboard focus of its two fields in
// step with it and says plainly why when the document can't be shown (failedText when the bytes
// are no PDF).
class PdfPane : public QWidget {
    Q_OBJECT
public:
    static const QString failedText;

    PdfPane(PdfController* controller, QWidget* parent = nullptr);
    ~PdfPane() override;

    void setName(const QString& name, bool shown);
    void showDocument(PdfDocumentView::Source source) { view_->showDocument(std::move(source)); }
    void setFile(std::optional<DragFile> file) { view_->setFile(std::move(file)); }

    PdfDocumentView* view() const { return view_; }
    PdfFindBar* findBar() const { return findBar_; }
    PdfPageField* pageField() const { return pageField_; }
    // Whether the zoom group shows the percentage and the fit button.
    bool showsFullZoom() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void fitZoomGroup();
    void addShortcuts();

    QPointer<PdfController> controller;
    QLabel* name;
    QWidget* header;
    QWidget* bar;
    PdfPageField* pageField_;
    PdfFindBar* findBar_;
    QPushButton* zoomOut;
    QLabel* percent;
    QPushButton* zoomIn;
    QPushButton* zoomFit;
    QStackedLayout* body;
    PdfDocumentView* view_;
    QLabel* failure;
    std::optional<PdfController::Field> focusShown;
    bool shortcutsPlaced = false;
};

} // namespace qor
