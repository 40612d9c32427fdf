#pragma once

// The e-mail intake page as the application shows it over the open library. Drops, held e-mails,
// checks and date-range fetches all go through the one intake log as the library's mail work,
// which the library's closing stops and waits for; the handled list follows that log, and the
// mailbox list and its date-range sheet work on the schedule's mailbox model.

#include "mailintake/EmailIntakePage.h"

#include <vault/SymmetricKey.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor {

class ImportStore;
class MailChecks;

EmailIntakePage::Inputs intakePageInputs(MailChecks& checks, std::shared_ptr<ImportStore> store,
                                         std::function<void(std::int64_t)> open,
                                         std::shared_ptr<const SymmetricKey> custodyKey);

} // namespace qor
