#pragma once

#include <QObject>

#include <stop_token>

class QSocketNotifier;

namespace qor {

// The application's end. While one lives, TERM (a logout), INT (a terminal's Ctrl+C) and HUP (its
// terminal gone) quit the application as its Quit command does, without asking: nobody is there to
// answer, so a running backup is stopped as "Quit and Stop" stops it. A second such signal ends the
// process at once. A keyring call that isn't answered ends within seconds of the quit. One per
// process.
class AppQuit : public QObject {
    Q_OBJECT
public:
    explicit AppQuit(QObject* parent = nullptr);
    ~AppQuit() override;
    AppQuit(const AppQuit&) = delete;
    AppQuit& operator=(const AppQuit&) = delete;

    // Runs the event loop until the application quits, then ends in order: hand-overs stop, the
    // library's work finishes and the library closes, and the services end. The single instance is
    // given up as this object goes, after the windows. Returns the event loop's code.
    int run();

private:
    void signalled();
    QSocketNotifier* notifier = nullptr;
    bool quitAsked = false;
    std::stop_source keyringQuit;
};

} // namespace qor
