/*
 * Gathers typed keys into a prefix and hands it, lowercased, to the caller's match after each
 * accepted key.
 */
#include "helpers/TypeSelect.h"

#include <QKeyEvent>

namespace qor {

bool TypeSelect::accepts(const QString& text, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // Without this test a key that types nothing would pass the loop and be accepted.
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (!c.isLetterOrNumber() && !c.isMark()) return false;
    return true;
}

std::optional<std::int64_t> TypeSelect::press(const QString& text, Qt::KeyboardModifiers modifiers,
                                              const QDateTime& now, const Match& match) {
    if (!accepts(text, modifiers)) return std::nullopt;
    // Measured from the previous accepted key, not the first: a, b and c at 0, 900 and 1800 ms
    // give "abc". A key that matched no row stays in the prefix too.
    if (!last || last->msecsTo(now) > pauseMilliseconds)
        typed = text;
    else
        typed += text;
    last = now;
    return match(typed.toLower());
}

std::optional<std::int64_t> TypeSelect::press(const QKeyEvent& event, const Match& match) {
    return press(event.text(), event.modifiers(), QDateTime::currentDateTimeUtc(), match);
}

} // namespace qor
