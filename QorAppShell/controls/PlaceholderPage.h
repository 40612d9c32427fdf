#pragma once

#include "controls/PageAction.h"
#include "appcore/ShellPage.h"

#include <QWidget>
#include <functional>

namespace qor {

class PageBody;

// A page shown as its frame: title, detail line and empty state, with the page's
// commands published while it is shown.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(ShellPage page, std::function<void()> importDocuments, QWidget* parent = nullptr);
    ShellPage page() const { return shown; }
    PageActionSet actions() const { return published; }
    // A section of the page's own, between its header and its empty state.
    void addSectionBelowHeader(QWidget* section);

private:
    ShellPage shown;
    PageBody* body;
    PageActionSet published;
};

} // namespace qor
