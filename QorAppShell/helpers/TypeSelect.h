#pragma once

// Type-to-select: keys typed at most a second apart build one prefix, a longer pause starts a new
// one. Only letters, marks and digits of any script take part, and never with Ctrl or Alt held
// (Shift is allowed). The caller finds the row for the prefix, which arrives in lower case.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace qor {

class TypeSelect {
public:
    using Match = std::function<std::optional<std::int64_t>(const QString& prefix)>;
    static constexpr qint64 pauseMilliseconds = 1000;

    // Whether the key's text may take part.
    static bool accepts(const QString& text, Qt::KeyboardModifiers modifiers);
    // The row for the key typed at now, or none (the key is then not handled).
    std::optional<std::int64_t> press(const QString& text, Qt::KeyboardModifiers modifiers, const QDateTime& now,
                                      const Match& match);
    std::optional<std::int64_t> press(const QKeyEvent& event, const Match& match);
    const QString& prefix() const { return typed; }

private:
    QString typed;
    std::optional<QDateTime> last;
};

} // namespace qor
