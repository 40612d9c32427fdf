#pragma once

#include "documentpage/DocumentPageActions.h"
#include "documentpage/DocumentPageModel.h"
#include "controls/PageAction.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qor {

class DocumentInfoView;
class DocumentToolbar;
class FeedbackSheet;
class PdfPane;
class SectionPicker;

// One stored document's page: the toolbar, the strips about an export, a possible copy and the
// reading, then the PDF, its text summary and its read fields in three tabs. It says plainly
// while it loads and when the document can't be opened, and publishes its commands for the menu
// bar of its window.
class DocumentPageView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { pdf, markdown, info };
    static QString tabTitle(Tab tab);

    struct Options {
        // Fills a window of its own.
        bool own = false;
        // Back to the list: Escape and the Back command; a document window closes itself here.
        std::function<void()> toList;
        // Opens this page's document in a window of its own; offered only with a list to go back to.
        std::function<void(std::int64_t)> openInNewWindow;
        // The library's custody key for archive copies.
        DocumentPageActions::CustodyKey custodyKey;
    };

    DocumentPageView(DocumentPageModel::Owner owner, Options options, QWidget* parent = nullptr);
    void setDocument(std::int64_t id) { page->setDocument(id); }

    DocumentPageModel* model() const { return page; }
    DocumentPageActions* actions() const { return act; }
    DocumentToolbar* toolbar() const { return bar; }
    PdfPane* pdfPane() const { return pane; }
    // The fields of the Info tab, built on first ask and showing the document's detail.
    DocumentInfoView* infoView();
    Tab tab() const { return shownTab; }
    void setTab(Tab tab);
    // The banner about the reading, when one is shown.
    QWidget* readingBanner() const { return banner; }
    // What the menu bar may do with this page now.
    DocumentActions documentActions();
    // The owner's order changed: the menus hear of it when a step appeared or went.
    void neighborsChanged();
    // The feedback form about a bad reading of this document: More's "Report a Bad Reading…".
    void reportBadReading();
    FeedbackSheet* reportSheet() const;

signals:
    void tabChanged(qor::DocumentPageView::Tab tab);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshStrips();
    void refreshTabs();
    void showText();
    void showInfo();
    void publish();
    // Being read now: taken from the queue, though a detail read before may still say queued.
    bool beingRead() const;
    QWidget* makeBanner();

    DocumentPageModel* page;
    DocumentPageActions* act;
    QPointer<FeedbackSheet> reporting;
    Options options;
    DocumentToolbar* bar;
    QStackedWidget* body;
    QWidget* loading;
    QWidget* cannotOpen;
    QLabel* problem;
    QWidget* shown;
    QVBoxLayout* strips;
    QString stripsKey;
    QWidget* banner = nullptr;
    SectionPicker* tabs;
    QStackedWidget* content;
    QStackedWidget* pdfTab;
    PdfPane* pane;
    QScrollArea* textTab;
    std::optional<std::string> textShown;
    QScrollArea* infoTab;
    DocumentInfoView* info = nullptr;
    Tab shownTab = Tab::pdf;
    bool editingShown = false;
    // Whether the menus were last told of a previous and a next document.
    std::pair<bool, bool> stepsShown;
};

} // namespace qor
