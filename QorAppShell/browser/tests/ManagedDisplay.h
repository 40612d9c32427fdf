#pragma once

// A real X display for the tests of one program, under a reparenting window manager: Xvfb on the
// first free display (it says which through -displayfd, so that no two runs clash) and openbox on
// it. Started before the program's application, which then runs on it; stopped at exit.

#include <sys/types.h>

#include <string>

namespace qor::test {

class ManagedDisplay {
public:
    // Starts the display and the window manager once; later calls do nothing. Throws
    // std::runtime_error with what went wrong when either doesn't come up in time.
    static ManagedDisplay& start();
    ~ManagedDisplay();

    const std::string& name() const { return name_; }
    // The window manager's name as it announces itself on the root window.
    std::string managerName() const;

private:
    ManagedDisplay();
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
};

} // namespace qor::test
