#pragma once

// How the pages that open the agent's browser make its session: the keyring is asked off the GUI
// thread, then the session is made on it with hooks that keep its steps and files in the open
// library. Forgetting sign-ins removes profiles off the GUI thread too.

#include "browser/AgentSession.h"

#include <vault/SymmetricKey.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qor {

// What a file fetched from a site records as its origin: "browser:" and the keyed digest of the
// lower-cased host, or "browser" without a host or a key.
std::string browserOrigin(const std::optional<std::string>& host, const SymmetricKey* custodyKey);

// The hooks that keep a session's steps in the open library (one trigger run for the session; a
// "fetch_step" custody event for every step but navigations) and hand its files to the library's
// import under their origin. Work goes through the library lane; answers for a context that is gone
// are dropped. custodyKey gives the open library's key, or none while it is locked.
AgentSessionHooks libraryHooks(const std::string& title, std::optional<std::int64_t> site, QObject* context,
                               std::function<std::shared_ptr<const SymmetricKey>()> custodyKey);

struct SessionRequest {
    std::string title;
    std::optional<std::int64_t> site;
    QUrl start;
    AgentSessionHooks hooks;
    BrowserLaunch launch;
};

// Asks the keyring on the task layer, then makes the session on the GUI thread. `opened` gets the
// session, or none and the reason; only the owner's newest request is answered.
void openAgentSession(QObject* owner, SessionRequest request,
                      std::function<void(std::unique_ptr<AgentSession> session, QString error)> opened);

// Forgets the sign-ins of one host's site, or of every site, on the task layer; `done` runs on the
// GUI thread afterwards.
void forgetSignInsLater(QObject* owner, std::optional<std::string> host, std::function<void()> done);

} // namespace qor
