/*
 * Starts a service on the socket inherited from its parent, checks who is at the other end, and
 * then leaves the serving to the connection while this thread sleeps.
 */
#include "services/ServiceHost.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "services/ServiceProcess.h"

namespace qor {
namespace {

// Gives -1 without the option and 0 for a value that is no number; the caller accepts
// kServiceConnectionFd alone.
int connectionFd(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--connection-fd") return std::atoi(argv[i + 1]);
    }
    return -1;
}

// The peer must be the process that started this one, under the same user.
bool isFromParent(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.pid == ::getppid() && peer.uid == ::getuid();
}

} // namespace

int runServiceHost(int argc, char** argv, const std::function<void(const std::shared_ptr<Connection>&)>& exportOn) {
    const int fd = connectionFd(argc, argv);
    if (fd != kServiceConnectionFd || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || !isFromParent(fd)) {
        std::fprintf(stderr, "%s: this service is started by the application, which it serves alone\n", argv[0]);
        return 2;
    }
    auto connection = std::make_shared<Connection>(UniqueFd(fd));
    connection->sharePayloads();
    connection->setInvalidationHandler([] { ::_exit(0); });
    // The handler is installed before resume, so that no call arrives without one.
    exportOn(connection);
    connection->resume();
    // pause returns after a handled signal, hence the loop.
    for (;;) ::pause();
}

} // namespace qor
