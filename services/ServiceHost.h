#pragma once

#include <functional>
#include <memory>

#include "services/Connection.h"

namespace qor {

// Runs a service program. The application starts it with one end of a socket pair as descriptor 3
// ("--connection-fd 3"); the host accepts only that connection and only when its peer is the
// process that started it. `exportOn` sets the connection's incoming handler (for the inference
// service it may keep the connection to call the application back); then the host serves until
// the connection drops and ends the process with status 0. The program also dies with its parent
// (the parent-death signal set when it was started).
//
// Returns only when the program was not started that way (print, exit status 2).
int runServiceHost(int argc, char** argv, const std::function<void(const std::shared_ptr<Connection>&)>& exportOn);

} // namespace qor
