#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace qor {
class ImportStore;
}
#include <functional>
#include <ostream>

// GoogleTest prints texts in its messages as text, not as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class QWidget;

namespace qor::test {

// One application for the whole test binary, with settings in a private folder.
QApplication& app();
// Defined by a test program whose application must start somewhere of its own (a display it
// starts): run once, just before the application is made, whatever made it first.
[[gnu::weak]] void beforeTheApplication();
// Forgets every stored setting.
void clearSettings();
// Writes what was set so far and has the settings read the file again as the next start reads it,
// where a saved Bool is its text: the process keeps what it set in the types it was given.
void readSettingsAsTheNextStart();
// A fresh start for window tests: no settings, the tour done, a new empty library open.
void resetShellState();
// A real library store in a new folder of its own, under a folder that lasts as long as the tests.
std::shared_ptr<ImportStore> makeLibraryStore();
// Runs the event loop until the condition holds; false when it still fails after the time, which
// grows with the machine's load. QtTest's QTRY macros report to QtTest's own log, which GoogleTest
// never reads. The default is for what must come: it returns as soon as it does, and a loaded
// two-core machine may take its time.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000);

// How long the calling thread has stood ready to run without a core, in all (0 where the kernel keeps
// no schedstat): on a machine with more work than cores, part of a thread's gap is the scheduler's.
inline qint64 queuedMilliseconds() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() / 1'000'000 : 0;
}
// The bytes of a file that an export writes off the GUI thread, once they are there: a test's small
// file reaches the disk in one write as it is closed. Empty when nothing comes.
inline QByteArray exportedFile(const QString& path) {
    QByteArray bytes;
    waitFor(
        [&] {
            QFile file(path);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !bytes.isEmpty();
        },
        5000);
    return bytes;
}

// While it lives, XDG_RUNTIME_DIR names a new folder of this user's own with mode 0700, as in a
// desktop session; then it is as it was.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder() : before(qgetenv("XDG_RUNTIME_DIR")), wasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    }
    ~PrivateRuntimeFolder() {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", before);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;
    QString path() const { return folder.path(); }
    // The folders made in it, by name.
    QStringList entries() const { return QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir folder;
    const QByteArray before;
    const bool wasSet;
};

// The highest contrast ratio that a pixel of the area has against the colour; 1 outside the image.
double strongestContrast(const QImage& image, const QRect& area, const QColor& against);
// How far a control's outline stands out from the page: the strongest contrast against the page's
// colour along the middle of its left edge, as its window draws it.
double outlineContrast(QWidget* control);

// Whether the widget, drawn, shows pixels of the colour: within the slack, summed over red, green
// and blue, that smoothing leaves.
bool drawnIn(QWidget* widget, const QColor& colour, int slack = 12);

// The colour of the widget's drawn pixel that stands out most from its top-left corner: a text's
// ink, where any pixel near a colour would also be found in the smoothed edges of a darker text.
QColor strongestInk(QWidget* widget);
// Whether the widget's strongest ink is the colour, within the slack that smoothing leaves.
bool inkedIn(QWidget* widget, const QColor& colour, int slack = 36);

// A widget whose sheet carries the theme's colours, and what its sheet holds in the appearance in
// force: a colour's name, or more where the widget is a window whose sheet holds the window's too.
// Made with drawn(), a widget whose colour is given otherwise (its palette, its rich text, its own
// painting), which is drawn in the tone: the picture is what counts, as the window's sheet draws a
// label's text in its own colour whatever the label's palette holds.
struct ThemedSheet {
    ThemedSheet(const char* what, QWidget* widget, QColor (*tone)());
    ThemedSheet(const char* what, QWidget* widget, std::function<QString()> carried);
    static ThemedSheet drawn(const char* what, QWidget* widget, QColor (*tone)());
    // A text whose strongest ink is the tone.
    static ThemedSheet inked(const char* what, QWidget* widget, QColor (*tone)());
    const char* what;
    QWidget* widget;
    std::function<QString()> carried;
    QColor (*drawnTone)() = nullptr;
    bool strongest = false;
};

// For widgets made in light: switches to dark and back, and after each switch expects each sheet
// to carry what it holds in the appearance switched to, and each widget made with drawn() to be
// drawn in its tone switched to (with inked(), its strongest ink is that tone).
void expectSheetsFollowEachSwitch(const std::vector<ThemedSheet>& sheets);

} // namespace qor::test
