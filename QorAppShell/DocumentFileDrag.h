#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qor {

// The file that dragging a document out offers.
struct DragFile {
    QString name;     // ".pdf" is added when missing
    QByteArray bytes; // the stored file as it was imported
    // Runs on the GUI thread once the copy has been written, with its path: records its custody.
    std::function<void(const QString& path)> written;
};

// The data of a drag of a document's file out of the app. X11 has no file promise, so the
// file is written only when the drop target asks for the list of files: a plain drag that ends
// anywhere else decrypts nothing to disk. The copy goes into a private folder under the
// session's runtime folder (a memory file system, readable by this user only) and is removed a
// minute after the drag ended, at once when the library locks, and when the app quits.
class DocumentFileDrag : public QMimeData {
    Q_OBJECT
public:
    // What our own windows see on a drag of a document out, so that they refuse its drop.
    static const QString ownFormat;
    static constexpr int keepSeconds = 60;

    explicit DocumentFileDrag(DragFile file);
    ~DocumentFileDrag() override;

    // The name with ".pdf" added unless it ends so, in any case.
    static QString offeredName(const QString& name);
    // Runs the drag from source to its end; no file is written unless a target takes it.
    static void begin(const DragFile& file, QWidget* source);
    // The copies written so far by this drag.
    QString writtenPath() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copy;
    DragFile file;
    std::shared_ptr<Copy> copy;
};

} // namespace qor
