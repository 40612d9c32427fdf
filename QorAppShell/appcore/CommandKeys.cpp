/*
 * Holds one list of commands, each with its keys and the text of its README row, and answers from
 * it. The fixed commands are written out and one is added for each of the first sidebar pages; the
 * list is built once, on first use, and a hash from name to keys is built from it. Lookups by name
 * read the hash while the README table walks the list, so both show the same keys. Where a single
 * key is wanted, the first of a command's keys stands for it.
 */
#include "appcore/CommandKeys.h"

#include "appcore/ShellPage.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace qor {

namespace {

using Keys = QList<QKeySequence>;

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }
QKeySequence ctrlShift(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); }
QKeySequence ctrlAlt(Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::ALT | key); }
// The bindings come from the platform and may be several or none; with none, key() gives an empty
// sequence and named() leaves the placeholder standing.
Keys standard(QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); }

// One command's keys and the line of the README's table that names them.
struct Command {
    // Must be unique, since it is the key of the lookup hash, and of the form letters, dot,
    // letters or digits for named() to find it in a text.
    QString name;
    // Order matters: the first is the one that key(), text() and named() show, while readmeTable()
    // lists them all.
    Keys keys;
    const char* menu;
    // Null for the generated page commands, whose README row takes the title in page instead.
    const char* what;
    const char* note = "";
    QString page = {}; // the title of a page of the Go menu, which names it
};

