/*
 * Turns the base library's std::string error texts into QString, reading them as UTF-8; the
 * wording is chosen there, not here.
 */
#include "appcore/UserMessage.h"

#include "base/UserMessageText.h"

namespace qor {

QString fallbackErrorText() { return QString::fromStdString(fallbackErrorMessage()); }

QString userMessage(const std::exception& error) { return QString::fromStdString(userMessageText(error)); }

QString userMessage(const std::exception_ptr& error) { return QString::fromStdString(userMessageText(error)); }

} // namespace qor
