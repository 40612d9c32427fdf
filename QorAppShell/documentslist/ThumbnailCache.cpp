#include "documentslist/ThumbnailCache.h"

#include "appcore/AppTasks.h"
#include "documentpage/DrawnPages.h"

#include <store/ImportStore.h>
#include <services/Perf.h>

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
    if (pdf.isEmpty()) return {};
    return render(SharedBytes(std::string(pdf.constData(), std::size_t(pdf.size()))), size, index, reason);
}

QImage ThumbnailCache::render(const SharedBytes& pdf, const QSize& size, int& index, const char* reason) {
    const auto drawn = Perf::interval(
        "pdf.draw", [reason, n = pdf.size()] { return reason + std::to_string(n) + " bytes"; },
        [&] { return DrawnPages::fitted(pdf, size, index); });
    if (!drawn) return {};
    index = drawn->page;
    return drawn->image;
}

QImage ThumbnailCache::image(const std::shared_ptr<ImportStore>& store, const std::string& sha256, const QSize& size) {
    const QString k = key(sha256, size);
    const std::lock_guard lock(mutex);
    if (const auto found = index.find(k); found != index.end()) {
        entries.splice(entries.begin(), entries, found->second);
        return found->second->image;
    }
    if (!store || sha256.empty() || failures.count(k)) return {};
    if (!queued.insert(k).second) return {};
    queue.push_back({k, store, sha256, size});
    if (working) return {};
    // A full pool leaves the request unasked: the row asks again when it next paints.
    working = AppTasks::shared().tryCompute([this] { work(); });
    if (!working) {
        queue.pop_back();
        queued.erase(k);
    }
    return {};
}

bool ThumbnailCache::failed(const QString& k) {
    const std::lock_guard lock(mutex);
    return failures.count(k) != 0;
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
    failures.clear();
    ++epoch;
}

std::size_t ThumbnailCache::count() {
    const std::lock_guard lock(mutex);
    return entries.size();
}

// One request per job, the newest first: the rows on screen now come before those scrolled past.
// The job asks for the next one when it is done, so that one page is drawn at a time.
void ThumbnailCache::work() {
    Request request;
    std::uint64_t began = 0;
    {
        const std::lock_guard lock(mutex);
        if (queue.empty()) {
            working = false;
            return;
        }
        request = std::move(queue.back());
        queue.pop_back();
        began = epoch;
    }
    const auto interval = Perf::begin("thumb.render", [size = request.size] {
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    });
    QImage image;
    bool drawn = false;
    try {
        // Opened straight into memory the service maps: the file is held once on its way.
        int first = 0;
        image = render(request.store->fileBytes(request.sha256), request.size, first, "thumbnail ");
        drawn = true;
    } catch (const std::exception&) {
        // A locked library or a missing file: nothing is kept, the next request tries again.
    }
    Perf::end("thumb.render", interval, [] { return std::string(); });
    insert(request.key, image, began, request.size, drawn);
    const std::lock_guard lock(mutex);
    working = !queue.empty() && AppTasks::shared().tryCompute([this] { work(); });
    // Requests a full pool left behind are asked again as their rows paint.
    if (!working) {
        for (const Request& left : queue) queued.erase(left.key);
        queue.clear();
    }
}

void ThumbnailCache::insert(const QString& k, const QImage& image, std::uint64_t began, const QSize& size, bool drawn) {
    {
        const std::lock_guard lock(mutex);
        queued.erase(k);
        if (began != epoch) return;
        if (image.isNull()) {
            if (drawn) failures.insert(k);
            return;
        }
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

#include "moc_ThumbnailCache.cpp"
