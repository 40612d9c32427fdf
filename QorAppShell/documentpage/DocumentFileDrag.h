#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qor {

// A file that dragging documents out offers.
struct DragFile {
    QString name;     // ".pdf" is added when missing
    QByteArray bytes; // the stored file as it was imported
    // Runs on the GUI thread once the copy has been written, with its path: records its custody.
    std::function<void(const QString& path)> written;
};

// The data of a drag of documents' files out of the app. X11 has no file promise, so the files
// are written only when the drop target asks for the list of files: a plain drag that ends
// anywhere else decrypts nothing to disk. The copies go into one private folder under the
// session's runtime folder (a memory file system, readable by this user only) and are removed a
// minute after the drag ended, at once when the library locks, and when the app quits.
//
// The bytes of a drag of several rows are read on the task layer while the drag runs; a target
// that asks before they have come waits for them, never longer than waitSeconds.
class DocumentFileDrag : public QMimeData {
    Q_OBJECT
public:
    // What our own windows see on a drag of a document out, so that they refuse its drop.
    static const QString ownFormat;
    static constexpr int keepSeconds = 60;
    static constexpr int waitSeconds = 30;

    explicit DocumentFileDrag(DragFile file);
    // The files in the order offered; with pending set, their bytes come later through fill().
    explicit DocumentFileDrag(std::vector<DragFile> files, bool pending = false);
    ~DocumentFileDrag() override;

    // The name with ".pdf" added unless it ends so, in any case.
    static QString offeredName(const QString& name);
    // Runs the drag from source to its end; no file is written unless a target takes it.
    static Qt::DropAction begin(const DragFile& file, QWidget* source);
    static Qt::DropAction begin(DocumentFileDrag* data, QWidget* source);
    // The bytes of every file, in the order offered; an empty list says they couldn't be read.
    void fill(std::vector<QByteArray> bytes);
    bool ready() const;
    // The copy of the first file written so far by this drag; writtenPaths() has them all.
    QString writtenPath() const;
    QStringList writtenPaths() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

signals:
    void filled();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copy;
    bool waitForBytes() const;
    bool writeAll() const;

    std::vector<DragFile> files;
    std::shared_ptr<Copy> copy;
};

} // namespace qor
