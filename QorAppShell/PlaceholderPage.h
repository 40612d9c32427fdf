#pragma once

#include "PageAction.h"
#include "ShellPage.h"

#include <QWidget>
#include <functional>

namespace qor {

// A page as the shell shows it until its own issue builds it: the page frame with
// its empty state, publishing the page's commands while shown.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(ShellPage page, std::function<void()> importDocuments, QWidget* parent = nullptr);
    ShellPage page() const { return shown; }
    PageActionSet actions() const { return published; }

private:
    ShellPage shown;
    PageActionSet published;
};

} // namespace qor
