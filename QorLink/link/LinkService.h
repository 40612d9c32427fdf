#pragma once

#include <string>
#include <utility>

#include "QorLink/link/LinkMessages.h"

namespace qor {

// What the listener asks about phones. The three questions are answered from any thread (the TLS
// handshake and the connection threads) and must be cheap; pair and handle run on a connection's
// own thread and may take their time. Either may throw a Refusal to refuse.
class LinkService {
public:
    virtual ~LinkService() = default;
    virtual bool isPaired(const std::string& pin) = 0;
    virtual bool pairing() = 0;
    virtual bool isRemoved(const std::string& pin) = 0;
    // The reply to a "pair" request; its body is always empty.
    virtual LinkReply pair(const Bytes& token, const std::string& phoneName, const std::string& pin) = 0;
    // The reply to any other request of a paired phone, with its body.
    virtual std::pair<LinkReply, Bytes> handle(const LinkRequest& request, const Bytes& body,
                                               const std::string& pin) = 0;
};

} // namespace qor
