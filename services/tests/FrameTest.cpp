#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <map>
#include <nlohmann/json.hpp>

#include "Frame.h"
#include "ServiceTestSupport.h"
#include "XPCInterfaces.h"

namespace qor {
namespace {

using Json = nlohmann::json;

template <typename T>
void putLittle(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string rawHeader(std::uint32_t bodyBytes, FrameKind kind, std::uint16_t fdCount, std::uint64_t callId) {
  std::string header;
  putLittle(header, bodyBytes);
  header.push_back(static_cast<char>(kind));
  header.push_back(0);
  putLittle(header, fdCount);
  putLittle(header, callId);
  return header;
}

std::string rawCall(std::uint64_t callId, const std::string& body, std::uint16_t fdCount = 0) {
  return rawHeader(static_cast<std::uint32_t>(body.size()), FrameKind::call, fdCount, callId) + body;
}

std::string selectorPart(const std::string& selector, std::uint16_t argCount) {
  std::string out;
  putLittle(out, static_cast<std::uint16_t>(selector.size()));
  out += selector;
  putLittle(out, argCount);
  return out;
}

std::string argPart(std::uint8_t type, std::uint32_t declaredBytes, const std::string& payload) {
  std::string out(1, static_cast<char>(type));
  putLittle(out, declaredBytes);
  return out + payload;
}

void writeAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(wrote, 0);
    sent += static_cast<std::size_t>(wrote);
  }
}

Frame callFrame(std::uint64_t callId, std::string selector, std::vector<Arg> args) {
  return {FrameKind::call, callId, std::move(selector), std::move(args)};
}

template <typename... A>
std::vector<Arg> argList(A... args) {
  std::vector<Arg> list;
  (list.push_back(std::move(args)), ...);
  return list;
}

// Frames that break the interface or the wire form, written straight onto a service's socket
// while a slow call is in flight: each is refused on its own, the slow call and the connection go on.
TEST(MalformedFrameTest, EachIsRefusedAndTheConnectionAndCallsInFlightSurvive) {
  Result<StartedService> started = startService({QOR_TEST_SERVICE, {}, {}});
  ASSERT_TRUE(started.ok());
  const int socket = started.value().socket.get();
  constexpr std::uint64_t kSlowCall = 1000;
  const std::string slowRequest = Json{{"sleepMs", 1500}}.dump();
  ASSERT_EQ(sendFrame(socket, callFrame(kSlowCall, XPCInterfaces::selector::embed, argList(Arg::blob(slowRequest)))), 0);

  const std::map<std::uint64_t, std::string> expected{
      {1, "unknown call \"frobnicate:\""},
      {2, "takes 1 arguments, not 0"},
      {3, "argument 1 of \"generate:reply:\" has the wrong type"},
      {4, "argument 1 of \"unload:reply:\" is not UTF-8 text"},
      {5, "\"cancel:\" takes no reply"},
      {6, "takes 0 arguments, not 1"},
      {7, "truncated argument 1"},
      {8, "unknown argument type in argument 1"},
      {9, "the message's open files do not match its arguments"},
      {10, "truncated message header"},
      {11, "trailing bytes after the last argument"},
      {12, "exceeds the connection's limit of 268435456 bytes"},
      {13, "argument 2 of \"load:files:reply:\" has the wrong type"},
  };
  namespace selector = XPCInterfaces::selector;
  ASSERT_EQ(sendFrame(socket, callFrame(1, "frobnicate:", {})), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(2, selector::generate, {})), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(3, selector::generate, argList(Arg::text("{}")))), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(4, selector::unload, argList(Arg::text("ll\xff\xfem")))), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(5, selector::cancel, argList(Arg::text("g1")))), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(6, selector::status, argList(Arg::blob("{}")))), 0);
  writeAll(socket, rawCall(7, selectorPart(selector::generate, 1) + argPart(1, 100, "only ten b")));
  writeAll(socket, rawCall(8, selectorPart(selector::generate, 1) + argPart(9, 2, "{}")));
  std::string fileCount;
  putLittle(fileCount, std::uint32_t{1});
  writeAll(socket, rawCall(9, selectorPart(selector::load, 2) + argPart(1, 2, "{}") + argPart(4, 4, fileCount), 1));
  writeAll(socket, rawCall(10, std::string("\xf4\x01", 2) + "generate"));
  writeAll(socket, rawCall(11, selectorPart(selector::status, 0) + "extra"));
  writeAll(socket, rawHeader(kMaxFrameBodyBytes + 1, FrameKind::call, 0, 12));
  const std::string zeros(1 << 20, '\0');
  for (std::size_t sent = 0; sent <= kMaxFrameBodyBytes; sent += zeros.size()) {
    writeAll(socket, zeros.substr(0, std::min(zeros.size(), kMaxFrameBodyBytes + 1 - sent)));
  }
  ASSERT_EQ(sendFrame(socket, callFrame(13, selector::load, argList(Arg::blob("{}"), Arg::blob("[]")))), 0);
  ASSERT_EQ(sendFrame(socket, callFrame(14, selector::count, argList(Arg::blob("still here")))), 0);

  FrameReader reader(socket);
  std::map<std::uint64_t, Frame> answers;
  while (answers.size() < expected.size() + 2) {
    FrameReader::Outcome outcome = reader.next();
    ASSERT_EQ(outcome.status, FrameReader::Status::frame) << outcome.problem;
    const std::uint64_t callId = outcome.frame.callId;
    ASSERT_TRUE(answers.emplace(callId, std::move(outcome.frame)).second) << "answered twice: " << callId;
  }
  for (const auto& [callId, text] : expected) {
    const Frame& answer = answers.at(callId);
    EXPECT_EQ(answer.kind, FrameKind::failure) << callId;
    ASSERT_EQ(answer.args.size(), 1u);
    EXPECT_NE(answer.args[0].bytes.find(text), std::string::npos) << callId << ": " << answer.args[0].bytes;
  }
  EXPECT_EQ(answers.at(14).args.at(0).bytes, "still here");
  EXPECT_EQ(answers.at(kSlowCall).kind, FrameKind::reply);
  EXPECT_EQ(answers.at(kSlowCall).args.at(0).bytes, slowRequest);
  EXPECT_FALSE(testing::processEnded(started.value().pid));
  started.value().socket.reset();
  ::waitpid(started.value().pid, nullptr, 0);
}

}  // namespace
}  // namespace qor
