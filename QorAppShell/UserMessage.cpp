/*
 * Turns an error into the one line a person reads. A std::system_error gives the platform's
 * message, a UserFacingError its own description if it has one, and other errors get the fallback
 * text while their details go to syslog.
 */
#include "UserMessage.h"

#include <filesystem>
#include <syslog.h>
#include <system_error>

namespace qor {
namespace {

void logUndescribed(const QString& fallback, const char* domain, long code, const char* description) {
    openlog("com.tarnwicklabs.quorreldocs", LOG_PID, LOG_USER);
    syslog(LOG_ERR, "[errors] %s %s %ld: %s", fallback.toUtf8().constData(), domain, code, description);
}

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
    // UserFacingError does not derive from std::exception, so this cast crosses to a second base
    // and matches only types that inherit from both.
    if (const auto* facing = dynamic_cast<const UserFacingError*>(&error)) {
        if (auto text = facing->userDescription()) return QString::fromStdString(*text);
    }
    const QString fallback = fallbackErrorText();
    logUndescribed(fallback, typeid(error).name(), 0, error.what());
    return fallback;
}

QString userMessage(const std::exception_ptr& error) {
    try {
        // A null pointer skips the rethrow and ends at the same logged fallback as a thrown value
        // that is no std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e);
    } catch (...) {
    }
    const QString fallback = fallbackErrorText();
    logUndescribed(fallback, "unknown", 0, "not a standard exception");
    return fallback;
}

} // namespace qor
