#pragma once

// The help page: one scrolling column with the user guide's sections, a search field that narrows
// them, a Contents box that jumps to a section, and a button that replays the product tour. It
// reads nothing from the library.

#include "controls/PageAction.h"

#include <QWidget>
#include <functional>
#include <map>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qor {

struct HelpSection;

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

    QLineEdit* search;
    QWidget* contents;
    QWidget* noResults;
    QLabel* noResultsText;
    QScrollArea* scroll;
    std::map<QString, QWidget*> sectionViews;
};

} // namespace qor
