#pragma once

namespace qor {

// Keeps the machine from idle sleep while it lives: a logind "idle" inhibitor when a
// session bus exists, nothing otherwise.
class ProcessActivity {
public:
    explicit ProcessActivity(const char* reason);
    ~ProcessActivity();
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

private:
    int fd_ = -1;
};

} // namespace qor
