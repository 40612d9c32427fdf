/*
 * Holds the commands of a window's pages and signals when they change. Setters replace whole
 * values and then emit changed() once, so a listener reads a complete set.
 */
#include "controls/PageAction.h"

#include <QWidget>

namespace qor {

bool operator==(const PageAction& a, const PageAction& b) {
    if (!a.constant || !b.constant) return false;
    return a.title == b.title && a.shortcut == b.shortcut;
}

namespace {
// An empty closure gives no action at all. The result is not constant, so two find actions never
// compare equal.
std::optional<PageAction> fixedTitle(const char* title, const std::function<void()>& run) {
    if (!run) return std::nullopt;
    return PageAction{QString::fromLatin1(title), run, std::nullopt, false};
}
} // namespace

void FocusedValues::pageActions(const PageActionSet& set) {
    newAction = set.newAction;
    fileItems = set.file;
    viewItems = set.view;
    findAction = fixedTitle("Find", set.find);
    findNextAction = fixedTitle("Find Next", set.findNext);
    findPreviousAction = fixedTitle("Find Previous", set.findPrevious);
    backAction = set.back;
    previousAction = set.previous;
    nextAction = set.next;
    emit changed();
}

void FocusedValues::setLibraryActions(std::optional<LibraryActions> actions) {
    libraryActions = std::move(actions);
    emit changed();
}

void FocusedValues::setDocumentActions(std::optional<DocumentActions> actions) {
    documentActions = std::move(actions);
    emit changed();
}

FocusedValues* FocusedValues::find(QWidget* widget) {
    // Looks at the window's direct children only and returns null when it has no values yet.
    return widget->window()->findChild<FocusedValues*>(QString(), Qt::FindDirectChildrenOnly);
}

FocusedValues* FocusedValues::of(QWidget* widget) {
    // The window is the topmost parent at the time of the call, so a widget should be in its
    // window first. The window owns what is made here.
    QWidget* window = widget->window();
    if (auto* values = window->findChild<FocusedValues*>(QString(), Qt::FindDirectChildrenOnly)) return values;
    return new FocusedValues(window);
}

} // namespace qor

#include "moc_PageAction.cpp"
