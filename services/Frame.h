#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "services/SharedPayloads.h"
#include "services/UniqueFd.h"

namespace qor {

// Wire form of one message on a service connection (a Unix-domain stream socket).
//
// Header, 16 bytes, little-endian:
//   u32 bodyBytes  length of the body that follows, at most kMaxFrameBodyBytes
//   u8  kind       FrameKind
//   u8  reserved   0
//   u16 fdCount    descriptors sent (SCM_RIGHTS) with the frame's first byte, at most kMaxFrameFds
//   u64 callId     the call a reply or failure answers; 0 for one-way calls
// Body:
//   u16 selectorBytes, the selector
//   u16 argCount, then per argument: u8 ArgType, u32 payloadBytes, payload
// Descriptors go to the arguments in order: a `files` argument's payload is its u32 count, a
// `sealedBytes` argument takes exactly one.
// On a connection that shares payloads (SharedPayloads.h), a `shared` argument stands for a blob,
// text or bytes argument whose payload lies in the sender's ring; it arrives as the argument it
// stands for. A `region` frame, before the first of them, carries the ring and its note page as
// one `files` argument.
//
// A frame whose header is readable but whose body breaks a rule is skipped whole, so the stream
// stays in step and only that call fails.
inline constexpr std::size_t kFrameHeaderBytes = 16;
inline constexpr std::size_t kMaxFrameBodyBytes = std::size_t{256} << 20; // 256 MiB
inline constexpr std::size_t kMaxFrameFds = 253;                          // SCM_MAX_FD

enum class FrameKind : std::uint8_t { call = 1, oneway = 2, reply = 3, failure = 4, region = 5 };

enum class ArgType : std::uint8_t {
    blob = 1,        // one JSON message blob
    text = 2,        // plain UTF-8 text
    bytes = 3,       // raw bytes carried in the frame
    files = 4,       // a list of open descriptors
    sealedBytes = 5, // raw bytes in a sealed, read-only memory file
    shared = 6,      // on the wire only: the place of a payload in the sender's ring
};

// One argument of a call or a reply.
struct Arg {
    ArgType type = ArgType::blob;
    std::string bytes;         // blob, text and bytes
    std::vector<UniqueFd> fds; // files (any number) and sealedBytes (exactly one)

    static Arg blob(std::string value) { return {ArgType::blob, std::move(value), {}}; }
    static Arg text(std::string value) { return {ArgType::text, std::move(value), {}}; }
    static Arg rawBytes(std::string value) { return {ArgType::bytes, std::move(value), {}}; }
    static Arg files(std::vector<UniqueFd> fds) { return {ArgType::files, {}, std::move(fds)}; }
    static Arg sealed(UniqueFd fd);
};

struct Frame {
    FrameKind kind = FrameKind::call;
    std::uint64_t callId = 0;
    std::string selector;
    std::vector<Arg> args;
};

// A frame that cannot be sent as it is (too large, too many descriptors).
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One frame laid out for sending and checked against the limits. It owns the frame's arguments,
// so payloads and descriptors live until it is written, and it can be written in several goes;
// its descriptors travel with its first byte. Callers serialise writes on one socket. A small
// frame is laid out in the object itself, so making one costs no allocation; moving one, also
// part-written, keeps what is left to write.
class OutgoingFrame {
public:
    explicit OutgoingFrame(Frame frame); // throws FrameError when the frame breaks a limit
    // The same without a frame to hold the selector, which is only copied into the header.
    OutgoingFrame(FrameKind kind, std::uint64_t callId, std::string_view selector, std::vector<Arg> args);
    OutgoingFrame(OutgoingFrame&& other) noexcept;
    OutgoingFrame& operator=(OutgoingFrame&&) = delete;

    std::size_t bytes() const { return bytes_; } // on the wire
    // Writes on from where the last write stopped: 0 once the whole frame is out, EAGAIN when `wait`
    // is false and the socket takes no more for now, else the errno of the failed write.
    int write(int socket, bool wait);

private:
    // Bytes in the head (`data` null, from `offset`) or in an argument's payload, sent in place.
    struct Piece {
        const char* data;
        std::size_t offset;
        std::size_t length;
    };
    // The header, the selector and the argument headers of most frames, and their pieces.
    static constexpr std::size_t kInlineHeadBytes = 96;
    static constexpr std::size_t kInlinePieces = 6;