// Where the natural key is a desktop's own (Ctrl+Alt+L locks the screen, Ctrl+Alt+arrows switch
// workspaces, Ctrl+Y is Redo) the command takes the nearest free one, marked moved.
QList<Command> makeCommands() {
    // Stands in the Menu column for commands that are in no menu. Like the other texts here it is
    // UTF-8, which readmeTable() decodes.
    const char* none = "\u2014";
    const char* desktops = "the desktop's own key";
    // The order here is the order of the README rows. Two commands may hold the same key, as
    // go.back and browser.back both hold Ctrl+[, because nothing here checks for clashes; whoever
    // binds them has to keep such a pair from being active in the same window.
    QList<Command> commands{
        {QStringLiteral("file.new"), {ctrl(Qt::Key_N)}, "File", "New (the page's New item, e.g. New Chat)"},
        {QStringLiteral("file.import"), {ctrl(Qt::Key_O)}, "File", "Import Documents\u2026"},
        {QStringLiteral("file.openInWindow"), {ctrlShift(Qt::Key_O)}, "File", "Open in New Window"},
        {QStringLiteral("file.print"), {ctrl(Qt::Key_P)}, "File", "Print\u2026"},
        {QStringLiteral("app.lock"),
         {ctrlShift(Qt::Key_L)},
         "File",
         "Lock Quorrel",
         "*moved* from Ctrl+Alt+L (screen lock)"},
        {QStringLiteral("app.settings"), {ctrl(Qt::Key_Comma)}, "File", "Settings\u2026"},
        {QStringLiteral("app.quit"), {ctrl(Qt::Key_Q)}, "File", "Quit"},
        {QStringLiteral("edit.undo"), standard(QKeySequence::Undo), "Edit", "Undo", desktops},
        // Both of this desktop's Redo keys: Ctrl+Y is therefore no other command's.
        {QStringLiteral("edit.redo"), {ctrlShift(Qt::Key_Z), ctrl(Qt::Key_Y)}, "Edit", "Redo"},
        {QStringLiteral("edit.cut"), standard(QKeySequence::Cut), "Edit", "Cut", desktops},
        {QStringLiteral("edit.copy"), standard(QKeySequence::Copy), "Edit", "Copy", desktops},
        {QStringLiteral("edit.paste"), standard(QKeySequence::Paste), "Edit", "Paste", desktops},
        {QStringLiteral("edit.selectAll"), standard(QKeySequence::SelectAll), "Edit", "Select All", desktops},
        {QStringLiteral("edit.find"), {ctrl(Qt::Key_F)}, "Edit", "Find (the page's search field)"},
        {QStringLiteral("edit.findNext"), {ctrl(Qt::Key_G)}, "Edit", "Find Next"},
        {QStringLiteral("edit.findPrevious"), {ctrlShift(Qt::Key_G)}, "Edit", "Find Previous"},
        {QStringLiteral("edit.search"), {ctrl(Qt::Key_K)}, "Edit", "Search (open or close the command palette)"},
        {QStringLiteral("view.sidebar"),
         {QKeySequence(Qt::Key_F9)},
         "View",
         "Show Sidebar / Hide Sidebar",
         "*moved*: F9 is the desktop's usual sidebar key"},
        {QStringLiteral("view.tabPDF"), {ctrlAlt(Qt::Key_1)}, "View", "Show PDF (a document's tabs)"},
        {QStringLiteral("view.tabText"), {ctrlAlt(Qt::Key_2)}, "View", "Show Text (a document's tabs)"},
        {QStringLiteral("view.tabInfo"), {ctrlAlt(Qt::Key_3)}, "View", "Show Info (a document's tabs)"},
        {QStringLiteral("view.actualSize"),
         {ctrl(Qt::Key_0)},
         "View",
         "Actual Size (a document, or the web agent's page)"},
        // Ctrl+= too: on most layouts "+" takes Shift.
        {QStringLiteral("view.zoomIn"), standard(QKeySequence::ZoomIn) << ctrl(Qt::Key_Equal), "View",
         "Zoom In (a document, a chart, or the web agent's page)"},
        {QStringLiteral("view.zoomOut"), standard(QKeySequence::ZoomOut), "View",
         "Zoom Out (a document, a chart, or the web agent's page)"},
        {QStringLiteral("view.zoomToFit"), {ctrl(Qt::Key_9)}, "View", "Zoom to Fit (a document or a chart)"},
        {QStringLiteral("go.back"), {ctrl(Qt::Key_BracketLeft)}, "Go", "Back"},
        {QStringLiteral("go.previous"),
         {ctrl(Qt::Key_PageUp)},
         "Go",
         "Previous (page step, Previous Document, the calendar's Previous Month, or the compare sheet's "
         "Previous Pair)",
         "*moved* from Ctrl+Alt+Left (workspace switch)"},
        {QStringLiteral("go.next"),
         {ctrl(Qt::Key_PageDown)},
         "Go",
         "Next (page step, Next Document, the calendar's Next Month, or the compare sheet's Next Pair)",
         "*moved* from Ctrl+Alt+Right (workspace switch)"},
        {QStringLiteral("go.page"), {ctrlAlt(Qt::Key_G)}, "Go", "Go to Page\u2026 (PDF page field)"},
        {QStringLiteral("help.help"), {QKeySequence(Qt::Key_F1), ctrlShift(Qt::Key_Slash)}, "Help", "Quorrel Help"},
        {QStringLiteral("view.today"), {ctrl(Qt::Key_T)}, "View", "Today (the calendar's month view)"},
        // A document's possible copy, on its banner and on its card in Duplicates.
        {QStringLiteral("duplicates.compare"),
         {ctrlShift(Qt::Key_Y)},
         none,
         "Compare (possible-copy banner of a document, and a pending duplicate's card)",
         "*moved* from Ctrl+Y (Redo)"},
        {QStringLiteral("document.delete"), {ctrl(Qt::Key_Backspace)}, none, "Delete (a document's page)"},
        // Published by the page that runs the answer, the studio job or the fetch.
        {QStringLiteral("view.stop"),
         {ctrl(Qt::Key_Period)},
         "View",
         "Stop (an answer being written, a notebook's studio job, or a run of the web agent on its run panel)"},
        {QStringLiteral("view.focusMode"),
         {ctrlShift(Qt::Key_F)},
         "View",
         "Enter Focus Mode (a notebook's studio item)"},
        {QStringLiteral("view.exitFocus"),
         {QKeySequence(Qt::Key_Escape)},
         "item's Focus button",
         "Exit Focus (a notebook's studio item in focus mode)"},
        // The web agent's browser window.
        {QStringLiteral("file.openLocation"),
         {ctrl(Qt::Key_L)},
         "File",
         "Open Location\u2026 (the web agent's browser)"},
        // Done ends the session as closing the window does, with the desktop's key for that.
        {QStringLiteral("file.done"), standard(QKeySequence::Close), "File", "Done (the web agent's browser)",
         desktops},
        {QStringLiteral("browser.back"), {ctrl(Qt::Key_BracketLeft)}, none, "Back (the web agent's browser)"},
        {QStringLiteral("browser.forward"), {ctrl(Qt::Key_BracketRight)}, none, "Forward (the web agent's browser)"},
        {QStringLiteral("browser.reload"), {ctrl(Qt::Key_R)}, none, "Reload (the web agent's browser)"},
        // Confirms a sheet whose Return types a line break.
        {QStringLiteral("sheet.confirm"),
         {ctrl(Qt::Key_Return), ctrl(Qt::Key_Enter)},
         none,
         "Confirm a multi-line sheet (a notebook's Add Sources, New Report, New Data Table; the feedback sheet; "
         "the web agent's Continue)",
         "Return types a line break"},
    };
    // The Go menu's first eight pages, in sidebar order, listed after Go to Page.
    QList<ShellPage> pages = ShellPages::enabledInOrder();
    // Help has its own command, help.help, with F1. Taking the page out before counting keeps it
    // from using up one of the eight digits.
    pages.removeAll(ShellPage::help);
    // The pages are inserted behind this entry, so go.page has to stay in the list above: without
    // it the search gives end(), and at + 1 would point past it.
    auto at = std::find_if(commands.begin(), commands.end(),
                           [](const Command& command) { return command.name == QLatin1String("go.page"); });
    // Eight is the limit because Ctrl+9 is Zoom to Fit and Ctrl+0 is Actual Size. With fewer
    // enabled pages the remaining digits stay unused.
    for (int index = 0; index < std::min<int>(8, static_cast<int>(pages.size())); ++index) {
        // Index 0 gets Ctrl+1 and index 7 gets Ctrl+8, as Qt's digit keys are consecutive.
        Command page{QStringLiteral("go.") + ShellPages::caseName(pages[index]),
                     {ctrl(static_cast<Qt::Key>(Qt::Key_1 + index))},
                     "Go",
                     nullptr};
        page.page = ShellPages::title(pages[index]);
        // Inserting can move the list's storage, so at is taken anew from the result. It then
        // points at the page just added, and the next one lands behind it, which keeps sidebar
        // order.
        at = commands.insert(at + 1, page);
    }
    return commands;
}

