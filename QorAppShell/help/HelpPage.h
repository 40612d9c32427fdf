#pragma once

// The help page: one scrolling column with the user guide's sections, a search field that narrows
// them, a Contents box that jumps to a section, and a button that replays the product tour. It
// reads nothing from the library.

#include "controls/PageAction.h"
#include "help/HelpContent.h"

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace qor {

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(std::function<void()> replayTour, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search; }
    // Scrolls so that the section's top comes to the top of the visible area.
    void scrollToSection(const QString& id);
    // Find moves the focus into the search field.
    PageActionSet actions() const;
    // The sections shown for the current query, by id, in order.
    QStringList shownSections() const;
    static bool reduceMotion();

private:
    void filter();
    // Adds the next sections, their text laid out at the column's width, for about half a frame's
    // worth of time, and the rest in later turns: laying out the whole guide at once holds the window
    // for a quarter of a second.
    void addSections();
    // The sections not added yet, all at once: a search or a jump needs the whole guide.
    void addAllSections();
    void addNext();

    QLineEdit* search;
    QVBoxLayout* column = nullptr;
    QWidget* columnWidget = nullptr;
    QTimer* more = nullptr;
    // The sections added whole, and of the one being added its box, groups and groups added.
    std::size_t added = 0;
    QWidget* box = nullptr;
    std::vector<std::vector<HelpBlock>> groups;
    std::size_t groupsAdded = 0;
    QWidget* contents;
    QWidget* noResults;
    QLabel* noResultsText;
    QScrollArea* scroll;
    std::map<QString, QWidget*> sectionViews;
};

} // namespace qor
