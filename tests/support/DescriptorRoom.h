#pragma once

// A test's limit of open descriptors lowered for a while, so that only so many more can be opened.

#include "services/UniqueFd.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <vector>

namespace qor::testing {

// Lowers the limit of open descriptors so that only `room` more can be opened, until it ends.
class DescriptorRoom {
public:
    explicit DescriptorRoom(int room) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        std::vector<UniqueFd> probes;
        for (int i = 0; i < room; ++i) probes.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(probes.back().get() + 1);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorRoom() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

private:
    rlimit saved_{};
};

} // namespace qor::testing
