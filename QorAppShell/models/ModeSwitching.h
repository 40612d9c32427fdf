#pragma once

// The switch of the AI mode as the views see it: which mode a switch is moving to, why the last
// one failed, and the vault session's work that carries it out, which the shell provides.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace qor {

enum class AIMode;

class ModeSwitching : public QObject {
    Q_OBJECT
public:
    using Then = std::function<void()>;

    static ModeSwitching& shared();

    const std::optional<AIMode>& switchingMode() const { return target; }
    const std::optional<QString>& switchFailure() const { return failure; }
    // Whether the library is unlocked: the only state in which the mode can switch.
    bool canSwitch() const { return unlocked && unlocked(); }

    // Closes the library, stores the mode, has the model files follow it and opens the library
    // again; done runs once it is over, also when the switch was declined.
    void switchMode(AIMode mode, Then done = {});
    // Why a switch can't be made now (documents being read, an answer being written), or none;
    // answered on the GUI thread.
    void busyReason(std::function<void(std::optional<QString>)> answer) const;

    // Filled by the shell: the vault session's switch (it calls began, then finished), whether the
    // library is unlocked, whether its reading is under way (asked off the GUI thread) and how
    // many answers are being written.
    std::function<void(AIMode mode, Then done)> perform;
    std::function<bool()> unlocked;
    std::function<void(std::function<void(bool)>)> readingDocuments;
    std::function<int()> answersBeingWritten;

    void began(AIMode mode);
    void finished(std::optional<QString> failureText);

signals:
    void changed();

private:
    std::optional<AIMode> target;
    std::optional<QString> failure;
};

QString modeTitle(AIMode mode);

} // namespace qor
