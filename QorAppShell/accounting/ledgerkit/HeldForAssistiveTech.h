#pragma once

// Widgets that lie over a table, in its viewport or its header, where assistive technology does not
// walk (a table is heard as its cells), are heard instead as the last children of a host widget
// beside the table: the register's select-all box, an opened bill's detail.

class QWidget;

namespace qor {

// From now on the held widget, while it lives, is a child of the host for assistive technology. Set
// before anything asks for the host's interface, or that interface is made again.
void holdForAssistiveTech(QWidget* host, QWidget* held);

} // namespace qor
