#pragma once

// What the browser session asks of the site and download rules, under the names it calls them by:
// the web agent's own rules.

#include "webagent/AgentDownloadRules.h"
#include "webagent/AgentSiteRules.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace qor::agentrules {

using qor::AgentAllowList;
using qor::DownloadKind;
using qor::downloadKind;
using qor::downloadSizeLimit;
using qor::downloadTooLargeMessage;
using qor::fileSHA256Hex;
using qor::isPDFFile;
using qor::isSameSiteDownload;
using qor::safeDownloadName;
using qor::siteDataStoreID;
using qor::stagedDownloadURL;
using qor::stepAddress;

inline std::optional<QUrl> normalizedWebAddress(const QString& typed) {
    return qor::normalizedWebAddress(typed.toStdString());
}

} // namespace qor::agentrules
