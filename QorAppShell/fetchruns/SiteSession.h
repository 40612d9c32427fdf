#pragma once

// The browser session of a fetch of one site: its steps and files kept in the open library, each
// download sent to the library watched until it is read, the demo bank served inside it, started
// at the site's start address with the recipe of its host followed by itself.

#include "browser/AgentSession.h"
#include "records/TriggerSite.h"

#include <vault/SymmetricKey.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qor {

using CustodyKey = std::function<std::shared_ptr<const SymmetricKey>()>;

// The session hooks of libraryHooks, and every download step that sent a file to the library
// hands that file to the download watch.
AgentSessionHooks fetchHooks(const std::string& title, std::optional<std::int64_t> site, QObject* context,
                             CustodyKey custodyKey);

// The session of the page's Run: reads the recipes on the library lane (none when the read fails)
// and opens the site at its start address with autoRun on, so that the browser follows its host's
// recipe. `opened` gets the session, or none and the reason; none with an empty reason when the
// site has no address the browser can open.
void openSiteSession(QObject* owner, const TriggerSite& site, CustodyKey custodyKey, BrowserLaunch launch,
                     std::function<void(std::unique_ptr<AgentSession> session, QString error)> opened);

} // namespace qor
