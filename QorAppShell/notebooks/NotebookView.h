#pragma once

// The Notebooks page: the notebook list, or one open notebook with its header row and up to three
// panes side by side: the sources (260 wide), the chat, a running job or an item in the middle, and
// the studio (280 wide, only from 1000 wide). The page keeps view state only; everything it shows
// comes from the notebook model, and the panes are laid out by the page itself.

#include "controls/PageAction.h"

#include <QWidget>

#include <records/Notebook.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QToolButton;

namespace qor {

class ChatPane;
class NotebookAddSources;
class NotebookList;
class NotebookModel;
class NotebookSourcesPane;
class NotebookStudioPane;
class StudioItemView;
class ToneLabel;

class NotebookView : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(std::int64_t)> open;
        // Opens the AI model settings; none offers no button for it.
        std::function<void()> openModels;
        // The documents checked on the Documents page, and unchecking those added to the notebook.
        std::function<std::set<std::int64_t>()> checkedDocuments;
        std::function<void(const std::set<std::int64_t>&)> uncheckDocuments;
    };
    static constexpr int studioWidth = 280;
    static constexpr int studioFrom = 1000;
    static constexpr int narrowBelow = 700;
    static constexpr int middleMinimum = 360;

    NotebookView(NotebookModel* model, Hooks hooks, QWidget* parent = nullptr);

    bool listing() const { return listing_; }
    void setListing(bool listing);
    // The widths the panes row gives its panes at a width; 0 for a pane not shown.
    struct Widths {
        int sources = 0;
        int middle = 0;
        int studio = 0;
        bool narrow = false;
        bool operator==(const Widths&) const = default;
    };
    static Widths widths(int width, bool sourcesHidden, bool studioHidden, bool focused);
    Widths shownWidths() const { return widths(rowWidth, sourcesHidden(), studioHidden(), focused()); }

    NotebookList* list() const { return list_; }
    NotebookSourcesPane* sourcesPane() const { return sources; }
    NotebookStudioPane* studioList() const { return studioPane; }
    StudioItemView* shownItemView() const { return itemView; }
    void createNotebook();
    void renameNotebook();
    void confirmDelete();
    void goBack();
    void openReportSheet();
    // From the sources pane with no question; from an answer with its question.
    NotebookAddSources* openAddSources(const QString& question);
    void openTableSheet();
    void stop();

    // What the menus offer: on the list New Notebook and Find; on a notebook Back while it is idle,
    // and in the View menu Stop while a job runs, focus mode on an item, and the panes.
    PageActionSet actions() const;

    static bool sourcesHidden();
    static bool studioHidden();
    static bool focused();

signals:
    void actionsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showState();
    void showHeader();
    void showMiddle();
    void showItem(const NotebookItem& item);
    void showStudio();
    void layOut();
    QWidget* makeHeader();
    QWidget* makeStudio();
    QWidget* makeProgress();

    NotebookModel* model;
    Hooks hooks;
    bool listing_ = true;
    int rowWidth = 1200;

    QStackedWidget* pages;
    NotebookList* list_;
    QWidget* notebookPage;
    QPushButton* back;
    ToneLabel* title;
    QToolButton* actionsMenu;
    ToneLabel* problem;
    QPushButton* openModels;
    QPushButton* dismiss;
    QPushButton* sourcesToggle;
    QPushButton* studioToggle;
    QWidget* row;
    NotebookSourcesPane* sources;
    QStackedWidget* middle;
    QWidget* progress;
    QLabel* workingLine;
    QLabel* firstNote;
    QTextBrowser* partialText;
    QWidget* itemHolder;
    StudioItemView* itemView = nullptr;
    QWidget* chatHolder;
    ChatPane* chatPane = nullptr;
    QWidget* studio;
    NotebookStudioPane* studioPane = nullptr;
};

} // namespace qor
