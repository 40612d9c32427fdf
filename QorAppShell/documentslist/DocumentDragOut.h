#pragma once

// Dragging documents out of the documents list: the checked rows (or the one under the pointer)
// leave as PDF files, made as the drag starts and handed over when a drop target asks for them,
// each copy taken recorded in the chain of custody; a drag that ends over nothing at all opens the
// document under the pointer in a window of its own, centred on the drop point.

#include <store/documents/LibraryRow.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPixmap;
class QWidget;

namespace qor {

class DocumentFileDrag;
class ImportStore;

namespace DocumentDragOut {

// Whether a drag out is under way; a second one does not start meanwhile.
bool active();

struct Ends {
    // Opens a document in a window of its own.
    std::function<void(std::int64_t)> openWindow;
    // The text after a written copy or a failure, for the library's message line.
    std::function<void(const QString& text, bool isError)> message;
};

// The data of a drag of these rows: their files in the order given, found on the library's worker
// and decrypted from store's sealed files on the compute pool from now on, each copy a drop target
// takes recorded as an "original" export when its custody write succeeds.
DocumentFileDrag* dragData(std::shared_ptr<const ImportStore> store, const std::vector<LibraryRow>& rows, Ends ends);
// Drags rows out from source: id is the row under the pointer. Returns once the drag has ended.
void begin(std::int64_t id, std::shared_ptr<const ImportStore> store, const std::vector<LibraryRow>& rows,
           QWidget* source, Ends ends);

// The fanned file icons: up to four, 4 points apart, the rest on the fourth.
QPixmap icons(std::size_t count, qreal devicePixelRatio);
// The top left of a window of this size centred on the drop point with its top edge 12 above it,
// kept inside the screen's available area when there is one.
QPoint placement(QSize window, QPoint drop, std::optional<QRect> available);
// Whether the point lies over a visible window of the application.
bool overOwnWindow(QPoint global);

// "Couldn't export a copy: …" after a failure; the note about the unencrypted copy after the
// first copy ever written; else nothing.
std::optional<QString> dragOutMessage(const std::exception_ptr& error);

} // namespace DocumentDragOut
} // namespace qor
