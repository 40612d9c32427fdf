#pragma once

// What the browser session asks of the site and download rules, under their own names. The
// session calls only these; the web agent's rules answer them once they are in, and this file then
// forwards to them.

#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qor::agentrules {

enum class DownloadKind { pdf, csv, picture, other };

std::optional<QUrl> normalizedWebAddress(const QString& typed);
std::string trimmedHost(const std::string& host);
std::string registrableDomain(const std::string& host);
QUuid siteDataStoreID(const std::string& host);
std::optional<std::string> stepAddress(const std::optional<QUrl>& address);
bool isSameSiteDownload(const std::optional<QUrl>& source, const std::vector<std::optional<QUrl>>& pages,
                        bool clickedRecently);

struct AgentAllowList {
    std::set<std::string> hosts;
    bool allows(const std::optional<std::string>& host) const;
    bool allowsURL(const std::optional<QUrl>& url) const;
};

DownloadKind downloadKind(const std::optional<std::string>& mime, const std::string& fileName);
std::int64_t downloadSizeLimit(DownloadKind kind);
std::string downloadTooLargeMessage(DownloadKind kind);
std::string safeDownloadName(const std::string& suggested);
// A new folder of its own in the download staging folder, and the safe name in it; throws
// std::filesystem::filesystem_error.
std::filesystem::path stagedDownloadURL(const std::string& suggested);
bool isPDFFile(const std::filesystem::path& file);
// Throws std::filesystem::filesystem_error.
std::string fileSHA256Hex(const std::filesystem::path& file);

} // namespace qor::agentrules