// The enabled pages are read on the first call only; a page enabled or reordered later changes
// neither the keys nor the README table while the process runs.
const QList<Command>& commands() {
    static const QList<Command> all = makeCommands();
    return all;
}

QHash<QString, Keys> makeTable() {
    QHash<QString, Keys> table;
    // A second command of the same name would replace the first one's keys here, yet both would
    // still have a README row. That goes for the generated page names too, which share the "go."
    // prefix with go.back, go.next and others.
    for (const Command& command : commands()) table.insert(command.name, command.keys);
    return table;
}

// The hash never changes once built, so iterators and references into it stay valid for callers
// such as named().
const QHash<QString, Keys>& table() {
    static const QHash<QString, Keys> commands = makeTable();
    return commands;
}

} // namespace

namespace CommandKeys {

// An unknown name gives an empty list, as does a command without keys, so callers can't tell the
// two apart.
QList<QKeySequence> keys(const QString& command) { return table().value(command); }

QKeySequence key(const QString& command) {
    const Keys all = keys(command);
    return all.isEmpty() ? QKeySequence() : all.front();
}

QString text(const QString& command) { return keyText(key(command)); }

// Replaces each {command.name} in a text with that command's first key. "Press {file.print}."
// becomes "Press Ctrl+P.": the six characters before the match are copied, then the key, and from
// moves to 18, so that the last step adds the full stop.
QString named(const QString& written) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z]+\\.[A-Za-z0-9]+)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(written); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = table().constFind(match.captured(1));
        // Skipping leaves from where it was, so an unknown or keyless placeholder is copied as
        // written along with the text around it.
        if (found == table().constEnd() || found->isEmpty()) continue;
        out += QStringView(written).sliced(from, match.capturedStart() - from);
        out += keyText(found->front());
        from = match.capturedEnd();
    }
    // Copies what follows the last replacement, which is the whole text when nothing was replaced.
    out += QStringView(written).sliced(from);
    return out;
}

QString readmeTable() {
    QString out = QStringLiteral("| Command | Menu | Shortcut | Note |\n|---|---|---|---|\n");
    for (const Command& command : commands()) {
        QStringList keys;
        for (const QKeySequence& key : command.keys) keys << keyText(key);
        const QString what = command.what ? QString::fromUtf8(command.what) : command.page;
        const QString note = QString::fromUtf8(command.note);
        // The four texts go in through one arg() call, so a percent sign and digit within one of
        // them isn't taken for a placeholder. The note brings its own spaces, and an empty one
        // becomes a single space, so that the cell reads "| |".
        out += QStringLiteral("| %1 | %2 | %3 |%4|\n")
                   .arg(what, QString::fromUtf8(command.menu), keys.join(QStringLiteral(", ")),
                        note.isEmpty() ? QStringLiteral(" ") : QLatin1Char(' ') + note + QLatin1Char(' '));
    }
    return out;
}

} // namespace CommandKeys

// Native text follows the platform's notation and the application's translation, so the README
// table depends on where it is generated. An empty sequence gives an empty string.
QString keyText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace qor
