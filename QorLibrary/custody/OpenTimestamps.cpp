/*
 * Builds, reads, writes and upgrades OpenTimestamps proofs: trees whose branches each apply an
 * operation to a message and whose attestations vouch for the message reached at their node.
 * submit sends a calendar a hash blinded with a nonce and puts the steps that made it above the
 * reply; upgrade later asks known calendars still pending and grafts their answers in at the same
 * node. parse and parseReply share the recursive readNode, which writeNode mirrors for serialize.
 * Messages aren't stored: apply recomputes them from the digest on the way down. Malformed input
 * ends in OpenTimestampsError through fail.
 */
#include "custody/OpenTimestamps.h"

#include "base/AppVersion.h"
#include "custody/CustodySettings.h"
#include "base/LowerHex.h"

#include <platform/URLSession.h>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>

namespace qor::OpenTimestamps {

namespace {

const Bytes magic{0x00, 'O', 'p', 'e', 'n', 'T', 'i',  'm',  'e',  's',  't',  'a',  'm',  'p',  's', 0x00,
                  0x00, 'P', 'r', 'o', 'o', 'f', 0x00, 0xBF, 0x89, 0xE2, 0xE8, 0x84, 0xE8, 0x92, 0x94};
const Bytes pendingTag{0x83, 0xDF, 0xE3, 0x0D, 0x2E, 0xF9, 0x0C, 0x8E};
const Bytes bitcoinTag{0x05, 0x88, 0x96, 0x0D, 0x73, 0xD7, 0x19, 0x01};

// Both markers share one byte with the operation tags, so operationOf must never give a meaning to
// 0xFF or 0x00.
constexpr std::uint8_t forkMarker = 0xFF;
constexpr std::uint8_t attestationMarker = 0x00;
constexpr std::size_t maxPayload = 4096;
constexpr std::size_t maxAttestation = 8192;
constexpr std::size_t maxURL = 1000;
constexpr std::size_t maxDepth = 255;
// A calendar's operations turn a digest into a Bitcoin transaction and a block's Merkle root, a few
// hundred bytes at most; each attestation found is paired with its message.
constexpr std::size_t maxMessage = 4096;
// A calendar's proof or an explorer's answer is a few kilobytes; what a server sends past this is
// never held.
constexpr std::size_t replyLimit = 1'048'576;
constexpr const char* overlong = "The server sent far more than a time-stamp proof.";

constexpr const char* cutShort = "The proof is cut short.";
constexpr const char* notSHA256Proof = "This isn't an OpenTimestamps SHA-256 proof.";
constexpr const char* tooLong = "The proof has a field too long.";
constexpr const char* tooLarge = "The proof has a number too large.";
constexpr const char* messageTooLong = "The proof makes a message longer than a time-stamp proof has.";

[[noreturn]] void fail(const std::string& message) { throw OpenTimestampsError(message); }

std::uint8_t tagOf(Operation::Kind kind) {
    switch (kind) {
    case Operation::Kind::sha1:
        return 0x02;
    case Operation::Kind::sha256:
        return 0x08;
    case Operation::Kind::append:
        return 0xF0;
    case Operation::Kind::prepend:
        return 0xF1;
    case Operation::Kind::reverse:
        return 0xF2;
    case Operation::Kind::hexlify:
        return 0xF3;
    }
    return 0x08;
}

// The reverse of tagOf: a new kind needs its byte in both and a case in apply. An unlisted byte
// gives nullopt, which readItem refuses, as the messages below it couldn't be computed.
std::optional<Operation::Kind> operationOf(std::uint8_t tag) {
    switch (tag) {
    case 0x02:
        return Operation::Kind::sha1;
    case 0x08:
        return Operation::Kind::sha256;
    case 0xF0:
        return Operation::Kind::append;
    case 0xF1:
        return Operation::Kind::prepend;
    case 0xF2:
        return Operation::Kind::reverse;
    case 0xF3:
        return Operation::Kind::hexlify;
    default:
        return std::nullopt;
    }
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
// The do loop writes zero as one 0x00 byte rather than nothing.
void writeVarint(Bytes& out, std::uint64_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

void writeBytes(Bytes& out, const Bytes& bytes) {
    writeVarint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes attestationPayload(const Attestation& attestation) {
    Bytes payload;
    switch (attestation.kind) {
    case Attestation::Kind::pending:
        writeBytes(payload, Bytes(attestation.url.begin(), attestation.url.end()));
        break;
    case Attestation::Kind::bitcoin:
        writeVarint(payload, attestation.height);
        break;
    case Attestation::Kind::unknown:
        payload = attestation.payload;
        break;
    }
    return payload;
}

void writeNode(Bytes& out, const Node& node) {
    const std::size_t items = node.attestations.size() + node.ops.size();
    std::size_t written = 0;
    // Puts 0xFF before each item but the last, so three items come out as FF a FF b c. readNode
    // depends on this to find a node's end, and it expects at least one item.
    auto marker = [&] {
        if (++written < items) out.push_back(forkMarker);
    };
    for (const Attestation& attestation : node.attestations) {
        marker();
        out.push_back(attestationMarker);
        const Bytes& tag = attestation.kind == Attestation::Kind::pending   ? pendingTag
                           : attestation.kind == Attestation::Kind::bitcoin ? bitcoinTag
                                                                            : attestation.tag;
        out.insert(out.end(), tag.begin(), tag.end());
        writeBytes(out, attestationPayload(attestation));
    }
    for (const Branch& branch : node.ops) {
        marker();
        out.push_back(tagOf(branch.op.kind));
        if (branch.op.kind == Operation::Kind::append || branch.op.kind == Operation::Kind::prepend)
            writeBytes(out, branch.op.payload);
        writeNode(out, branch.node);
    }
}

// A bounds-checked cursor over bytes.
class Reader {
public:
    Reader(const Bytes& bytes, std::size_t from, std::size_t to) : bytes_(bytes), at_(from), end_(to) {}

    bool atEnd() const { return at_ >= end_; }
    std::size_t remaining() const { return end_ - at_; }
    std::uint8_t byte() {
        if (atEnd()) fail(cutShort);
        return bytes_[at_++];
    }
    Bytes take(std::size_t count) {
        // Compares with what is left instead of adding count to at_, so a huge count can't wrap
        // round and pass.
        if (remaining() < count) fail(cutShort);
        Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return out;
    }
    std::uint64_t varint() {
        std::uint64_t value = 0;
        // Eight bytes give at most 56 bits. If the eighth still asks for more, the number is
        // refused as too large, or as cut short when nothing follows.
        for (int i = 0; i < 8; ++i) {
            const std::uint8_t next = byte();
            value |= std::uint64_t(next & 0x7F) << (7 * i);
            if (!(next & 0x80)) return value;
        }
        fail(atEnd() ? cutShort : tooLarge);
    }
    Bytes lengthPrefixed(std::size_t limit) {
        const std::uint64_t length = varint();
        // Checked before the cast and before take, so a length read from the input can't ask for
        // more than limit.
        if (length > limit) fail(tooLong);
        return take(static_cast<std::size_t>(length));
    }

private:
    const Bytes& bytes_;
    std::size_t at_;
    std::size_t end_;
};

bool validUTF8(const Bytes& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            extra = 1, point = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, point = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, point = lead & 0x07;
        else
            return false;
        // A sequence needs extra + 1 bytes: when a two-byte lead is the last byte, 1 <= 1 refuses
        // it before bytes[i + k] reads past the end.
        if (bytes.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // The least code point for each count of extra bytes refuses overlong forms: 0xC0 0x80
        // decodes to 0, below 0x80. Surrogates and values above 0x10FFFF fail too.
        static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

Attestation readAttestation(Reader& reader) {
    const Bytes tag = reader.take(8);
    const Bytes payload = reader.lengthPrefixed(maxAttestation);
    // A second reader over the payload alone keeps a length inside it from reaching into the bytes
    // after the attestation.
    Reader inside(payload, 0, payload.size());
    if (tag == pendingTag) {
        const Bytes url = inside.lengthPrefixed(maxURL);
        if (!validUTF8(url)) fail("The proof's calendar address isn't readable.");
        return {Attestation::Kind::pending, std::string(url.begin(), url.end()), 0, {}, {}};
    }
    if (tag == bitcoinTag) return {Attestation::Kind::bitcoin, {}, inside.varint(), {}, {}};
    // An unrecognised tag isn't an error: the length prefix lets the reader step over it, and the
    // kept tag and payload let writeNode write it back unchanged.
    return {Attestation::Kind::unknown, {}, 0, tag, payload};
}

Node readNode(Reader& reader, std::size_t depth);

void readItem(Reader& reader, std::uint8_t tag, Node& node, std::size_t depth) {
    if (tag == attestationMarker) {
        node.attestations.push_back(readAttestation(reader));
        return;
    }
    const auto kind = operationOf(tag);
    if (!kind) fail("The proof uses an operation this app doesn't support.");
    Operation op{*kind, {}};
    if (*kind == Operation::Kind::append || *kind == Operation::Kind::prepend)
        op.payload = reader.lengthPrefixed(maxPayload);
    node.ops.push_back({std::move(op), readNode(reader, depth + 1)});
}

Node readNode(Reader& reader, std::size_t depth) {
    // Bounds the recursion, since one byte of input, such as 0x08, can ask for another level. The
    // root is depth 0, so 255 is the deepest accepted.
    if (depth > maxDepth) fail("The proof is nested too deeply.");
    Node node;
    std::uint8_t tag = reader.byte();
    // Each 0xFF says that more items follow the next one; the first tag without it starts the last
    // item. A doubled 0xFF fails in readItem, as operationOf doesn't know it.
    while (tag == forkMarker) {
        readItem(reader, reader.byte(), node, depth);
        tag = reader.byte();
    }
    readItem(reader, tag, node, depth);
    return node;
}

Bytes sha(bool one, const Bytes& message) {
    Bytes out(one ? SHA_DIGEST_LENGTH : SHA256_DIGEST_LENGTH);
    if (one)
        SHA1(message.data(), message.size(), out.data());
    else
        SHA256(message.data(), message.size(), out.data());
    return out;
}

// Matches the exact text, so an address that differs by a trailing slash isn't known. This keeps
// an address named in a proof from being contacted unless the settings list it.
bool knownCalendar(const std::string& url) {
    const auto& list = calendars();
    return std::find(list.begin(), list.end(), url) != list.end();
}

// A calendar's own proof names it once; one from elsewhere may name it at thousands of messages,
// and each calendar is asked once an upgrade, at the first.
Node upgradeNode(const Node& node, const Bytes& message, const Network& network, std::set<std::string>& asked) {
    Node result = node;
    for (Branch& branch : result.ops)
        branch.node = upgradeNode(branch.node, OpenTimestamps::apply(branch.op, message), network, asked);
    // Walks the original node, not result, which the loop changes. Pending attestations that an
    // answer brings are therefore not followed in the same upgrade.
    for (const Attestation& attestation : node.attestations) {
        if (attestation.kind != Attestation::Kind::pending || !knownCalendar(attestation.url)) continue;
        if (!asked.insert(attestation.url).second) continue;
        const auto url =
            URLSession::parsedURL(attestation.url + "/timestamp/" + lowerHex(message.data(), message.size()));
        if (!url) continue;
        const std::optional<Bytes> answer = network.get(*url);
        // Without an answer the pending attestation stays, and a later upgrade can ask again. An
        // answer that doesn't parse throws and ends the whole upgrade.
        if (!answer) continue;
        Node completed = parseReply(*answer);
        // Erased before the answer's items are added, so a pending entry for the same calendar
        // within the answer survives.
        std::erase_if(result.attestations, [&](const Attestation& a) {
            return a.kind == Attestation::Kind::pending && a.url == attestation.url;
        });
        for (Attestation& a : completed.attestations) result.attestations.push_back(std::move(a));
        for (Branch& b : completed.ops) result.ops.push_back(std::move(b));
    }
    return result;
}

URLRequest calendarRequest(const std::string& url) {
    URLRequest request{url};
    request.timeout = std::chrono::seconds(30);
    // A calendar's answer is a few KB at most: one sent a byte at a time is not waited for.
    request.deadline = std::chrono::seconds(60);
    request.bodyLimit = replyLimit;
    request.headers = {{"Accept", "application/vnd.opentimestamps.v1"}, {"User-Agent", "QuorrelDocs/" + appVersion()}};
    return request;
}

} // namespace

bool Node::operator==(const Node& other) const { return attestations == other.attestations && ops == other.ops; }

const std::vector<std::string>& calendars() {
    // Copied from the settings at the first call and kept for the process, so a later change of
    // settings isn't seen here.
    static const std::vector<std::string> list(custodySettings().calendars.begin(), custodySettings().calendars.end());
    return list;
}

Bytes defaultPost(const std::string& url, const Bytes& body) {
    URLRequest request = calendarRequest(url);
    request.method = URLRequest::Method::post;
    request.body.assign(body.begin(), body.end());
    const URLReply reply = URLSession::data(request);
    if (reply.status != 200) fail("The calendar didn't take the time-stamp.");
    if (reply.overlong) fail(overlong);
    return Bytes(reply.body.begin(), reply.body.end());
}

// A status other than 200 counts as no answer and leaves the proof as it is, where defaultPost
// throws; an overlong body with status 200 throws in both.
std::optional<Bytes> defaultGet(const std::string& url) {
    const URLReply reply = URLSession::data(calendarRequest(url));
    if (reply.status != 200) return std::nullopt;
    if (reply.overlong) fail(overlong);
    return Bytes(reply.body.begin(), reply.body.end());
}

const Network& defaultNetwork() {
    static const Network network{defaultPost, defaultGet};
    return network;
}

// The calendar is sent only the SHA-256 of digest and nonce, not the digest. The nonce must go
// into the proof, as the commitment can't be derived again without it.
Proof submit(const Bytes& digest, const std::string& calendar, const Network& network) {
    const auto url = URLSession::parsedURL(calendar + "/digest");
    if (!url) fail("Bad address.");
    Bytes nonce(16);
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) throw std::runtime_error("no random bytes");
    Bytes joined = digest;
    joined.insert(joined.end(), nonce.begin(), nonce.end());
    const Bytes commitment = sha(false, joined);
    Node answer = parseReply(network.post(*url, commitment));
    // Built from the reply upwards. Walked down, a 32-byte digest gains the 16-byte nonce, and the
    // 48 bytes hash to the commitment that the calendar's node starts from.
    Node hashed{{}, {{{Operation::Kind::sha256, {}}, std::move(answer)}}};
    Node root{{}, {{{Operation::Kind::append, nonce}, std::move(hashed)}}};
    // Walked once as it arrives, so that a reply whose operations no proof makes is never stored.
    attestations(root, digest);
    return {digest, std::move(root)};
}

Proof upgrade(const Proof& proof, const Network& network) {
    std::set<std::string> asked;
    return {proof.digest, upgradeNode(proof.root, proof.digest, network, asked)};
}

Bytes apply(const Operation& operation, const Bytes& message) {
    const bool joins = operation.kind == Operation::Kind::append || operation.kind == Operation::Kind::prepend;
    // Worked out before anything is built. Hexlify doubles: 2048 bytes give 4096 and pass, 2049
    // give 4098 and fail. For reverse and the hashes it is the input's length.
    const std::size_t length = joins                                        ? message.size() + operation.payload.size()
                               : operation.kind == Operation::Kind::hexlify ? 2 * message.size()
                                                                            : message.size();
    if (length > maxMessage) fail(messageTooLong);
    switch (operation.kind) {
    case Operation::Kind::append: {
        Bytes out = message;
        out.insert(out.end(), operation.payload.begin(), operation.payload.end());
        return out;
    }
    case Operation::Kind::prepend: {
        Bytes out = operation.payload;
        out.insert(out.end(), message.begin(), message.end());
        return out;
    }
    case Operation::Kind::sha256:
        return sha(false, message);
    case Operation::Kind::sha1:
        return sha(true, message);
    case Operation::Kind::reverse:
        return Bytes(message.rbegin(), message.rend());
    case Operation::Kind::hexlify: {
        const std::string hex = lowerHex(message.data(), message.size());
        return Bytes(hex.begin(), hex.end());
    }
    }
    return message;
}

// Lists a node's own attestations first, then those of each branch, depth first. An operation that
// apply refuses throws, so no partial list is returned.
std::vector<std::pair<Bytes, Attestation>> attestations(const Node& node, const Bytes& message) {
    std::vector<std::pair<Bytes, Attestation>> found;
    for (const Attestation& attestation : node.attestations) found.emplace_back(message, attestation);
    for (const Branch& branch : node.ops) {
        auto below = attestations(branch.node, OpenTimestamps::apply(branch.op, message));
        for (auto& pair : below) found.push_back(std::move(pair));
    }
    return found;
}

// The digest goes out without a length and parse takes 32 bytes back, so proof.digest must be
// exactly that long.
Bytes serialize(const Proof& proof) {
    Bytes out = magic;
    out.push_back(0x01);
    out.push_back(0x08);
    out.insert(out.end(), proof.digest.begin(), proof.digest.end());
    writeNode(out, proof.root);
    return out;
}

Proof parse(const Bytes& bytes) {
    // std::equal has no bound of its own on the input here and may read magic.size() bytes of it,
    // so the size is checked first.
    if (bytes.size() < magic.size()) fail(cutShort);
    if (!std::equal(magic.begin(), magic.end(), bytes.begin())) fail(notSHA256Proof);
    Reader reader(bytes, magic.size(), bytes.size());
    if (reader.byte() != 0x01) fail(notSHA256Proof);
    if (reader.byte() != 0x08) fail(notSHA256Proof);
    Proof proof;
    proof.digest = reader.take(32);
    proof.root = readNode(reader, 0);
    if (!reader.atEnd()) fail("The proof has extra bytes.");
    return proof;
}

// A reply is a bare node without magic, version or digest: its starting message is the one the
// request carried, which the caller must supply.
Node parseReply(const Bytes& bytes) {
    Reader reader(bytes, 0, bytes.size());
    Node node = readNode(reader, 0);
    if (!reader.atEnd()) fail("The reply has extra bytes.");
    return node;
}

} // namespace qor::OpenTimestamps
