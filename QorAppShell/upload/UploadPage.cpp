/*
 * Lays out the Import page as one scrolled column and hands the files dropped on it to the import
 * queue model. A click on the zone goes out through the page's callback instead, while a drop
 * anywhere on the page passes through localFiles() and then to the model. The model's state signal
 * drives follow(), which shows the "Adding files" line and disables the zone for that time. Its
 * messages are announced while the page is visible.
 */
#include "upload/UploadPage.h"

#include "appearance/Announce.h"
#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "documentpage/DocumentFileDrag.h"
#include "upload/DropZone.h"
#include "library/ImportLines.h"
#include "library/ImportQueueModel.h"
#include "controls/PageHeader.h"
#include "upload/ReadingProgressCard.h"
#include "states/Spinner.h"
#include "theme/Theme.h"
#include "controls/ToneLabel.h"
#include "upload/UploadWatchRow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qor {
namespace {

// The column's greatest width in pixels. On a canvas 1200 wide the margins leave 1152, so the
// column takes 896 and the remaining 256 are split evenly on both sides.
constexpr int widest = 896;

} // namespace

UploadPage::UploadPage(ImportQueueModel* m, Actions a, QWidget* parent)
    : QWidget(parent), model(m), actions(std::move(a)) {
    setObjectName(QStringLiteral("upload.page"));
    // Polished before its parts are made: a part measured while the page is built then takes its
    // look from the page, instead of reading the whole sheet for itself.
    ensurePolished();
    // The page takes the drops, not the zone, so files can be let go anywhere on it.
    setAcceptDrops(true);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("upload.scroll"));
    // The canvas follows the width of the view, which lets its texts wrap; with the sideways bar
    // off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* canvas = new QWidget(scroll);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* columnBox = new QWidget(canvas);
    columnBox->setMaximumWidth(widest);
    centring->addWidget(columnBox);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    column->addWidget(new PageHeader(
        QStringLiteral("Import"),
        QStringLiteral("Drop in a document and %1 will read, classify, and file it.").arg(appName()), columnBox));

    zone = new DropZone(columnBox);
    connect(zone, &DropZone::clicked, this, [this] {
        if (actions.choose) actions.choose();
    });
    column->addWidget(zone);

    adding = new QWidget(columnBox);
    adding->setObjectName(QStringLiteral("import.adding"));
    auto* addingLine = new QHBoxLayout(adding);
    addingLine->setContentsMargins(0, 0, 0, 0);
    addingLine->setSpacing(8);
    addingLine->addWidget(new Spinner(16, adding));
    auto* addingText = new ToneLabel(
        QStringLiteral("Adding files\u2026"), appBodyFont(), [] { return Theme::mutedForeground(); }, adding);
    addingLine->addWidget(addingText);
    addingLine->addStretch(1);
    adding->setAccessibleName(QStringLiteral("Adding files"));
    column->addWidget(adding);

    // The callbacks go by position. The first two have the same type, so swapping them would still
    // compile and send each button to the wrong place.
    card = new ReadingProgressCard(model, {actions.openDocuments, actions.openSettings, actions.open}, columnBox);
    column->addWidget(card);
    column->addWidget(new ImportMessageLine(model, columnBox));
    column->addWidget(new UploadWatchRow(columnBox));
    column->addStretch(1);
    scroll->setWidget(canvas);

    connect(model, &ImportQueueModel::stateChanged, this, &UploadPage::follow);
    connect(model, &ImportQueueModel::messageChanged, this, [this] {
        if (model->message() && isVisible()) announce(this, *model->message());
    });
    follow();
}

void UploadPage::follow() {
    const bool busy = model->adding();
    // Asked before the line is shown, so only the change from idle to adding is announced and not
    // every signal in between. isHidden() is the line's own state; isVisible() would also be false
    // whenever the page is hidden.
    if (busy && adding->isHidden() && isVisible()) announce(this, QStringLiteral("Adding files"));
    adding->setVisible(busy);
    zone->setEnabled(!busy);
}

// Gives an empty list for missing data or when nothing in it is a local file, which the drag and
// drop handlers take as "not for us".
QList<QUrl> UploadPage::localFiles(const QMimeData* data) {
    QList<QUrl> files;
    // A document's own file dragged out of the app and back is in the library already; asking for
    // its URLs would also decrypt it to disk.
    if (!data || data->hasFormat(DocumentFileDrag::ownFormat) || !data->hasUrls()) return files;
    // Two files and a web link give the two files. The test looks only at the kind of URL, so a
    // folder passes too.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.append(url);
    return files;
}

void UploadPage::dragEnterEvent(QDragEnterEvent* event) {
    // Left unaccepted, the drag brings no drop here and the zone stays unlit.
    if (localFiles(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    zone->setDragging(true);
}

void UploadPage::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    zone->setDragging(false);
}

void UploadPage::dropEvent(QDropEvent* event) {
    // A drop isn't followed by a leave event, so the light goes out here, ahead of the early
    // return.
    zone->setDragging(false);
    const QList<QUrl> files = localFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    model->add(files, QStringLiteral("drop"));
}

// A plain summary is done with once the person leaves; an error waits for the next visit.
void UploadPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // An empty message clears the line, and the handler in the constructor has nothing to announce
    // for it.
    if (model->message() && !model->messageIsError()) model->showMessage(std::nullopt);
}

} // namespace qor

#include "moc_UploadPage.cpp"
