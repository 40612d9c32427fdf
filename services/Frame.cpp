#include "services/Frame.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace qor {
namespace {

constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr std::size_t kControlBytes = CMSG_SPACE(kMaxFrameFds * sizeof(int));

template <typename T>
void putLittleAt(char* out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

template <typename T>
void putLittle(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

template <typename T>
T getLittle(const char* in) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= T(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

std::string sizeText(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

// Pieces of an outgoing frame: the small parts live in `head`, large payloads are sent in place.
struct Encoded {
  struct Piece {
    const char* data; // null: an offset into head
    std::size_t offset;
    std::size_t length;
  };
  std::string head;
  std::vector<Piece> pieces;
  std::vector<int> fds;

  void addHead(std::size_t from) {
    if (head.size() > from) pieces.push_back({nullptr, from, head.size() - from});
  }
  // The pieces, the parts of the head taken from `headCopy`: this head where it will stay.
  std::vector<iovec> iovecs(const std::string& headCopy) const {
    std::vector<iovec> out;
    out.reserve(pieces.size());
    for (const Piece& piece : pieces) {
      const char* base = piece.data ? piece.data : headCopy.data() + piece.offset;
      out.push_back({const_cast<char*>(base), piece.length});
    }
    return out;
  }
};

Encoded encode(const Frame& frame) {
  Encoded out;
  // The head holds the header, the selector and five bytes per argument (nine for files); each
  // argument adds at most two pieces. Sized once, so a small frame costs no regrowth.
  out.head.reserve(kFrameHeaderBytes + 4 + frame.selector.size() + 9 * frame.args.size());
  out.pieces.reserve(2 + 2 * frame.args.size());
  out.head.resize(kFrameHeaderBytes);
  std::size_t bodyBytes = 0;
  std::size_t mark = kFrameHeaderBytes;
  auto flushHead = [&] {
    bodyBytes += out.head.size() - mark;
    out.addHead(mark);
    mark = out.head.size();
  };
  out.pieces.push_back({nullptr, 0, kFrameHeaderBytes});
  if (frame.selector.size() > 0xffff) throw FrameError("the call's name is too long");
  putLittle<std::uint16_t>(out.head, static_cast<std::uint16_t>(frame.selector.size()));
  out.head += frame.selector;
  if (frame.args.size() > 0xffff) throw FrameError("the call has too many arguments");
  putLittle<std::uint16_t>(out.head, static_cast<std::uint16_t>(frame.args.size()));
  for (const Arg& arg : frame.args) {
    out.head.push_back(static_cast<char>(arg.type));
    if (arg.type == ArgType::files) {
      putLittle<std::uint32_t>(out.head, 4);
      putLittle<std::uint32_t>(out.head, static_cast<std::uint32_t>(arg.fds.size()));
    } else if (arg.type == ArgType::sealedBytes) {
      putLittle<std::uint32_t>(out.head, 0);
      if (arg.fds.size() != 1) throw FrameError("a sealed byte argument needs exactly one descriptor");
    } else {
      if (arg.bytes.size() > kMaxFrameBodyBytes)
        throw FrameError("an argument of " + sizeText(arg.bytes.size()) + " is too large");
      putLittle<std::uint32_t>(out.head, static_cast<std::uint32_t>(arg.bytes.size()));
      flushHead();
      if (!arg.bytes.empty()) out.pieces.push_back({arg.bytes.data(), 0, arg.bytes.size()});
      bodyBytes += arg.bytes.size();
    }
    for (const UniqueFd& fd : arg.fds) out.fds.push_back(fd.get());
  }
  flushHead();
  if (bodyBytes > kMaxFrameBodyBytes) {
    throw FrameError("a message of " + sizeText(bodyBytes) + " exceeds the connection's limit of " +
                     sizeText(kMaxFrameBodyBytes));
  }
  if (out.fds.size() > kMaxFrameFds) throw FrameError("a call can carry at most 253 open files");
  char* header = out.head.data();
  putLittleAt<std::uint32_t>(header, static_cast<std::uint32_t>(bodyBytes));
  header[4] = static_cast<char>(frame.kind);
  header[5] = 0;
  putLittleAt<std::uint16_t>(header + 6, static_cast<std::uint16_t>(out.fds.size()));
  putLittleAt<std::uint64_t>(header + 8, frame.callId);
  return out;
}

} // namespace

Arg Arg::sealed(UniqueFd fd) {
  Arg arg{ArgType::sealedBytes, {}, {}};
  arg.fds.push_back(std::move(fd));
  return arg;
}

OutgoingFrame::OutgoingFrame(Frame frame) : frame_(std::move(frame)) {
  Encoded encoded = encode(frame_);
  head_ = std::move(encoded.head);
  iov_ = encoded.iovecs(head_);
  fds_ = std::move(encoded.fds);
  for (const iovec& piece : iov_) bytes_ += piece.iov_len;
}

int OutgoingFrame::write(int socket, bool wait) {
  alignas(cmsghdr) char control[kControlBytes];
  while (next_ < iov_.size()) {
    msghdr message{};
    message.msg_iov = iov_.data() + next_;
    message.msg_iovlen = std::min<std::size_t>(iov_.size() - next_, IOV_MAX);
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
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    started_ = true;
    auto left = static_cast<std::size_t>(sent);
    while (next_ < iov_.size() && left >= iov_[next_].iov_len) left -= iov_[next_++].iov_len;
    if (next_ < iov_.size()) {
      iov_[next_].iov_base = static_cast<char*>(iov_[next_].iov_base) + left;
      iov_[next_].iov_len -= left;
    }
  }
  return 0;
}

int sendFrame(int socket, Frame frame) { return OutgoingFrame(std::move(frame)).write(socket, true); }

// The body of one incoming frame, read field by field within its declared length.
struct FrameReader::Body {
  FrameReader& reader;
  std::size_t remaining;
  bool broken = false; // the connection ended mid-body

  bool take(char* out, std::size_t count) {
    if (count > remaining) return false;
    remaining -= count;
    if (!reader.readExact(out, count)) broken = true;
    return !broken;
  }
  template <typename T>
  bool number(T& value) {
    char raw[sizeof(T)];
    if (!take(raw, sizeof(T))) return false;
    value = getLittle<T>(raw);
    return true;
  }
  bool text(std::string& out, std::size_t count) {
    if (count > remaining) return false;
    out.resize(count);
    return take(out.data(), count);
  }
};

FrameReader::FrameReader(int socket) : socket_(socket), buffer_(kReadBufferBytes) {}

long FrameReader::receive(char* out, std::size_t count) {
  alignas(cmsghdr) char control[kControlBytes];
  iovec iov{out, count};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = ::recvmsg(socket_, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return -1;
  received_ += static_cast<std::uint64_t>(got);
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

bool FrameReader::fill() {
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const long got = receive(buffer_.data() + end_, buffer_.size() - end_);
  if (got < 0) return false;
  end_ += static_cast<std::size_t>(got);
  return true;
}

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

bool FrameReader::discard(std::size_t count) { return readExact(nullptr, count); }

std::uint64_t FrameReader::position() const { return received_ - (end_ - begin_); }

// The frame just read ends at the current position, and every receive before it ended within
// some earlier frame, so what is left up to here came with this frame's bytes.
FrameReader::FrameFds FrameReader::takeFds() {
  FrameFds out;
  while (!fds_.empty() && fds_.front().end <= position()) {
    Received& batch = fds_.front();
    out.truncated = out.truncated || batch.truncated;
    std::move(batch.fds.begin(), batch.fds.end(), std::back_inserter(out.fds));
    fds_.pop_front();
  }
  return out;
}

FrameReader::Outcome FrameReader::malformed(Frame frame, std::size_t unread, std::string problem) {
  if (!discard(unread)) return {};
  takeFds();
  frame.args.clear();
  return {Status::malformed, std::move(frame), std::move(problem)};
}

FrameReader::Outcome FrameReader::next() {
  char header[kFrameHeaderBytes];
  if (!readExact(header, sizeof header)) return {};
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
  if (frame.kind < FrameKind::call || frame.kind > FrameKind::failure) {
    return malformed(std::move(frame), bodyBytes, "unknown message kind");
  }
  Body body{*this, bodyBytes};
  auto bad = [&](std::string problem) -> Outcome {
    if (body.broken) return {};
    return malformed(std::move(frame), body.remaining, std::move(problem));
  };
  std::uint16_t selectorBytes = 0;
  std::uint16_t argCount = 0;
  if (!body.number(selectorBytes) || !body.text(frame.selector, selectorBytes) || !body.number(argCount)) {
    return bad("truncated message header");
  }
  std::size_t fdsWanted = 0;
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
      fdsWanted += getLittle<std::uint32_t>(arg.bytes.data());
      break;
    case ArgType::sealedBytes:
      if (!arg.bytes.empty()) return bad("malformed sealed bytes in argument " + std::to_string(i + 1));
      fdsWanted += 1;
      break;
    default:
      return bad("unknown argument type in argument " + std::to_string(i + 1));
    }
    frame.args.push_back(std::move(arg));
  }
  if (body.remaining > 0) return bad("trailing bytes after the last argument");
  FrameFds received = takeFds();
  if (received.truncated) return bad("the message's open files were cut short");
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
  return {Status::frame, std::move(frame), {}};
}

} // namespace qor
