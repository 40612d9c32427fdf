#pragma once

#include "menus/AppCommands.h"
#include "documentpage/DocumentPageView.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <optional>

namespace qor {

// One document's page in a window of its own, 900 by 860 at first (less on a smaller screen) and
// never below 640 by 480. It closes when the page deletes the document and whenever the library
// locks (it does not come back on unlock), and builds its page afresh when the document has gone
// from the library.
class DocumentWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens another document in a window of its own, or brings its window forward.
    using OpenWindow = std::function<void(std::int64_t)>;

    // With menu actions the window has the app's menu bar, whose items act on its page.
    DocumentWindow(std::int64_t id, OpenWindow openWindow, std::optional<AppCommands::AppActions> menus = std::nullopt,
                   QWidget* parent = nullptr, DocumentPageActions::CustodyKey custodyKey = {});

    std::int64_t documentID() const { return id; }
    DocumentPageView* page() const { return view; }
    // How many times the page was built; a new page starts from its own state.
    int generation() const { return built; }

private:
    void build();
    void changed(bool deleted);
    void checkDocument();
    void closeSoon();

    std::int64_t id;
    OpenWindow openWindow;
    DocumentPageActions::CustodyKey custodyKey;
    DocumentPageView* view = nullptr;
    DocumentPageView::Tab tab = DocumentPageView::Tab::pdf;
    int built = 0;
    bool closing = false;
    QObject checks;
};

} // namespace qor
