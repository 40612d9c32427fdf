#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace qor {

// A page's newest load, shown at the next turn of the event loop: a load answered at once would
// otherwise be laid out and drawn in the same turn as the page that asked for it. Kept by the page
// it shows on, which is the owner.
template <class Loaded>
class NextTurn {
public:
    NextTurn(QObject* owner, std::function<void(const Loaded&)> show) : owner(owner), show(std::move(show)) {}

    // The newest of the loads answered before the next turn is shown then.
    void arrive(Loaded loaded) {
        const bool waiting = held.has_value();
        held = std::move(loaded);
        if (waiting) return;
        QTimer::singleShot(0, owner, [this] {
            if (std::optional<Loaded> shown = std::exchange(held, std::nullopt)) show(*shown);
        });
    }
    // A failure came after: the load waiting is not shown.
    void drop() { held.reset(); }

private:
    QObject* owner;
    std::function<void(const Loaded&)> show;
    std::optional<Loaded> held;
};

} // namespace qor
