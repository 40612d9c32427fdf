#pragma once

// Dismissals set aside findings and possible assets under a key of the library. The write runs on
// the library's worker; stored runs on the GUI thread once it succeeded, while a failure shows the
// store's message in an alert and changes nothing else. Each write has a request of its own, so a
// quick second one never drops the first one's answer.

#include <QWidget>
#include <functional>
#include <string>

namespace qor {

void storeDismissal(QWidget* owner, const std::string& key, bool dismissed, std::function<void()> stored);

} // namespace qor
