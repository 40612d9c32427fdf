#include "documentslist/ThumbnailCache.h"

#include "appcore/AppTasks.h"

#include <QorPages/PdfLimits.h>
#include <store/ImportStore.h>
#include <services/Perf.h>

#include <QBuffer>
#include <algorithm>
#include <QPainter>
#include <QPdfDocument>

namespace qor {

ThumbnailCache& ThumbnailCache::shared() {
    static auto* cache = new ThumbnailCache;
    return *cache;
}

ThumbnailCache::ThumbnailCache() {
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, &ThumbnailCache::removeAll);
}

ThumbnailCache::~ThumbnailCache() = default;

QString ThumbnailCache::key(const std::string& sha256, const QSize& size) {
    return QString::fromStdString(sha256) + QStringLiteral(" %1.0x%2.0").arg(size.width()).arg(size.height());
}

QImage ThumbnailCache::render(const QByteArray& pdf, const QSize& size) {
    int first = 0;
    return render(pdf, size, first, "thumbnail ");
}

QImage ThumbnailCache::render(const QByteArray& pdf, const QSize& size, int& index, const char* reason) {
    if (!PdfLimits::within(std::string_view(pdf.constData(), std::size_t(pdf.size())))) return {};
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    Perf::interval(
        "pdf.parse", [reason, n = pdf.size()] { return reason + std::to_string(n) + " bytes"; },
        [&] { document.load(&buffer); });
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return {};
    index = std::clamp(index, 0, document.pageCount() - 1);
    const QSizeF page = document.pagePointSize(index);
    if (page.isEmpty()) return {};
    const QSize fitted = page.scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image = document.render(index, fitted);
    if (image.isNull()) return {};
    // Pages without a fill of their own are white on paper, not transparent.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, image);
    return paper;
}

QImage ThumbnailCache::image(const std::shared_ptr<ImportStore>& store, const std::string& sha256, const QSize& size) {
    const QString k = key(sha256, size);
    const std::lock_guard lock(mutex);
    if (const auto found = index.find(k); found != index.end()) {
        entries.splice(entries.begin(), entries, found->second);
        return found->second->image;
    }
    if (!store || sha256.empty()) return {};
    if (!queued.insert(k).second) return {};
    queue.push_back({k, store, sha256, size});
    // A full pool leaves the request unasked: the row asks again when it next paints.
    if (!AppTasks::shared().tryCompute([this] { work(); })) {
        queue.pop_back();
        queued.erase(k);
    }
    return {};
}

void ThumbnailCache::keepOnly(const std::set<QString>& keys) {
    const std::lock_guard lock(mutex);
    std::erase_if(queue, [&](const Request& r) {
        if (keys.count(r.key)) return false;
        queued.erase(r.key);
        return true;
    });
}

void ThumbnailCache::removeAll() {
    const std::lock_guard lock(mutex);
    entries.clear();
    index.clear();
    cost = 0;
    queue.clear();
    queued.clear();
    ++epoch;
}

std::size_t ThumbnailCache::count() {
    const std::lock_guard lock(mutex);
    return entries.size();
}

// One request per job, the newest first: the rows on screen now come before those scrolled past.
void ThumbnailCache::work() {
    Request request;
    std::uint64_t began = 0;
    {
        const std::lock_guard lock(mutex);
        if (queue.empty()) return;
        request = std::move(queue.back());
        queue.pop_back();
        began = epoch;
    }
    const auto interval = Perf::begin("thumb.render", [size = request.size] {
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    });
    QImage image;
    try {
        const std::vector<std::uint8_t> bytes = request.store->fileData(request.sha256);
        image = render(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), request.size);
    } catch (const std::exception&) {
        // A locked library or a missing file: nothing is kept, the next request tries again.
    }
    Perf::end("thumb.render", interval, [] { return std::string(); });
    insert(request.key, image, began, request.size);
}

void ThumbnailCache::insert(const QString& k, const QImage& image, std::uint64_t began, const QSize& size) {
    {
        const std::lock_guard lock(mutex);
        queued.erase(k);
        if (began != epoch || image.isNull()) return;
        ++rendered;
        const std::size_t entryCost =
            static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 16;
        entries.push_front({k, image, entryCost});
        index[k] = entries.begin();
        cost += entryCost;
        while (!entries.empty() && (entries.size() > countLimit || cost > costLimit)) {
            cost -= entries.back().cost;
            index.erase(entries.back().key);
            entries.pop_back();
        }
    }
    QMetaObject::invokeMethod(
        this, [this, k] { emit ready(k); }, Qt::QueuedConnection);
}

} // namespace qor
