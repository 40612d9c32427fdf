#pragma once

#include "LibraryView.h"

#include <QStackedWidget>
#include <memory>

namespace qor {

// What the main window shows by the library's state.
class LibraryRootView : public QStackedWidget {
    Q_OBJECT
public:
    LibraryRootView(std::shared_ptr<const PaletteStore> store, LibraryView::Hooks hooks, QWidget* parent = nullptr);
    LibraryView* library() const { return libraryView; }

private:
    void follow();
    QWidget* unsupported;
    QWidget* gate;
    LibraryView* libraryView;
};

} // namespace qor
