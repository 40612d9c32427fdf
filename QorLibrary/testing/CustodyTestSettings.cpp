// The settings of the custody tests: loopback servers and test authorities in place of the
// build's outside services. Linked into the test binaries ahead of the library's own settings.

#include "testing/CustodyServers.h"

namespace qor {

const CustodySettings& custodySettings() { return testing::custodyWorld().settings; }

} // namespace qor
