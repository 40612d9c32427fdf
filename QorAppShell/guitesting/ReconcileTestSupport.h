#pragma once

// A real library for the reconciliation and fixed asset pages: its accounts by code, statements
// saved with their cards, and a window with an undo stack to show a page in.

#include "guitesting/BooksPagesTestSupport.h"

#include <cards/DocumentCard.h>

#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

namespace qor::test {

class ReconcileTest : public BooksPageTest {
protected:
    void TearDown() override;

    // A saved statement of the home currency whose card has these period days and balances.
    std::int64_t addStatement(const std::string& name, const std::string& type, std::optional<std::string> start,
                              std::optional<std::string> end, std::optional<std::int64_t> opening,
                              std::optional<std::int64_t> closing, const std::string& institution = "Acme Bank");
    // A window with its own undo stack holding the page, shown at the size.
    template <class Page>
    Page* show(Page* page, QSize size = {1200, 900}) {
        window = std::make_unique<QWidget>();
        undo = new QUndoStack(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->resize(size);
        window->show();
        return page;
    }
    template <class Page>
    static bool waitForLoad(Page* page) {
        QSignalSpy loaded(page, &Page::loadFinished);
        return loaded.wait(10000);
    }
    // Lets queued deliveries and deferred deletes happen.
    static void settle();

    std::unique_ptr<QWidget> window;
    QUndoStack* undo = nullptr;
};

} // namespace qor::test
