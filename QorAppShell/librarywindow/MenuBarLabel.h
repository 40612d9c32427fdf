#pragma once

// The tray icon's state at a glance: locked, reading, some documents failed, or idle. It reads the
// counts of the library window's import queue model once a second while documents wait or are
// read and every ten seconds otherwise, and at once when the library locks or unlocks.

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QSystemTrayIcon;
class QTimer;

namespace qor {

class ImportQueueModel;

class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    struct State {
        QString symbol;
        QString text; // what assistive technology hears
        bool operator==(const State&) const = default;
    };
    // First match wins: locked, busy, some failed, idle (also without counts).
    static State state(bool unlocked, const std::optional<ImportCounts>& counts);

    explicit MenuBarLabel(QSystemTrayIcon* icon, QObject* parent = nullptr);
    const State& shown() const { return current; }

private:
    void follow();

    QSystemTrayIcon* icon;
    QTimer* loop;
    QPointer<ImportQueueModel> watched;
    State current;
    bool drawn = false;
};

} // namespace qor
