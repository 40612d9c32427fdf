#pragma once

// Taking controls off a page that is being rebuilt. The rebuild may run inside the very event that
// asked for it (a field's focus-out while Tab moves the focus on, a click, a menu's pick, a key),
// and that event may still reach the controls it replaces: they are hidden and taken out at once,
// so that nothing shows or finds them, and deleted once the event loop is back.

class QLayout;
class QWidget;

namespace qor {

// Hidden (the focus moves on), out of its parent and its layout, deleted later. Null does nothing.
void retireWidget(QWidget* widget);
// Every item taken out of the layout, its widgets retired and its nested layouts emptied likewise.
void retireLayoutItems(QLayout* layout);

} // namespace qor
