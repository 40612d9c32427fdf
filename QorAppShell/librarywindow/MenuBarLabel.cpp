/*
 * Draws the tray icon from the lock state and the model's counts. Timer ticks, lock changes and
 * the model's countsChanged all run follow(), which connects to the current model, sets the next
 * wait and redraws when the State differs from the one last drawn. The choice itself lies in
 * state(), which works on its arguments alone.
 */
#include "librarywindow/MenuBarLabel.h"

#include "appcore/AppInfo.h"
#include "library/ImportQueueModel.h"
#include "appcore/LibraryLock.h"
#include "librarywindow/MenuBarPanel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"
#include <store/documents/DocumentStore.h>

#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>

namespace qor {
namespace {

// The counts come from the model, which follows the library's commits; the loop picks up the model
// of a library that opened meanwhile.
constexpr std::chrono::milliseconds busyPause{1000};
constexpr std::chrono::milliseconds idlePause{10000};

} // namespace

// With 1 reading and 3 failed this reports busy; the failures show once nothing is queued or being
// read.
MenuBarLabel::State MenuBarLabel::state(bool unlocked, const std::optional<ImportCounts>& counts) {
    if (!unlocked) return {QStringLiteral("lock"), QStringLiteral("Locked")};
    if (counts && counts->queued + counts->reading >= 1)
        return {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Reading documents")};
    if (counts && counts->failed >= 1)
        return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Some documents failed")};
    return {QStringLiteral("doc.text.viewfinder"), QStringLiteral("Idle")};
}

MenuBarLabel::MenuBarLabel(QSystemTrayIcon* i, QObject* parent) : QObject(parent), icon(i), loop(new QTimer(this)) {
    loop->setTimerType(Qt::PreciseTimer);
    connect(loop, &QTimer::timeout, this, &MenuBarLabel::follow);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &MenuBarLabel::follow);
    follow();
}

void MenuBarLabel::follow() {
    ImportQueueModel* model = ImportQueueModel::current();
    if (model != watched) {
        // watched turns null when its model is destroyed, so this reaches a living old model only,
        // whose signals would otherwise go on calling follow().
        if (watched) disconnect(watched, nullptr, this, nullptr);
        watched = model;
        if (model) connect(model, &ImportQueueModel::countsChanged, this, &MenuBarLabel::follow);
    }
    // An unlocked library without a current model is still drawn as locked.
    const bool unlocked = LibraryLock::shared().isUnlocked() && model;
    const auto counts = unlocked ? MenuBarPanel::currentCounts(model) : std::nullopt;
    const bool busy = counts && counts->queued + counts->reading >= 1;
    // Starting a running timer begins its wait anew, so each call puts the next tick a full pause
    // away.
    loop->start(busy ? busyPause : idlePause);
    const State fresh = state(unlocked, counts);
    if (drawn && fresh == current) return;
    drawn = true;
    current = fresh;
    icon->setIcon(symbolIcon(current.symbol, Theme::accent()));
    icon->setToolTip(appName() + QStringLiteral(" \u2014 ") + current.text);
}

} // namespace qor

#include "moc_MenuBarLabel.cpp"
