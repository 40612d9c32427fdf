#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "QorLink/link/LinkMessages.h"

// The frame on the wire: JSON length (4 bytes) and body length (8 bytes), unsigned big-endian,
// then the JSON text and the raw body. No magic, version, padding or checksum.
namespace qor {

class LinkConnection;

struct LinkFrame {
    static constexpr std::uint64_t maxJSON = 1'048'576;
    static constexpr std::uint64_t maxBody = 220'200'960;
    static constexpr std::size_t writePiece = 262'144;
    static constexpr std::size_t headerSize = 12;
};

std::array<std::uint8_t, LinkFrame::headerSize> linkFrameHeader(std::uint32_t jsonLength, std::uint64_t bodyLength);
// The JSON and body lengths; LinkError::malformed or LinkError::tooLarge. A negative limit counts as 0.
std::pair<std::uint64_t, std::uint64_t> parseLinkFrameHeader(const Bytes& header, std::int64_t maxBody);

using LinkProgress = std::function<void(double fraction)>;

// Writes the header and the JSON in one write, then the body in pieces, each written before the
// next is handed over. A stop request is honoured between pieces with LinkCancelled.
void sendFrame(LinkConnection& connection, const std::string& json, const Bytes& body,
               const LinkProgress& progress = {}, std::stop_token stop = {});

struct ReceivedFrame {
    std::string json;
    Bytes body;
};
// Reads one frame; onHeader runs once the header has been accepted, before any JSON byte is read.
ReceivedFrame receiveFrame(LinkConnection& connection, std::int64_t maxBody,
                           const std::function<void()>& onHeader = {});

void sendRequest(LinkConnection& connection, const LinkRequest& request, const Bytes& body,
                 const LinkProgress& progress = {}, std::stop_token stop = {});
std::pair<LinkReply, Bytes> receiveReply(LinkConnection& connection, std::int64_t maxBody,
                                         const std::function<void()>& onHeader = {});
// beforeBody runs once the request has decoded, with its body's length, before any body byte is
// read; it may throw to read no further.
std::pair<LinkRequest, Bytes> receiveRequest(LinkConnection& connection, std::int64_t maxBody,
                                             const std::function<void()>& onHeader = {},
                                             const std::function<void(std::uint64_t)>& beforeBody = {});
void sendReply(LinkConnection& connection, const LinkReply& reply, const Bytes& body,
               const LinkProgress& progress = {});

// A one-shot latch: the handler runs on the first fire only, outside the lock.
template <class T>
class Once {
public:
    void setHandler(std::function<void(T)> handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void fire(T value) {
        std::function<void(T)> taken;
        {
            std::lock_guard lock(mutex_);
            if (!fired_) taken = handler_;
            fired_ = true;
        }
        if (taken) taken(std::move(value));
    }

private:
    std::mutex mutex_;
    bool fired_ = false;
    std::function<void(T)> handler_;
};

} // namespace qor
