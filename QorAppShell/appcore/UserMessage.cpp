#include "appcore/UserMessage.h"

#include "base/PlainError.h"

#include <system_error>

namespace qor {
namespace {

QString firstUpper(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    QString line = QString::fromStdString(text);
    if (!line.endsWith(QLatin1Char('.'))) line += QLatin1Char('.');
    return line;
}

} // namespace

QString fallbackErrorText() {
    return QStringLiteral("Quorrel couldn't read or save this. Try again; if it keeps ") +
           QStringLiteral("happening, quit and reopen Quorrel.");
}

QString userMessage(const std::exception& error) {
    // The system's own file errors read as plain sentences, as the platform words them.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return firstUpper(system->code().message());
    return QString::fromStdString(PlainError::report(error, fallbackErrorText().toStdString()));
}

QString userMessage(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e);
    } catch (...) {}
    return QString::fromStdString(PlainError::report(error, fallbackErrorText().toStdString()));
}

} // namespace qor
