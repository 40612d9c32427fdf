/*
 * Sends and receives messages as frames: a twelve-byte header with two lengths, a JSON text, then
 * a raw body. Requests and replies share one send path and one receive path, differing only in how
 * the JSON is encoded or decoded. Both lengths are checked before anything after the header is
 * read, and an exception midway leaves the stream inside a frame, with no way here to find the
 * start of the next one.
 */
#include "QorLink/link/LinkFrame.h"

#include <algorithm>

#include "QorLink/link/LinkConnection.h"
#include "QorLink/link/LinkError.h"

namespace qor {
namespace {

// One frame: the header, then the JSON, decoded before the body is read, so a message that does
// not decode reads no body.
template <class Decode>
auto receiveDecoded(LinkConnection& connection, std::int64_t maxBody, const std::function<void()>& onHeader,
                    Decode decode, const std::function<void(std::uint64_t)>& beforeBody = {}) {
    Bytes header;
    // A receive may return fewer bytes than asked for. Asking only for what is missing keeps JSON
    // bytes out of the header.
    while (header.size() < LinkFrame::headerSize) {
        const Bytes piece = connection.chunk(LinkFrame::headerSize - header.size());
        header.insert(header.end(), piece.begin(), piece.end());
    }
    const auto [jsonLength, bodyLength] = parseLinkFrameHeader(header, maxBody);
    // Runs once the header has passed its checks, before the wait for the JSON.
    if (onHeader) onHeader();
    const Bytes json = connection.readExactly(jsonLength);
    auto value = decode(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    // The last point at which a caller can throw to turn a body away, knowing the decoded message
    // and the body's length.
    if (beforeBody) beforeBody(bodyLength);
    return std::pair{std::move(value), connection.readExactly(bodyLength)};
}

} // namespace

std::array<std::uint8_t, LinkFrame::headerSize> linkFrameHeader(std::uint32_t jsonLength, std::uint64_t bodyLength) {
    std::array<std::uint8_t, LinkFrame::headerSize> header{};
    // Most significant byte first: a JSON length of 300 becomes 0, 0, 1, 44.
    for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(jsonLength >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) header[4 + i] = static_cast<std::uint8_t>(bodyLength >> (56 - 8 * i));
    return header;
}

std::pair<std::uint64_t, std::uint64_t> parseLinkFrameHeader(const Bytes& header, std::int64_t maxBody) {
    if (header.size() != LinkFrame::headerSize) throw LinkError(LinkError::Kind::malformed);
    std::uint64_t json = 0;
    for (int i = 0; i < 4; ++i) json = json << 8 | header[i];
    // One comparison covers both ends: a length of 0 wraps round to the largest 64-bit value and
    // is rejected, while exactly maxJSON still passes.
    if (json - 1 >= LinkFrame::maxJSON) throw LinkError(LinkError::Kind::malformed);
    std::uint64_t body = 0;
    for (int i = 0; i < 8; ++i) body = body << 8 | header[4 + i];
    // A negative limit counts as 0, so only an empty body is accepted; a plain cast would make it
    // enormous.
    const std::uint64_t limit = maxBody < 0 ? 0 : static_cast<std::uint64_t>(maxBody);
    if (body > limit) throw LinkError(LinkError::Kind::tooLarge);
    return {json, body};
}

void sendFrame(LinkConnection& connection, const std::string& json, const Bytes& body, const LinkProgress& progress,
               std::stop_token stop) {
    // A JSON text beyond the 32-bit field cannot be framed; no reader would take it anyway.
    if (json.size() > 0xFFFFFFFFu) throw LinkError(LinkError::Kind::tooLarge);
    const auto header = linkFrameHeader(static_cast<std::uint32_t>(json.size()), body.size());
    // Header and JSON go out in one write, so they are not split into separate TLS writes.
    Bytes first(header.begin(), header.end());
    first.insert(first.end(), json.begin(), json.end());
    connection.write(first.data(), first.size());
    for (std::size_t offset = 0; offset < body.size();) {
        // Checked between pieces only, so a stop takes effect after the piece being written and
        // leaves the body incomplete. An empty body skips this loop and reports no progress.
        if (stop.stop_requested()) throw LinkCancelled();
        const std::size_t end = std::min(offset + LinkFrame::writePiece, body.size());
        connection.write(body.data() + offset, end - offset);
        // Reports the share written so far, reaching exactly 1 with the last piece.
        if (progress) progress(static_cast<double>(end) / static_cast<double>(body.size()));
        offset = end;
    }
}

ReceivedFrame receiveFrame(LinkConnection& connection, std::int64_t maxBody, const std::function<void()>& onHeader) {
    // The JSON is passed on as text without being parsed.
    auto [json, body] =
        receiveDecoded(connection, maxBody, onHeader, [](std::string_view text) { return std::string(text); });
    return ReceivedFrame{std::move(json), std::move(body)};
}

void sendRequest(LinkConnection& connection, const LinkRequest& request, const Bytes& body,
                 const LinkProgress& progress, std::stop_token stop) {
    sendFrame(connection, encodeLinkRequest(request), body, progress, std::move(stop));
}

void sendReply(LinkConnection& connection, const LinkReply& reply, const Bytes& body, const LinkProgress& progress) {
    sendFrame(connection, encodeLinkReply(reply), body, progress);
}

std::pair<LinkReply, Bytes> receiveReply(LinkConnection& connection, std::int64_t maxBody,
                                         const std::function<void()>& onHeader) {
    return receiveDecoded(connection, maxBody, onHeader, decodeLinkReply);
}

std::pair<LinkRequest, Bytes> receiveRequest(LinkConnection& connection, std::int64_t maxBody,
                                             const std::function<void()>& onHeader,
                                             const std::function<void(std::uint64_t)>& beforeBody) {
    return receiveDecoded(connection, maxBody, onHeader, decodeLinkRequest, beforeBody);
}

} // namespace qor
