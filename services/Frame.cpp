/*
 * Writes messages as length-prefixed frames to a Unix-domain socket and reads them back, open
 * descriptors included. OutgoingFrame gathers the header, selector and argument prefixes in one
 * head and points at the payloads where they lie, so `write` sends them without a copy and can go
 * on after a partial send. FrameReader receives through a buffer, notes the stream position at
 * which descriptors came, and matches them to the frame that ends there. A malformed frame is read
 * to its end, so the next one still starts at its header; a lost connection gives an empty result
 * instead.
 */
#include "services/Frame.h"

#include "services/LittleEndian.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <string.h>

namespace qor {
namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// Room for the descriptors of one full frame, used for sending and receiving alike.
constexpr std::size_t kControlBytes = CMSG_SPACE(kMaxFrameFds * sizeof(int));

std::string sizeText(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

} // namespace

// The bytes stay empty: the descriptor alone stands for the payload, and the reader refuses a
// sealed argument that has bytes as well.
Arg Arg::sealed(UniqueFd fd) {
    Arg arg{ArgType::sealedBytes, {}, {}};
    arg.fds.push_back(std::move(fd));
    return arg;
}

OutgoingFrame::OutgoingFrame(Frame frame)
    : OutgoingFrame(frame.kind, frame.callId, frame.selector, std::move(frame.args)) {}

// Lays out the head and the list of pieces, and checks each limit before anything is sent. The
// arguments are taken first, so when a limit makes this throw they are destroyed with the
// unfinished frame. A selector of 4 bytes and one text of 10 give 2 + 4 + 2 + 5 = 13 head bytes
// after the header, and a body of 23.
OutgoingFrame::OutgoingFrame(FrameKind kind, std::uint64_t callId, std::string_view selector, std::vector<Arg> args)
    : args_(std::move(args)) {
    if (selector.size() > 0xffff) throw FrameError("the call's name is too long");
    if (args_.size() > 0xffff) throw FrameError("the call has too many arguments");
    // The head holds the header, the selector and five bytes per argument, nine for files.
    std::size_t headBytes = kFrameHeaderBytes + 2 + selector.size() + 2;
    // An argument's prefix is its type byte and a 4-byte length; a file list adds its 4-byte count
    // of descriptors. This sum must match the steps of `at` below, or the writes would leave the
    // head.
    for (const Arg& arg : args_) headBytes += arg.type == ArgType::files ? 9 : 5;
    headBytes_ = headBytes;
    char* head = inlineHead_;
    if (headBytes > kInlineHeadBytes) {
        spilledHead_.resize(headBytes);
        head = spilledHead_.data();
    }
    std::size_t at = kFrameHeaderBytes;
    std::size_t mark = 0; // the start of the head's part not yet in a piece
    std::size_t bodyBytes = 0;
    // A head piece is kept as an offset with null data, not as a pointer, because the inline head
    // changes its address when the frame is moved. The first such piece starts at 0 and so
    // includes the header, which is filled in last.
    auto flushHead = [&] {
        if (at > mark) addPiece({nullptr, mark, at - mark});
        mark = at;
    };
    putLittleAt<std::uint16_t>(head + at, static_cast<std::uint16_t>(selector.size()));
    // A reply has no selector, and an empty view's data may be null, which memcpy may not take.
    if (!selector.empty()) std::memcpy(head + at + 2, selector.data(), selector.size());
    at += 2 + selector.size();
    putLittleAt<std::uint16_t>(head + at, static_cast<std::uint16_t>(args_.size()));
    at += 2;
    std::size_t fdCount = 0;
    for (const Arg& arg : args_) {
        head[at] = static_cast<char>(arg.type);
        if (arg.type == ArgType::files) {
            putLittleAt<std::uint32_t>(head + at + 1, 4);
            putLittleAt<std::uint32_t>(head + at + 5, static_cast<std::uint32_t>(arg.fds.size()));
            at += 9;
        } else if (arg.type == ArgType::sealedBytes) {
            // The reader hands exactly one descriptor to each sealed argument, so another number
            // would shift those of the arguments after it.
            if (arg.fds.size() != 1) throw FrameError("a sealed byte argument needs exactly one descriptor");
            putLittleAt<std::uint32_t>(head + at + 1, 0);
            at += 5;
        } else {
            // Checked before the length is narrowed to 32 bits for the prefix.
            if (arg.bytes.size() > kMaxFrameBodyBytes)
                throw FrameError("an argument of " + sizeText(arg.bytes.size()) + " is too large");
            putLittleAt<std::uint32_t>(head + at + 1, static_cast<std::uint32_t>(arg.bytes.size()));
            at += 5;
            // Only a payload with bytes splits the head. Prefixes of empty, file and sealed
            // arguments that follow each other stay in one piece, which keeps the list short.
            if (!arg.bytes.empty()) {
                flushHead();
                addPiece({arg.bytes.data(), 0, arg.bytes.size()});
                bodyBytes += arg.bytes.size();
            }
        }
        // Only file lists and sealed arguments may carry descriptors: the reader compares this
        // total with what those two types ask for and refuses a frame that differs.
        fdCount += arg.fds.size();
    }
    flushHead();
    bodyBytes += headBytes - kFrameHeaderBytes;
    if (bodyBytes > kMaxFrameBodyBytes) {
        throw FrameError("a message of " + sizeText(bodyBytes) + " exceeds the connection's limit of " +
                         sizeText(kMaxFrameBodyBytes));
    }
    if (fdCount > kMaxFrameFds) throw FrameError("a call can carry at most 253 open files");
    if (fdCount > 0) {
        fds_.reserve(fdCount);
        for (const Arg& arg : args_)
            for (const UniqueFd& fd : arg.fds) fds_.push_back(fd.get());
    }
    // The body size and the descriptor count are known only now. The piece that covers the header
    // refers to these bytes by offset, so filling them in late is enough.
    putLittleAt<std::uint32_t>(head, static_cast<std::uint32_t>(bodyBytes));
    head[4] = static_cast<char>(kind);
    head[5] = 0;
    putLittleAt<std::uint16_t>(head + 6, static_cast<std::uint16_t>(fdCount));
    putLittleAt<std::uint64_t>(head + 8, callId);
    bytes_ = kFrameHeaderBytes + bodyBytes;
}

// Only what is in use is copied; payload pieces point into the arguments' own storage, which the
// moved vector keeps where it is.
OutgoingFrame::OutgoingFrame(OutgoingFrame&& other) noexcept
    : args_(std::move(other.args_)), headBytes_(other.headBytes_), spilledHead_(std::move(other.spilledHead_)),
      spilledPieces_(std::move(other.spilledPieces_)), pieceCount_(other.pieceCount_), fds_(std::move(other.fds_)),
      next_(other.next_), nextWritten_(other.nextWritten_), bytes_(other.bytes_), started_(other.started_) {
    // An inline head lies inside the object and has to be copied, while a spilled one went along
    // with its string. The inline pieces below follow the same rule.
    if (spilledHead_.empty()) std::memcpy(inlineHead_, other.inlineHead_, headBytes_);
    if (spilledPieces_.empty()) std::copy_n(other.inlinePieces_, pieceCount_, inlinePieces_);
}

// The piece that no longer fits inline first copies the inline ones over, so the spilled list is
// complete and in order by itself.
void OutgoingFrame::addPiece(Piece piece) {
    if (pieceCount_ == kInlinePieces) spilledPieces_.assign(inlinePieces_, inlinePieces_ + kInlinePieces);
    if (pieceCount_ >= kInlinePieces)
        spilledPieces_.push_back(piece);
    else
        inlinePieces_[pieceCount_] = piece;
    ++pieceCount_;
}

// Returns 0 once the whole frame is out, otherwise the errno of the failed send. Progress is kept
// in `next_` and `nextWritten_`, so after EAGAIN from a call that does not wait, the next call
// goes on at the first unsent byte. Nothing else may be written to the socket in between, or the
// peer would read it as part of this frame.
int OutgoingFrame::write(int socket, bool wait) {
    alignas(cmsghdr) char control[kControlBytes];
    // At most this many pieces go in one send; a frame of more is sent in several.
    constexpr std::size_t kBatch = std::min<std::size_t>(64, IOV_MAX);
    iovec iov[kBatch];
    const char* head = headData();
    const Piece* all = pieces();
    while (next_ < pieceCount_) {
        std::size_t count = 0;
        for (std::size_t i = next_; i < pieceCount_ && count < kBatch; ++i, ++count) {
            const Piece& piece = all[i];
            // Only the first piece of a batch can be partly sent already.
            const std::size_t skip = i == next_ ? nextWritten_ : 0;
            const char* base = (piece.data ? piece.data : head + piece.offset) + skip;
            iov[count] = {const_cast<char*>(base), piece.length - skip};
        }
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = count;
        // Descriptors go with the first bytes that are sent and never again; attached to a later
        // send they would reach the peer twice. `started_` is set only after a send succeeds, so a
        // first try that sent nothing attaches them again.
        if (!started_ && !fds_.empty()) {
            const std::size_t fdBytes = fds_.size() * sizeof(int);
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(fdBytes);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(fdBytes);
            std::memcpy(CMSG_DATA(header), fds_.data(), fdBytes);
        }
        // MSG_NOSIGNAL makes a closed peer an EPIPE result instead of a signal that could end the
        // process.
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (sent < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        started_ = true;
        auto left = static_cast<std::size_t>(sent);
        // Steps over the pieces that went out whole and notes how far the next one got. With
        // pieces of 25 and 100 bytes and 60 sent, the first is done and `nextWritten_` becomes 35,
        // so the next send starts there with 65 bytes.
        while (next_ < pieceCount_ && left >= all[next_].length - nextWritten_) {
            left -= all[next_].length - nextWritten_;
            nextWritten_ = 0;
            ++next_;
        }
        nextWritten_ += left;
    }
    return 0;
}

// Waits until the frame is written; returns 0 or an errno, and throws FrameError when the frame
// breaks a limit.
int sendFrame(int socket, Frame frame) { return OutgoingFrame(std::move(frame)).write(socket, true); }

// The body of one incoming frame, read field by field within its declared length.
struct FrameReader::Body {
    FrameReader& reader;
    std::size_t remaining;
    bool broken = false; // the connection ended mid-body

    // False has two meanings: the body is shorter than the field needs, or the connection ended,
    // which sets `broken`. `remaining` goes down with each read, so it stays the number of bytes
    // to skip if the frame turns out malformed.
    bool take(char* out, std::size_t count) {
        if (count > remaining) return false;
        remaining -= count;
        if (!reader.readExact(out, count)) broken = true;
        return !broken;
    }
    template <typename T>
    bool number(T& value) {
        if (sizeof(T) > remaining) return false;
        // A small frame most often came whole with one receive: its fields are read in place.
        if (const char* at = reader.takeBuffered(sizeof(T))) {
            remaining -= sizeof(T);
            value = getLittle<T>(at);
            return true;
        }
        char raw[sizeof(T)];
        if (!take(raw, sizeof(T))) return false;
        value = getLittle<T>(raw);
        return true;
    }
    bool text(std::string& out, std::size_t count) {
        // Checked before the string grows, so a length the peer merely claims can't allocate more
        // than the declared body.
        if (count > remaining) return false;
        if (const char* at = reader.takeBuffered(count)) {
            remaining -= count;
            out.assign(at, count);
            return true;
        }
        out.resize(count);
        return take(out.data(), count);
    }
};

FrameReader::FrameReader(int socket) : socket_(socket), buffer_(kReadBufferBytes) {}

// Also opens the region message kind and the shared argument type in `read`, which refuses both
// until then. A second call keeps the source and what it has adopted.
void FrameReader::acceptSharedPayloads() {
    if (!shared_) shared_ = std::make_unique<SharedPayloadSource>();
}

// Returns the number of bytes received, 0 when `wait` is false and nothing has arrived, and -1
// when the stream ended or failed. `count` must be above zero, since a receive of no bytes would
// look like the end of the stream.
long FrameReader::receive(char* out, std::size_t count, bool wait) {
    alignas(cmsghdr) char control[kControlBytes];
    iovec iov{out, count};
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Waits inside recvmsg, which the socket also wakes each time the peer takes bytes this side
    // sent. Those wake-ups come just before a reply or the next call, so the reader's core is awake
    // when it arrives: a poll for input alone saves the sleeps and makes round trips slower.
    ssize_t got;
    do {
        // MSG_CMSG_CLOEXEC marks the descriptors close-on-exec as they arrive, leaving no moment
        // in which a program started by another thread could inherit them.
        got = ::recvmsg(socket_, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (got < 0 && errno == EINTR);
    if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (got <= 0) return -1;
    received_ += static_cast<std::uint64_t>(got);
    // `received_` already includes this receive, so the batch records the stream position just
    // after its last byte, which `takeFds` compares with the end of a frame.
    Received batch{received_, {}, (message.msg_flags & MSG_CTRUNC) != 0};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t fdCount = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < fdCount; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            batch.fds.emplace_back(fd);
        }
    }
    if (batch.truncated || !batch.fds.empty()) fds_.push_back(std::move(batch));
    return static_cast<long>(got);
}

bool FrameReader::fill() { return fillBuffer(true, buffer_.size()) > 0; }

// Only the rest of the next frame: bytes of a later one would lie in the buffer where the reader,
// waiting for the socket, does not look.
long FrameReader::takeArrived() {
    const Arrival arrival = bufferedArrival();
    // Asks for the rest of the header first, and for the rest of the frame once its length is
    // known: 150 bytes buffered of a frame of 200 ask for 50.
    const std::size_t wanted =
        arrival.frameBytes > 0 ? arrival.frameBytes - arrival.arrived : kFrameHeaderBytes - arrival.arrived;
    // Zero means the frame is already whole. When bytes of a later frame are buffered too, the
    // subtraction above wraps to a huge number and the second test catches it. The same test
    // leaves a frame larger than the buffer to the reader that waits.
    if (wanted == 0 || wanted > buffer_.size() - arrival.arrived) return 0;
    return fillBuffer(false, wanted);
}

long FrameReader::fillBuffer(bool wait, std::size_t most) {
    // With nothing unread the buffer starts over at the front, once the used bytes are wiped.
    if (begin_ == end_) {
        forget();
        begin_ = end_ = forgotten_ = 0;
    }
    // Moves the unread bytes to the front when the tail is too short for `most`. `readExact` fills
    // only an emptied buffer, so this serves `takeArrived`, whose own check ensures that `most`
    // fits after the move.
    if (end_ == buffer_.size() || buffer_.size() - end_ < std::min(most, buffer_.size())) {
        forget();
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        // What was moved lies at the front now; its old place keeps no second copy.
        explicit_bzero(buffer_.data() + (end_ - begin_), begin_);
        end_ -= begin_;
        begin_ = 0;
        forgotten_ = 0;
    }
    const long got = receive(buffer_.data() + end_, std::min(most, buffer_.size() - end_), wait);
    if (got > 0) end_ += static_cast<std::size_t>(got);
    return got;
}

// A null `out` skips the bytes. Buffered bytes are used up before the socket is read, so the
// direct receive below can't overtake them. False means the connection ended first.
bool FrameReader::readExact(char* out, std::size_t count) {
    while (count > 0) {
        if (begin_ < end_) {
            const std::size_t chunk = std::min(count, end_ - begin_);
            if (out) std::memcpy(out, buffer_.data() + begin_, chunk);
            begin_ += chunk;
            count -= chunk;
            if (out) out += chunk;
            continue;
        }
        // Large payloads go straight to their destination instead of through the buffer.
        if (out && count >= buffer_.size() / 2) {
            const long got = receive(out, count);
            if (got < 0) return false;
            out += got;
            count -= static_cast<std::size_t>(got);
            continue;
        }
        if (!fill()) return false;
    }
    return true;
}

// `frameBytes` stays 0 until the whole header is buffered; after that it counts header and body
// together.
FrameReader::Arrival FrameReader::bufferedArrival() const {
    Arrival arrival{end_ - begin_, 0};
    if (arrival.arrived >= kFrameHeaderBytes)
        arrival.frameBytes = kFrameHeaderBytes + getLittle<std::uint32_t>(buffer_.data() + begin_);
    return arrival;
}

bool FrameReader::discard(std::size_t count) { return readExact(nullptr, count); }

// The pointer is good only until the buffer is next filled or wiped, so callers must take what
// they need from it before they read on.
const char* FrameReader::takeBuffered(std::size_t count) {
    if (end_ - begin_ < count) return nullptr;
    const char* at = buffer_.data() + begin_;
    begin_ += count;
    return at;
}

// The stream position of the next unread byte: with 500 bytes received and 120 still buffered, it
// is 380.
std::uint64_t FrameReader::position() const { return received_ - (end_ - begin_); }

// Wipes what was consumed since the last wipe, so message contents do not linger in the buffer.
// explicit_bzero is used because a plain memset of bytes not read again may be optimized away.
void FrameReader::forget() {
    if (begin_ > forgotten_) explicit_bzero(buffer_.data() + forgotten_, begin_ - forgotten_);
    forgotten_ = begin_;
}

// The frame just read ends at the current position, and every receive before it ended within
// some earlier frame, so what is left up to here came with this frame's bytes.
FrameReader::FrameFds FrameReader::takeFds() {
    FrameFds out;
    // For a frame ending at position 180, a batch that came with a receive ending at 164 is taken,
    // while one ending at 240 belongs to a later frame and stays queued.
    while (!fds_.empty() && fds_.front().end <= position()) {
        Received& batch = fds_.front();
        out.truncated = out.truncated || batch.truncated;
        std::move(batch.fds.begin(), batch.fds.end(), std::back_inserter(out.fds));
        fds_.pop_front();
    }
    return out;
}

// Skips the unread rest of the body and drops the frame's descriptors, so that they are not
// counted toward the next frame. The kind and call id stay in the result, which lets the caller
// tell which call was bad.
FrameReader::ReadResult FrameReader::malformed(Frame frame, std::size_t unread, std::string problem) {
    if (!discard(unread)) return {};
    takeFds();
    frame.args.clear();
    return {Status::malformed, std::move(frame), std::move(problem)};
}

FrameReader::ReadResult FrameReader::next() {
    ReadResult outcome = read();
    forget();
    return outcome;
}

FrameReader::ReadResult FrameReader::read() {
    char copied[kFrameHeaderBytes];
    const char* header = takeBuffered(kFrameHeaderBytes);
    if (!header) {
        if (!readExact(copied, sizeof copied)) return {};
        header = copied;
    }
    // All header fields are read before the body, because `header` may point into the buffer and
    // reading on can move or overwrite it.
    const auto bodyBytes = getLittle<std::uint32_t>(header);
    const std::size_t fdCount = getLittle<std::uint16_t>(header + 6);
    Frame frame;
    frame.kind = static_cast<FrameKind>(static_cast<unsigned char>(header[4]));
    frame.callId = getLittle<std::uint64_t>(header + 8);
    if (bodyBytes > kMaxFrameBodyBytes) {
        return malformed(std::move(frame), bodyBytes,
                         "a message of " + sizeText(bodyBytes) + " exceeds the connection's limit of " +
                             sizeText(kMaxFrameBodyBytes));
    }
    // The range test relies on the order in which the kinds are declared, with `region` after
    // `failure`.
    const FrameKind lastKind = shared_ ? FrameKind::region : FrameKind::failure;
    if (frame.kind < FrameKind::call || frame.kind > lastKind) {
        return malformed(std::move(frame), bodyBytes, "unknown message kind");
    }
    Body body{*this, bodyBytes};
    // Once the connection has ended there is nothing left to skip, so that case gives the empty
    // result rather than a malformed frame.
    auto bad = [&](std::string problem) -> ReadResult {
        if (body.broken) return {};
        return malformed(std::move(frame), body.remaining, std::move(problem));
    };
    std::uint16_t selectorBytes = 0;
    std::uint16_t argCount = 0;
    if (!body.number(selectorBytes) || !body.text(frame.selector, selectorBytes) || !body.number(argCount)) {
        return bad("truncated message header");
    }
    // Room for the arguments at once; the count is the peer's word, so no more than its body holds.
    frame.args.reserve(std::min<std::size_t>(argCount, body.remaining / 5));
    std::size_t fdsWanted = 0;
    std::size_t frameBytes = bodyBytes; // with the payloads copied out of shared memory
    for (std::uint16_t i = 0; i < argCount; ++i) {
        std::uint8_t type = 0;
        std::uint32_t payloadBytes = 0;
        Arg arg;
        if (!body.number(type) || !body.number(payloadBytes) || !body.text(arg.bytes, payloadBytes)) {
            return bad("truncated argument " + std::to_string(i + 1));
        }
        arg.type = static_cast<ArgType>(type);
        switch (arg.type) {
        case ArgType::blob:
        case ArgType::text:
        case ArgType::bytes:
            break;
        case ArgType::files:
            if (arg.bytes.size() != 4) return bad("malformed file list in argument " + std::to_string(i + 1));
            // Only added up here; the count stays in the argument's bytes until the descriptors
            // are handed out below.
            fdsWanted += getLittle<std::uint32_t>(arg.bytes.data());
            break;
        case ArgType::sealedBytes:
            if (!arg.bytes.empty()) return bad("malformed sealed bytes in argument " + std::to_string(i + 1));
            fdsWanted += 1;
            break;
        case ArgType::shared:
            if (!shared_) return bad("unknown argument type in argument " + std::to_string(i + 1));
            if (std::optional<std::string> problem = checkShared(arg, frameBytes))
                return bad(*problem + " in argument " + std::to_string(i + 1));
            break;
        default:
            return bad("unknown argument type in argument " + std::to_string(i + 1));
        }
        frame.args.push_back(std::move(arg));
    }
    if (body.remaining > 0) return bad("trailing bytes after the last argument");
    // Copied out only once the whole message is known to be within the limit.
    for (std::size_t i = 0; i < frame.args.size(); ++i) {
        if (frame.args[i].type == ArgType::shared && !takeShared(frame.args[i]))
            return bad("a payload outside the peer's shared memory in argument " + std::to_string(i + 1));
    }
    FrameFds received = takeFds();
    if (received.truncated) return bad("the message's open files were cut short");
    // The header's count, the arguments' wishes and the descriptors that arrived must agree: a
    // list of two files and one sealed argument need 3 in each. This also keeps `next` from
    // running past the end in the loop below.
    if (fdsWanted != fdCount || received.fds.size() != fdCount)
        return bad("the message's open files do not match its arguments");
    auto next = std::make_move_iterator(received.fds.begin());
    for (Arg& arg : frame.args) {
        std::size_t count = 0;
        if (arg.type == ArgType::files) {
            count = getLittle<std::uint32_t>(arg.bytes.data());
            arg.bytes.clear();
        } else if (arg.type == ArgType::sealedBytes) {
            count = 1;
        }
        arg.fds.assign(next, next + static_cast<std::ptrdiff_t>(count));
        next += static_cast<std::ptrdiff_t>(count);
    }
    // An offer of shared memory is used up here and reported as `setUp` without a frame. `shared_`
    // is set at this point, since the kind was refused earlier otherwise.
    if (frame.kind == FrameKind::region) {
        if (!frame.selector.empty() || frame.args.size() != 1 || frame.args.front().type != ArgType::files)
            return bad("a malformed offer of shared memory");
        if (std::optional<std::string> problem = shared_->adopt(std::move(frame.args.front().fds)))
            return bad(*problem);
        return {Status::setUp, {}, {}};
    }
    return {Status::frame, std::move(frame), {}};
}

// Checks a payload's place in the peer's ring and counts it toward the message's limit.
std::optional<std::string> FrameReader::checkShared(const Arg& arg, std::size_t& frameBytes) const {
    if (arg.bytes.size() != kSharedPlaceBytes) return "a malformed place in shared memory";
    const SharedPlace place = SharedPlace::decoded(arg.bytes);
    const auto type = static_cast<ArgType>(place.type);
    if (type != ArgType::blob && type != ArgType::text && type != ArgType::bytes)
        return "a payload in shared memory of no payload type";
    if (!shared_->adopted()) return "a payload in shared memory that the peer never offered";
    // Each place counts in full on top of the body, even if two name the same bytes, because each
    // is copied out separately. Without this a small frame could grow far past the limit.
    frameBytes += place.length;
    if (frameBytes > kMaxFrameBodyBytes) {
        return "a message of " + sizeText(frameBytes) + " exceeds the connection's limit of " +
               sizeText(kMaxFrameBodyBytes);
    }
    return std::nullopt;
}

// Replaces a checked place by the payload it names, as the argument type it stands for.
bool FrameReader::takeShared(Arg& arg) {
    const SharedPlace place = SharedPlace::decoded(arg.bytes);
    std::string payload;
    if (!shared_->take(place.position, place.length, payload)) return false;
    // The argument takes on the payload type that `checkShared` accepted, so callers receive it as
    // if it had come through the socket.
    arg = Arg{static_cast<ArgType>(place.type), std::move(payload), {}};
    return true;
}

} // namespace qor
