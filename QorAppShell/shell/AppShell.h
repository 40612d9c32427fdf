#pragma once

#include "appcore/ShellPage.h"
#include "shell/ShellSidebar.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace qor {

class Kbd;
class TourOverlay;
struct TourStep;

// The main window's content once the library is open: the sidebar of pages, the
// current page, a toolbar with the search button, and the product tour over all.
// It folds the sidebar by itself on narrow windows.
class AppShell : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ShellModel* model = nullptr;
        QWidget* bell = nullptr;
        bool toursOn = false;
        std::optional<int> tourStep;
        std::function<void(const TourStep&)> tourGo;
        // Whether the library holds a read document; the tour's document step says less without one.
        bool tourHasDocument = false;
        std::function<void()> search;
        // Makes a page's view inside parent, the stack that shows it.
        std::function<QWidget*(ShellPage, QWidget* parent)> content;
        QWidget* trailing = nullptr;
    };

    explicit AppShell(Inputs inputs, QWidget* parent = nullptr);
    ~AppShell() override;

    ShellSidebar* sidebar() const { return side; }
    TourOverlay* tour() const { return overlay; }
    bool sidebarShown() const;
    bool compactSearch() const { return compact; }
    QPushButton* searchButton() const { return search; }
    QToolButton* waitingMenu() const { return waiting; }
    QWidget* pageView(ShellPage page) const { return pages.value(page); }
    QWidget* currentPageView() const;
    // Runs the width rules for a given width, as a resize does.
    void trackWidth(int width);
    // Names the window for the page shown.
    void showWindowTitle();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPage(ShellPage page);
    void applyVisibility();
    void updateToolbar();
    void setTourActive(bool active);
    Inputs in;
    ShellSidebar* side;
    QWidget* detail;
    QStackedWidget* stack;
    QLabel* title;
    QToolButton* toggle;
    QToolButton* waiting;
    QPushButton* search;
    QLabel* searchLabel;
    Kbd* kbd;
    QWidget* bellSlot;
    TourOverlay* overlay;
    // The page shown when the tour began, to go back to when it ends.
    std::optional<ShellPage> tourStart;
    QHash<ShellPage, QWidget*> pages;
    bool compact = false;
    bool started = false;
};

} // namespace qor
