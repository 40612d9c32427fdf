#pragma once

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

namespace qor {
class ImportStore;
}
#include <functional>
#include <ostream>

// GoogleTest prints texts in its messages as text, not as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace qor::test {

// One application for the whole test binary, with settings in a private folder.
QApplication& app();
// Forgets every stored setting.
void clearSettings();
// A fresh start for window tests: no settings, the tour done, a new empty library open.
void resetShellState();
// A real library store in a new folder of its own, under a folder that lasts as long as the tests.
std::shared_ptr<ImportStore> makeLibraryStore();
// Runs the event loop until the condition holds; false when it still fails after the time.
// QtTest's QTRY macros report to QtTest's own log, which GoogleTest never reads.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 2000);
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

// The highest contrast ratio that a pixel of the area has against the colour; 1 outside the image.
double strongestContrast(const QImage& image, const QRect& area, const QColor& against);

} // namespace qor::test
