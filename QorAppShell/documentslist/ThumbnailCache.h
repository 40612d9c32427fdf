#pragma once

// First-page thumbnails of the documents, kept in memory only: at most 300 images and 200 MiB
// (width × height × 16 each). They are drawn by the page service kept for pictures of pages
// (DrawnPages), one at a time on the task layer's compute pool, from the file decrypted into a
// memory file that the service maps as it is (the file is held once), the rows asked for last
// first; a request that has left the screen before its turn draws nothing, and a document whose
// page can't be drawn isn't asked again. Emptying the cache (the
// library locked) moves its epoch on, so an image drawn from the closed library never enters it.

#include <services/SharedBytes.h>

#include <QImage>
#include <QObject>
#include <QSize>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace qor {

class ImportStore;

class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t countLimit = 300;
    static constexpr std::size_t costLimit = 209715200;

    static ThumbnailCache& shared();
    // "<sha256> 128.0x160.0"
    static QString key(const std::string& sha256, const QSize& size);
    // The first page fitted into size, or a null image for bytes that are no PDF, have no page or
    // whose page can't be drawn.
    static QImage render(const QByteArray& pdf, const QSize& size);
    // The page (from 0; the last one of a shorter document, which page is set to) fitted into size.
    static QImage render(const QByteArray& pdf, const QSize& size, int& page, const char* reason);
    static QImage render(const SharedBytes& pdf, const QSize& size, int& page, const char* reason);

    // The image if it is kept; otherwise asks for it. GUI thread.
    QImage image(const std::shared_ptr<ImportStore>& store, const std::string& sha256, const QSize& size);
    // Drops the requests not among these keys (rows that left the screen). GUI thread.
    void keepOnly(const std::set<QString>& keys);
    void removeAll();
    std::size_t count();
    std::size_t renders() const { return rendered; }
    // Whether the document's page couldn't be drawn at that size.
    bool failed(const QString& key);

signals:
    // An image came: the views showing that document repaint.
    void ready(const QString& key);

private:
    struct Request {
        QString key;
        std::shared_ptr<ImportStore> store;
        std::string sha256;
        QSize size;
    };
    struct Entry {
        QString key;
        QImage image;
        std::size_t cost = 0;
    };
    ThumbnailCache();
    ~ThumbnailCache() override;
    void work();
    void insert(const QString& key, const QImage& image, std::uint64_t epoch, const QSize& size, bool drawn);

    std::mutex mutex;
    std::list<Entry> entries; // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> index;
    std::size_t cost = 0;
    std::deque<Request> queue; // the newest request last
    std::set<QString> queued;
    std::set<QString> failures; // documents whose page couldn't be drawn
    bool working = false;       // a request is being drawn; the next follows it
    std::uint64_t epoch = 0;
    std::size_t rendered = 0;
};

} // namespace qor
