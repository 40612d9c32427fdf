#pragma once

// The keys of the application's commands, each written once. Menu items, the actions pages publish
// and the buttons that share a command take their shortcuts from here, and Help, tooltips and the
// tour name a key from the same sequence, in this desktop's own key names, so that no text names a
// key that its command lacks. Commands are named by the menu item's id ("file.new", "go.home");
// those without a menu item of their own by the item a page publishes ("view.stop").

#include <QKeySequence>
#include <QList>
#include <QString>

namespace qor {

namespace CommandKeys {

// The command's keys, the first the one a text names; none for an unknown command.
QList<QKeySequence> keys(const QString& command);
QKeySequence key(const QString& command);
// The command's first key as this desktop writes it ("Ctrl+Shift+L"); empty when it has none.
QString text(const QString& command);
// The text with each "{command}" of a known command replaced by its first key as this desktop
// writes it; anything else is left as it is.
QString named(const QString& written);

// The README's table of every command's keys, one Markdown row a command.
QString readmeTable();

} // namespace CommandKeys

// A key as this desktop writes it.
QString keyText(const QKeySequence& keys);

} // namespace qor
