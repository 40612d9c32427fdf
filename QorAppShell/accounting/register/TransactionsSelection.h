#pragma once

// The register's checked rows and its keyboard cursor. Checks persist across pages; the cursor
// names one row and stays when its row leaves the page. Shift-click adds the page's rows from the
// cursor to the clicked row, Ctrl-click flips one, Ctrl+A checks the page only, and Escape empties
// the checks but keeps the cursor. The checks can be handed to work off the GUI thread; a change
// after that copies them first.

#include <QString>
#include <QStringList>
#include <Qt>
#include <memory>
#include <optional>
#include <set>

namespace qor {

class TransactionsSelection {
public:
    const std::set<QString>& selected() const { return *checks; }
    std::shared_ptr<const std::set<QString>> shared() const { return checks; }
    bool contains(const QString& id) const { return checks->contains(id); }
    const std::optional<QString>& cursor() const { return at; }

    void toggle(const QString& id);
    // A click on the row: the cursor moves to it after the modifiers had their effect.
    void click(const QString& id, Qt::KeyboardModifiers modifiers, const QStringList& page);
    void setCursor(const std::optional<QString>& id) { at = id; }
    // Ctrl+A and Select All: every row of the page, none of the other pages.
    void checkPage(const QStringList& page);
    // The header box: on when the page has rows and every one is checked; pressing it unchecks
    // the page when on, else checks it.
    static bool pageChecked(const std::set<QString>& selected, const QStringList& page);
    void toggleHeader(const QStringList& page);
    void set(std::set<QString> ids);
    // Escape and filter changes.
    void clear() { set({}); }

    // "Select All n Matching": more than one page, the whole page checked, not every row yet.
    static bool offersAllMatching(const std::set<QString>& selected, const QStringList& page, int filtered,
                                  int checked);

private:
    std::set<QString>& edited();

    std::shared_ptr<std::set<QString>> checks = std::make_shared<std::set<QString>>();
    std::optional<QString> at;
};

} // namespace qor
