/*
 * Gives the web agent tests a scratch data home under one fixed name.
 */
#include "WebAgentTestSupport.h"

#include <tests/support/ScratchDataHome.h>

namespace qor::test {

const std::filesystem::path& webAgentDataHome() { return testing::scratchDataHome("qor-webagent"); }

} // namespace qor::test
