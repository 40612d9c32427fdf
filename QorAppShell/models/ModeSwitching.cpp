/*
 * Keeps the state of a mode switch and turns requests into calls of the hooks the shell fills in;
 * began and finished bracket the work and each emits changed, so views can read the new state.
 */
#include "models/ModeSwitching.h"

#include <QorInference/AIMode.h>

namespace qor {

ModeSwitching& ModeSwitching::shared() {
    static auto* switching = new ModeSwitching;
    return *switching;
}

void ModeSwitching::switchMode(AIMode mode, Then done) {
    // A declined request still runs done, so work chained onto it goes on; an empty done is
    // allowed.
    if (!perform || !canSwitch() || target || mode == AIModes::current()) {
        if (done) done();
        return;
    }
    perform(mode, std::move(done));
}

void ModeSwitching::busyReason(std::function<void(std::optional<QString>)> answer) const {
    const auto answers = [this, answer] {
        if (answersBeingWritten && answersBeingWritten() > 0)
            return answer(QStringLiteral("An answer is being written. Switch once it's done."));
        answer(std::nullopt);
    };
    // When the library is locked or the reading hook is unset, only the answers being written can
    // be a reason.
    if (!canSwitch() || !readingDocuments) return answers();
    readingDocuments([answer, answers](bool reading) {
        if (reading)
            return answer(QStringLiteral(
                "Documents are being read. Switch when the import finishes, or stop it on the Import page."));
        answers();
    });
}

void ModeSwitching::began(AIMode mode) {
    target = mode;
    failure.reset();
    emit changed();
}

void ModeSwitching::finished(std::optional<QString> failureText) {
    target.reset();
    failure = std::move(failureText);
    emit changed();
}

QString modeTitle(AIMode mode) { return mode == AIMode::fast ? QStringLiteral("Fast") : QStringLiteral("Precise"); }

} // namespace qor

#include "moc_ModeSwitching.cpp"
