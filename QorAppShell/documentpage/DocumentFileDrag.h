#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qor {

// A file that dragging documents out offers.
struct DragFile {
    QString name;     // ".pdf" is added when missing
    QByteArray bytes; // the stored file as it was imported
    // Runs on the GUI thread once a drop target has taken the copy, with its path and bytes: records
    // its custody.
    std::function<void(const QString& path, const QByteArray& bytes)> written;
    // Runs on the GUI thread when a drag of this file alone can't make its copy, with the reason.
    std::function<void(std::exception_ptr)> failed;
};

// The data of a drag of documents' files out of the app. X11 has no file promise, so the copies are
// made on the compute pool as the drag starts, ready for a drop target that asks for the list of
// files: one private folder under the session's runtime folder (a memory file system, readable by
// this user only), and nowhere else. Only the copies a target took count as exported; they are
// removed a minute after the drag ended, copies no target took as soon as it ends, and all of them
// at once when the library locks and when the app quits.
class DocumentFileDrag : public QMimeData {
    Q_OBJECT
public:
    // What our own windows see on a drag of a document out, so that they refuse its drop.
    static const QString ownFormat;
    static constexpr int keepSeconds = 60;
    // Why a session without a runtime folder of its own gets no copy.
    static const QString noPrivateFolderText;

    // A drag of one file whose bytes are in hand: its copy is made at once.
    explicit DocumentFileDrag(DragFile file);
    // A drag of files whose bytes come later, through read() or fail(); failed hears why there are
    // no copies.
    DocumentFileDrag(std::vector<DragFile> files, std::function<void(std::exception_ptr)> failed);
    ~DocumentFileDrag() override;

    // The name with ".pdf" added unless it ends so, in any case.
    static QString offeredName(const QString& name);
    // Runs the drag from source to its end.
    static Qt::DropAction begin(const DragFile& file, QWidget* source);
    static Qt::DropAction begin(DocumentFileDrag* data, QWidget* source);
    // Makes the copies on the compute pool from what bytes() gives there: every file's bytes, in the
    // order offered.
    void read(std::function<std::vector<QByteArray>()> bytes);
    // There will be no copies, for this reason.
    void fail(std::exception_ptr error);
    // The copies are made, or there will be none.
    bool ready() const { return !pending; }
    // The copy of the first file handed to a drop target so far; writtenPaths() has them all.
    QString writtenPath() const;
    QStringList writtenPaths() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copy;
    struct Made;
    static Made make(Copy& copy, const QString& runtime, const QStringList& names,
                     const std::function<std::vector<QByteArray>()>& bytes);
    // Every drag's copies, removed when the library closes or the app quits.
    static std::vector<std::weak_ptr<Copy>>& liveCopies();
    static void revoke(const std::shared_ptr<Copy>& copy);
    void settle(const Made& made);

    std::vector<DragFile> files;
    std::function<void(std::exception_ptr)> failed;
    std::shared_ptr<Copy> copy;
    QStringList paths;
    bool pending = true;
    mutable bool handedOut = false;
};

} // namespace qor
