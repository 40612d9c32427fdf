#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Frame.h"
#include "XPCInterfaces.h"

namespace qor::testing {

inline constexpr auto kPatience = std::chrono::seconds(10);

// Starts a call and waits for its one reply; a reply that never comes fails the test.
inline Result<Blob> await(const std::function<void(BlobReply)>& start) {
  auto promise = std::make_shared<std::promise<Result<Blob>>>();
  std::future<Result<Blob>> future = promise->get_future();
  start([promise](Result<Blob> result) { promise->set_value(std::move(result)); });
  if (future.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "no reply";
    return ConnectionError::invalid("no reply");
  }
  return future.get();
}

// Whether a process has ended (gone, or a zombie nobody reaped yet).
inline bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  if (!(stat >> pidText >> name >> state)) return true;
  return state == "Z" || state == "X";
}

inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline UniqueFd memoryFile(const std::string& bytes) {
  UniqueFd file(::memfd_create("test", MFD_CLOEXEC));
  EXPECT_EQ(::write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return file;
}

inline std::vector<UniqueFd> fileList(const std::string& contents) {
  std::vector<UniqueFd> files;
  files.push_back(memoryFile(contents));
  return files;
}

template <typename... A>
std::vector<Arg> argList(A... args) {
  std::vector<Arg> list;
  (list.push_back(std::move(args)), ...);
  return list;
}

inline Frame callFrame(std::uint64_t callId, std::string selector, std::vector<Arg> args) {
  return {FrameKind::call, callId, std::move(selector), std::move(args)};
}

// The whole contents of an open file, read from its start.
inline std::string fileContents(int fd) {
  std::string contents;
  char chunk[4096];
  ssize_t got;
  for (off_t offset = 0; (got = ::pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got) contents.append(chunk, got);
  return contents;
}

inline std::size_t openDescriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Records streamed pieces by generation.
class TokenLog final : public QorInferenceClientXPC {
 public:
  void token(std::string id, std::string piece) override {
    std::lock_guard lock(mutex_);
    pieces_[id].push_back(std::move(piece));
  }
  std::vector<std::string> pieces(const std::string& id) {
    std::lock_guard lock(mutex_);
    return pieces_[id];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> pieces_;
};

}  // namespace qor::testing
