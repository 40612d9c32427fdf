#pragma once

#include <QString>
#include <exception>

namespace qor {

QString fallbackErrorText();
// The one line shown to the person for any error; logs what it cannot describe.
QString userMessage(const std::exception& error);
QString userMessage(const std::exception_ptr& error);

} // namespace qor
