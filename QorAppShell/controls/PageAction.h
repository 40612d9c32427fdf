#pragma once

#include "appcore/ShellPage.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

namespace qor {

// One command a page offers to the menus.
struct PageAction {
    QString title;
    std::function<void()> run;
    std::optional<QKeySequence> shortcut;
    // Title, shortcut and effect stay the same while the page is shown.
    bool constant = false;
};

// Non-constant actions are unequal even to their own copies; closures are never compared.
bool operator==(const PageAction& a, const PageAction& b);

// What the library window offers to the menus.
struct LibraryActions {
    ShellPage page = ShellPage::home;
    bool modal = false;
    bool palette = false;
    std::function<void(ShellPage)> go;
    std::function<void()> importDocuments;
    std::function<void()> showHelp;
    std::function<void()> togglePalette;
};

// The focused document's commands; an absent closure means the command does not apply.
struct DocumentActions {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> focusPageField; // the PDF pane's page-number field, when it has one
    std::function<void()> exportArchive;
    std::function<void()> exportSearchable;
    std::function<void()> exportCopy;
    std::function<void()> readAgain;
    std::function<void()> printDocument;
    // The PDF's zoom, present while the PDF tab shows the PDF.
    std::function<void()> actualSize;
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> zoomToFit;
    int tab = 0; // the tab on show: 0 the PDF, 1 the text, 2 the info
    bool hasPDF = false;
    std::function<void(int)> showTab;
};

// A zoomable canvas's zoom, which the View menu's Zoom In and Zoom Out call when no document takes them.
struct CanvasZoom {
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> fit;
    const void* owner = nullptr; // who published it, so that only it takes it back
};

// The page-level commands a page publishes at once; absent members publish absent values.
struct PageActionSet {
    std::optional<PageAction> newAction;
    std::optional<QList<PageAction>> file;
    std::optional<QList<PageAction>> view;
    std::function<void()> find;
    std::function<void()> findNext;
    std::function<void()> findPrevious;
    std::optional<PageAction> back;
    std::optional<PageAction> previous;
    std::optional<PageAction> next;
};

// The window-wide values that a window's pages publish and its menus read.
class FocusedValues : public QObject {
    Q_OBJECT
public:
    explicit FocusedValues(QObject* parent = nullptr) : QObject(parent) {}

    std::optional<PageAction> newAction;
    std::optional<QList<PageAction>> fileItems;
    std::optional<QList<PageAction>> viewItems;
    std::optional<PageAction> findAction;
    std::optional<PageAction> findNextAction;
    std::optional<PageAction> findPreviousAction;
    std::optional<PageAction> backAction;
    std::optional<PageAction> previousAction;
    std::optional<PageAction> nextAction;
    std::optional<LibraryActions> libraryActions;
    std::optional<DocumentActions> documentActions;
    std::optional<qint64> documentToOpen;
    std::optional<CanvasZoom> canvasZoom;

    // Publishes all nine page keys at once; the three find closures become fixed-title actions.
    void pageActions(const PageActionSet& set);
    void clearPageActions() { pageActions({}); }
    void setLibraryActions(std::optional<LibraryActions> actions);
    void setDocumentActions(std::optional<DocumentActions> actions);
    // Tells the menus to read the values again.
    void publish() { emit changed(); }

    // The values of the window that holds the widget; made on first use.
    static FocusedValues* of(QWidget* widget);
    // The values of the widget's window when it has any; never makes them.
    static FocusedValues* find(QWidget* widget);

signals:
    void changed();
};

} // namespace qor