    void addPiece(Piece piece);
    const char* headData() const { return spilledHead_.empty() ? inlineHead_ : spilledHead_.data(); }
    const Piece* pieces() const { return spilledPieces_.empty() ? inlinePieces_ : spilledPieces_.data(); }

    std::vector<Arg> args_;
    std::size_t headBytes_ = 0;
    char inlineHead_[kInlineHeadBytes]; // its first headBytes_ bytes, unless spilled
    std::string spilledHead_;           // instead, for a head larger than that
    Piece inlinePieces_[kInlinePieces]; // the first pieceCount_, unless spilled
    std::vector<Piece> spilledPieces_;  // instead, for more pieces
    std::size_t pieceCount_ = 0;
    std::vector<int> fds_;
    std::size_t next_ = 0;        // the first piece not wholly written
    std::size_t nextWritten_ = 0; // bytes of it already written
    std::size_t bytes_ = 0;
    bool started_ = false;
};

// Writes one whole frame, waiting for the socket. Returns 0 or the errno of the failed write;
// throws FrameError, before writing anything, when the frame breaks a limit.
int sendFrame(int socket, Frame frame);

// Reads frames from a socket, in order, with the descriptors that came with them. Descriptors
// belong to the frame whose bytes they arrived with (the frame holding the last byte of that
// receive), and a frame must come with exactly as many as it declares: one with more, fewer, or
// with some cut off on the way (MSG_CTRUNC) is malformed, and its descriptors are closed.
class FrameReader {
public:
    // `setUp`: a frame for the connection itself was read, and there is nothing to hand on.
    enum class Status { frame, malformed, closed, setUp };
    struct ReadResult {
        Status status = Status::closed;
        Frame frame;         // for malformed: kind and callId from the header, when it was read
        std::string problem; // for malformed: what was wrong
    };

    explicit FrameReader(int socket);
    // From now on, takes the peer's offer of shared memory and payloads placed in it.
    void acceptSharedPayloads();
    // The next frame. The bytes of every frame read are overwritten in the buffer they passed
    // through, so that what a service said is held only by those it was handed to.
    ReadResult next();
    // Bytes already received that `next` reads before it waits for the socket.
    bool buffered() const { return begin_ < end_; }
    // How much of the next frame the buffer holds: once it is whole, `next` reads it without
    // waiting for the peer.
    struct Arrival {
        std::size_t arrived = 0;    // bytes from the frame's start
        std::size_t frameBytes = 0; // its size by its header; 0 until the header is here
        bool whole() const { return frameBytes > 0 && arrived >= frameBytes; }
    };
    Arrival bufferedArrival() const;
    // Takes into the buffer what has arrived of the next frame, without waiting: the bytes taken, 0
    // when none waited or the frame is whole or can't fit, -1 once the connection is closed. One
    // receive, where a look first would cost a call more.
    long takeArrived();

private:
    struct Body;
    // Descriptors of one receive, which brought the stream's bytes up to `end`.
    struct Received {
        std::uint64_t end = 0;
        std::vector<UniqueFd> fds;
        bool truncated = false;
    };
    struct FrameFds {
        std::vector<UniqueFd> fds;
        bool truncated = false;
    };

    ReadResult read();
    bool fill();
    long fillBuffer(bool wait, std::size_t most);
    // Overwrites the buffer's bytes that have been read and not yet overwritten.
    void forget();
    bool readExact(char* out, std::size_t count);
    bool discard(std::size_t count);
    // The next `count` bytes when they are all buffered, taken; else null and nothing is taken.
    const char* takeBuffered(std::size_t count);
    // The bytes received; 0 when `wait` is false and none waited; -1 once closed or failed.
    long receive(char* out, std::size_t count, bool wait = true);
    std::uint64_t position() const; // in the stream, of the next byte to read
    FrameFds takeFds();
    ReadResult malformed(Frame frame, std::size_t unread, std::string problem);
    std::optional<std::string> checkShared(const Arg& arg, std::size_t& frameBytes) const;
    bool takeShared(Arg& arg);

    int socket_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t forgotten_ = 0;  // the buffer's bytes before it have been overwritten
    std::uint64_t received_ = 0; // bytes received so far
    std::deque<Received> fds_;
    std::unique_ptr<SharedPayloadSource> shared_;
};

} // namespace qor
