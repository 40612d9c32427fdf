#pragma once

// The Import page: how documents come in (the drop zone that opens the file chooser, and drops
// of files and folders anywhere on the page), the adding row, the reading progress card and the
// import message line. What is dropped goes to the import queue model, which prepares and takes
// it in on the library's worker.

#include <QList>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QMimeData;

namespace qor {

class DropZone;
class ImportQueueModel;
class ReadingProgressCard;

class UploadPage : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> choose;
        std::function<void()> openDocuments;
        std::function<void()> openSettings;
        std::function<void(std::int64_t)> open;
    };
    UploadPage(ImportQueueModel* model, Actions actions, QWidget* parent = nullptr);

    DropZone* dropZone() const { return zone; }
    QWidget* addingRow() const { return adding; }
    ReadingProgressCard* progressCard() const { return card; }
    // The local files and folders of a drag; none when it brings no local file.
    static QList<QUrl> localFiles(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    ImportQueueModel* model;
    Actions actions;
    DropZone* zone;
    QWidget* adding;
    ReadingProgressCard* card;
};

} // namespace qor
