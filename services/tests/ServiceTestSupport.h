#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "services/Frame.h"
#include "services/ServiceInterfaces.h"

namespace qor::testing {

// Long enough for a loaded two-core machine; only a failing test waits it out.
inline constexpr auto kPatience = std::chrono::seconds(60);

// Starts a call and waits for its one reply; a reply that never comes fails the test.
template <class Value = Blob>
Result<Value> await(const std::type_identity_t<std::function<void(std::function<void(Result<Value>)>)>>& start,
                    std::chrono::seconds patience = kPatience) {
    auto promise = std::make_shared<std::promise<Result<Value>>>();
    std::future<Result<Value>> future = promise->get_future();
    start([promise](Result<Value> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(patience) != std::future_status::ready) {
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

// Writes bytes in one message, with `files` new memory files attached (closed here once sent).
inline void sendWithFiles(int socket, const std::string& bytes, int files) {
    std::vector<UniqueFd> owned;
    std::vector<int> fds;
    for (int i = 0; i < files; ++i) {
        owned.push_back(memoryFile("stray text " + std::to_string(i)));
        fds.push_back(owned.back().get());
    }
    iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    if (files > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
    }
    ASSERT_EQ(::sendmsg(socket, &message, MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// The bytes a frame puts on the wire (its descriptors stay behind).
inline std::string wireBytes(Frame frame) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd reading(pair[0]);
    UniqueFd writing(pair[1]);
    EXPECT_EQ(sendFrame(writing.get(), std::move(frame)), 0);
    writing.reset();
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::recv(reading.get(), chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, got);
    return bytes;
}

// The whole contents of an open file, read from its start.
inline std::string fileContents(int fd) {
    std::string contents;
    char chunk[4096];
    ssize_t got;
    for (off_t offset = 0; (got = ::pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got)
        contents.append(chunk, got);
    return contents;
}

// The memory files of memoryFile open in this process, or in another by its pid. Only the tests'
// own files count: the sanitizers' runtime, the engine's threads and the threads other tests leave
// ending open and close descriptors of their own at any moment.
inline std::size_t openTestFiles(const std::string& process = "self") {
    std::size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd", ignored))
        count += std::filesystem::read_symlink(entry.path(), ignored).string().starts_with("/memfd:test ");
    return count;
}

// Records streamed pieces by generation.
class TokenLog final : public QorInferenceClientInterface {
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

} // namespace qor::testing
