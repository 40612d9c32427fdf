#pragma once

// Where the keyboard focus lands when what held it has gone (another page shown, the tour ended,
// the library unlocked): on the page's first control that Tab reaches, never on whatever happens
// to come next in the window, such as the bell or a splitter.

class QWidget;

namespace qor {

// Gives the focus to the first visible, enabled control inside page that takes Tab focus, or to
// page itself when it holds none yet, and then to its first control when one is shown or enabled.
void landFocus(QWidget* page);
// Whether the widget that has the keyboard focus is within (or is) the widget.
bool holdsFocus(const QWidget* within);
// Qt hands the focus of a control it disables (a button that runs a task) to the next in the
// window: the control takes it back when it is enabled again, unless it was moved on since.
void keepFocusWhileDisabled(QWidget* control);

// Parts filled in as their data comes join the end of the window's focus chain, whatever their place
// on the page: the controls inside root take Tab in the order its layouts place them, top to bottom.
void chainTabsAsLaidOut(QWidget* root);

} // namespace qor
