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
Keys standard(QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); }

// Where the natural key is a desktop's own (Ctrl+Alt+L locks the screen, Ctrl+Alt+arrows switch
// workspaces) the command takes the nearest free one.
QHash<QString, Keys> makeTable() {
    QHash<QString, Keys> table{
        {QStringLiteral("file.new"), {ctrl(Qt::Key_N)}},
        {QStringLiteral("file.import"), {ctrl(Qt::Key_O)}},
        {QStringLiteral("file.openInWindow"), {ctrlShift(Qt::Key_O)}},
        {QStringLiteral("file.print"), {ctrl(Qt::Key_P)}},
        {QStringLiteral("app.lock"), {ctrlShift(Qt::Key_L)}},
        {QStringLiteral("app.settings"), {ctrl(Qt::Key_Comma)}},
        {QStringLiteral("app.quit"), {ctrl(Qt::Key_Q)}},
        {QStringLiteral("edit.undo"), standard(QKeySequence::Undo)},
        // Both of this desktop's Redo keys: Ctrl+Y is therefore no other command's.
        {QStringLiteral("edit.redo"), {ctrlShift(Qt::Key_Z), ctrl(Qt::Key_Y)}},
        {QStringLiteral("edit.cut"), standard(QKeySequence::Cut)},
        {QStringLiteral("edit.copy"), standard(QKeySequence::Copy)},
        {QStringLiteral("edit.paste"), standard(QKeySequence::Paste)},
        {QStringLiteral("edit.selectAll"), standard(QKeySequence::SelectAll)},
        {QStringLiteral("edit.find"), {ctrl(Qt::Key_F)}},
        {QStringLiteral("edit.findNext"), {ctrl(Qt::Key_G)}},
        {QStringLiteral("edit.findPrevious"), {ctrlShift(Qt::Key_G)}},
        {QStringLiteral("edit.search"), {ctrl(Qt::Key_K)}},
        {QStringLiteral("view.sidebar"), {QKeySequence(Qt::Key_F9)}},
        {QStringLiteral("view.tabPDF"), {ctrlAlt(Qt::Key_1)}},
        {QStringLiteral("view.tabText"), {ctrlAlt(Qt::Key_2)}},
        {QStringLiteral("view.tabInfo"), {ctrlAlt(Qt::Key_3)}},
        {QStringLiteral("view.actualSize"), {ctrl(Qt::Key_0)}},
        // Ctrl+= too: on most layouts "+" takes Shift.
        {QStringLiteral("view.zoomIn"), standard(QKeySequence::ZoomIn) << ctrl(Qt::Key_Equal)},
        {QStringLiteral("view.zoomOut"), standard(QKeySequence::ZoomOut)},
        {QStringLiteral("view.zoomToFit"), {ctrl(Qt::Key_9)}},
        {QStringLiteral("go.back"), {ctrl(Qt::Key_BracketLeft)}},
        {QStringLiteral("go.previous"), {ctrl(Qt::Key_PageUp)}},
        {QStringLiteral("go.next"), {ctrl(Qt::Key_PageDown)}},
        {QStringLiteral("go.page"), {ctrlAlt(Qt::Key_G)}},
        {QStringLiteral("help.help"), {QKeySequence(Qt::Key_F1), ctrlShift(Qt::Key_Slash)}},
        // Published by the page that runs the answer, the studio job or the fetch.
        {QStringLiteral("view.stop"), {ctrl(Qt::Key_Period)}},
        {QStringLiteral("view.focusMode"), {ctrlShift(Qt::Key_F)}},
        {QStringLiteral("view.today"), {ctrl(Qt::Key_T)}},
        // A document's possible copy, on its banner and on its card in Duplicates.
        {QStringLiteral("duplicates.compare"), {ctrlShift(Qt::Key_Y)}},
        {QStringLiteral("document.delete"), {ctrl(Qt::Key_Backspace)}},
        // The web agent's browser window.
        {QStringLiteral("file.openLocation"), {ctrl(Qt::Key_L)}},
        // Done ends the session as closing the window does, with the desktop's key for that.
        {QStringLiteral("file.done"), standard(QKeySequence::Close)},
        // Confirms a sheet whose Return types a line break.
        {QStringLiteral("sheet.confirm"), {ctrl(Qt::Key_Return), ctrl(Qt::Key_Enter)}},
    };
    // The Go menu's first eight pages, in sidebar order.
    QList<ShellPage> pages = ShellPages::enabledInOrder();
    pages.removeAll(ShellPage::help);
    for (int index = 0; index < std::min<int>(8, static_cast<int>(pages.size())); ++index)
        table.insert(QStringLiteral("go.") + ShellPages::caseName(pages[index]),
                     {ctrl(static_cast<Qt::Key>(Qt::Key_1 + index))});
    return table;
}

const QHash<QString, Keys>& table() {
    static const QHash<QString, Keys> commands = makeTable();
    return commands;
}

} // namespace

namespace CommandKeys {

QList<QKeySequence> keys(const QString& command) { return table().value(command); }

QKeySequence key(const QString& command) {
    const Keys all = keys(command);
    return all.isEmpty() ? QKeySequence() : all.front();
}

QString text(const QString& command) { return keyText(key(command)); }

QString named(const QString& written) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z]+\\.[A-Za-z0-9]+)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(written); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = table().constFind(match.captured(1));
        if (found == table().constEnd() || found->isEmpty()) continue;
        out += QStringView(written).sliced(from, match.capturedStart() - from);
        out += keyText(found->front());
        from = match.capturedEnd();
    }
    out += QStringView(written).sliced(from);
    return out;
}

} // namespace CommandKeys

QString keyText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace qor
