#pragma once

// What a browser session needs of the runner that replays or records its site's recipe: the
// phase it is in, the sites it may visit, and the calls by which the session tells it of pages,
// downloads, recorded clicks and refusals. A session without a runner has the person at the
// controls.

#include "browser/AgentRules.h"

#include <nlohmann/json.hpp>

#include <QUrl>

#include <string>

namespace qor {

class SessionRunner {
public:
    enum class Phase { idle, recording, running, handOff, finished, failed };

    virtual ~SessionRunner() = default;

    virtual Phase phase() const = 0;
    virtual const agentrules::AgentAllowList& allow() const = 0;
    // Who drives while running, as custody records it ("recipe").
    virtual std::string driver() const = 0;
    virtual bool unattended() const = 0;

    virtual void stop() = 0;
    // The page stopped working while running: the run ends with this message.
    virtual void fail(const std::string& message) = 0;
    virtual void pageLoaded() = 0;
    virtual void recordingDownloaded() = 0;
    virtual void blockedNavigation(const QUrl& address) = 0;
    // One recorded click: the JSON object the recorder posted.
    virtual void recorded(const nlohmann::json& click) = 0;
};

} // namespace qor
