#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace qor {

class DocumentPageActions;
class DocumentPageModel;

// The document page's command row: the file icon to drag the file out, the title and where the
// file came from, and Export, Read Again, Delete and More. Every item follows the page's state.
class DocumentToolbar : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Present when the page has a list to go back to and so may open a window of its own.
        std::function<void()> openInNewWindow;
        // Opens the report of a bad reading; the item is offered only with it.
        std::function<void()> report;
    };

    DocumentToolbar(DocumentPageModel* model, DocumentPageActions* actions, Hooks hooks, QWidget* parent = nullptr);
    void refresh();

    QToolButton* fileIcon() const { return file; }
    QToolButton* exportButton() const { return exporter; }
    QToolButton* readAgainButton() const { return again; }
    QToolButton* deleteButton() const { return remove; }
    QToolButton* moreButton() const { return more; }
    QMenu* exportMenu() const { return exports; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title and where the file came from, cut with "…" to the room they have; whole in the tip.
    void fitNames();

    DocumentPageModel* model;
    DocumentPageActions* actions;
    Hooks hooks;
    QToolButton* file;
    QLabel* title;
    QLabel* subtitle;
    QString titleText;
    QString subtitleText;
    QToolButton* exporter;
    QMenu* exports;
    QToolButton* again;
    QToolButton* remove;
    QToolButton* more;
    QPoint pressedAt;
};

} // namespace qor
