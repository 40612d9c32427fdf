#include "store/core/StoreCore.h"

#include "storage/SealedFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace qor {

namespace {

std::vector<std::uint8_t> readPlainFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::filesystem::filesystem_error("can't read", path, std::make_error_code(std::errc::io_error));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

StoreCore::StoreCore(std::shared_ptr<LibraryDatabase> database, std::filesystem::path filesDirectory,
                     SymmetricKey filesKey, CustodyHeadCallback onCustodyHead, std::optional<ModelManifest> manifest,
                     DocumentHooks hooks)
    : filesDirectory_(std::move(filesDirectory)), filesKey_(filesKey), onCustodyHead_(std::move(onCustodyHead)),
      database_(std::move(database)), manifest_(std::move(manifest)), hooks_(std::move(hooks)) {
    database_->observeCommits([feed = changes_](const TableNames& tables) { feed.publish(storeChangesOf(tables)); });
}

void StoreCore::close() {
    closed_.store(true);
    database_->close();
}

std::filesystem::path StoreCore::sealedFileURL(const std::string& sha256) const {
    return filesDirectory_ / (sha256 + ".sealed");
}

std::vector<std::uint8_t> StoreCore::fileData(const std::string& stem) const {
    if (closed_.load()) throw SealedFileError(libraryLockedText);
    std::size_t bytes = 0;
    auto state = Perf::begin("read.decrypt");
    struct Ender {
        const Perf::State& state;
        const std::size_t& bytes;
        ~Ender() {
            Perf::end("read.decrypt", state, [this] { return std::to_string(bytes) + " bytes"; });
        }
    } ender{state, bytes};
    const auto sealed = sealedFileURL(stem);
    std::vector<std::uint8_t> data = std::filesystem::exists(sealed) ? SealedFile::read(sealed, stem, filesKey_)
                                                                     : readPlainFile(filesDirectory_ / (stem + ".pdf"));
    bytes = data.size();
    return data;
}

void StoreCore::reportHead(const std::optional<CustodyHead>& head) const noexcept {
    if (!head || custodyHeld_.load() || !onCustodyHead_) return;
    try {
        onCustodyHead_(*head);
    } catch (...) {
        // The callback reports nothing back: the log itself is committed either way.
    }
}

void StoreCore::appendCustody(const std::vector<CustodyEvent>& events) {
    custodyTransaction([&](const SQLConnection&) { return events; });
}

HandwritingFlags StoreCore::handwritingFlags(const SQLConnection& connection, std::int64_t documentID) {
    HandwritingFlags flags;
    const SQLRows rows = connection.query(
        "SELECT elements FROM pages WHERE document_id = ?1 AND elements IS NOT NULL ORDER BY page", {documentID});
    for (const SQLRow& row : rows) {
        const auto text = row[0].textValue();
        if (!text) continue;
        const auto elements = nlohmann::json::parse(*text, nullptr, false);
        if (!elements.is_array()) continue;
        for (const auto& element : elements) {
            if (!element.is_object() || !element.contains("type") || !element["type"].is_string()) continue;
            const auto type = element["type"].get<std::string>();
            flags.handwritten = flags.handwritten || type == "handwritten";
            flags.signature = flags.signature || type == "signature" || type == "initials";
        }
    }
    return flags;
}

} // namespace qor
