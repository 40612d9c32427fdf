/*
 * Builds the one application the tests share, gives each window test fresh settings and an empty
 * library, and judges colours by the pixels widgets paint. Nearly everything rests on app(): the
 * environment at the end calls it before the first test, and clearSettings calls it again for
 * itself. The colour checks grab a widget into an image and compare pixels, and
 * expectSheetsFollowEachSwitch repeats them through waitFor, whose deadline stretches with the
 * machine's load.
 */
#include "guitesting/TestSupport.h"

#include "appcore/AppSettings.h"
#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appcore/LibraryLock.h"
#include "theme/Theme.h"

#include <store/ImportStore.h>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sched.h>

namespace qor::test {

// The first call makes the application and later ones return it. QApplication keeps references to
// argc and argv, so both are static, and nothing here deletes the application.
QApplication& app() {
    static int argc = 1;
    static char name[] = "QorAppShellTests";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir settingsDir;
    // A desktop session's private runtime folder (QTemporaryDir makes it 0700), where the sample
    // PDFs are written.
    static QTemporaryDir runtimeDir;
    static QApplication* application = [] {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
        // The path holds only for QSettings objects made afterwards, so it is set before anything
        // can open the settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // A weak function that no program defines has a null address, and the call is skipped.
        if (beforeTheApplication) beforeTheApplication();
        auto* a = new QApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("QuorrelTests"));
        QApplication::setApplicationName(QStringLiteral("Quorrel"));
        AppAppearances::apply(AppAppearance::light);
        return a;
    }();
    return *application;
}

void clearSettings() {
    // QSettings() finds its file by the path and names that app() sets; without them it would
    // clear some other file.
    app();
    QSettings().clear();
}

void readSettingsAsTheNextStart() {
    // Values not yet written must reach the file first, or the copy made below would lack them.
    AppSettings::shared().flush();
    const QString path = QSettings().fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray text = file.readAll();
    file.close();
    // Another writer's file, of another size: both the settings and Qt's own cache of the file take
    // it as changed on disk and read it whole.
    QSaveFile again(path);
    if (!again.open(QIODevice::WriteOnly)) return;
    again.write(text + '\n');
    again.commit();
}

void resetShellState() {
    clearSettings();
    // Comes after the clearing, which would wipe it. Locking before the open lets each test start
    // from the same state, whatever the last one left.
    AppSettings::shared().setValue(SettingKeys::tourDone, true);
    LibraryLock::shared().setState(LibraryLock::State::locked);
    LibraryLock::shared().open(makeLibraryStore());
}

std::shared_ptr<ImportStore> makeLibraryStore() {
    static QTemporaryDir libraries;
    static int opened = 0;
    // The counter keeps stores apart: library-1, then library-2, within one run.
    const std::filesystem::path folder = libraries.filePath(QStringLiteral("library-%1").arg(++opened)).toStdString();
    // Makes the library's own folder too, as the parent of Files, before the database file is
    // opened in it.
    std::filesystem::create_directories(folder / "Files");
    SymmetricKey filesKey{};
    filesKey.fill(7);
    return std::make_shared<ImportStore>(std::make_shared<LibraryDatabase>(folder / "library.db", DatabaseKey(32, 9)),
                                         folder / "Files", filesKey);
}

double strongestContrast(const QImage& image, const QRect& area, const QColor& against) {
    double strongest = 1;
    // QRect's bottom and right are the last row and column inside it, hence the <= here and below.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y))
                strongest = std::max(strongest, Theme::contrastRatio(image.pixelColor(x, y), against));
    return strongest;
}

double outlineContrast(QWidget* control) {
    QWidget* window = control->window();
    const QImage drawn = window->grab().toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const QPoint corner = control->mapTo(window, QPoint());
    // The middle third of the height leaves rounded corners out. A control at (10, 20) and 30 high
    // gives (10, 30), 2 wide and 10 high; at a pixel ratio of 2 the image is read from (20, 60), 4
    // by 20.
    const QRect edge(corner.x(), corner.y() + control->height() / 3, 2, control->height() / 3);
    return strongestContrast(drawn, QRect((QRectF(edge).topLeft() * ratio).toPoint(), edge.size() * ratio),
                             Theme::background());
}

QColor strongestInk(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    if (image.isNull()) return {};
    // The corner pixel stands for the ground, so a widget with a border or text there is measured
    // against that. A widget of one plain colour returns the ground itself.
    const QColor ground = image.pixelColor(0, 0);
    QColor strongest = ground;
    double most = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const double ratio = Theme::contrastRatio(image.pixelColor(x, y), ground); ratio > most) {
                most = ratio;
                strongest = image.pixelColor(x, y);
            }
    return strongest;
}

namespace {

// The slack covers the three differences together: 10 in each channel makes 30, which passes at 36
// and fails at 24.
bool near(const QColor& seen, const QColor& colour, int slack) {
    return std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
               std::abs(seen.blue() - colour.blue()) <=
           slack;
}

} // namespace

bool inkedIn(QWidget* widget, const QColor& colour, int slack) { return near(strongestInk(widget), colour, slack); }

bool drawnIn(QWidget* widget, const QColor& colour, int slack) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour, slack)) return true;
    return false;
}

// The function is kept, not its colour, so each check asks for the tone of the appearance then in
// force.
ThemedSheet::ThemedSheet(const char* w, QWidget* widget, QColor (*tone)())
    : ThemedSheet(w, widget, [tone] { return tone().name(); }) {}

ThemedSheet::ThemedSheet(const char* w, QWidget* widget, std::function<QString()> carried)
    : what(w), widget(widget), carried(std::move(carried)) {}

ThemedSheet ThemedSheet::drawn(const char* what, QWidget* widget, QColor (*tone)()) {
    ThemedSheet made(what, widget, tone);
    made.drawnTone = tone;
    return made;
}

ThemedSheet ThemedSheet::inked(const char* what, QWidget* widget, QColor (*tone)()) {
    ThemedSheet made = drawn(what, widget, tone);
    made.strongest = true;
    return made;
}

void expectSheetsFollowEachSwitch(const std::vector<ThemedSheet>& sheets) {
    // ASSERT_NE leaves this function at the first null widget, before any switch is made.
    for (const ThemedSheet& sheet : sheets) ASSERT_NE(sheet.widget, nullptr) << sheet.what;
    // Dark comes first because the widgets were made in light, so both steps are real changes;
    // ending in light leaves the appearance as it was.
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        AppAppearances::apply(appearance);
        const char* when = appearance == AppAppearance::dark ? "dark" : "light";
        for (const ThemedSheet& sheet : sheets) {
            // Asked before drawnTone, which inked() sets as well: the other way round, a text
            // would pass on any pixel near the tone.
            if (sheet.strongest) {
                EXPECT_TRUE(waitFor([&] { return inkedIn(sheet.widget, sheet.drawnTone()); }, 5000))
                    << when << ": " << sheet.what << "'s ink is " << strongestInk(sheet.widget).name().toStdString()
                    << ", not " << sheet.drawnTone().name().toStdString();
                continue;
            }
            if (sheet.drawnTone) {
                // The windows take a switch a turn at a time.
                EXPECT_TRUE(waitFor([&] { return drawnIn(sheet.widget, sheet.drawnTone(), 24); }, 5000))
                    << when << ": " << sheet.what << " is not drawn in " << sheet.drawnTone().name().toStdString();
                continue;
            }
            // Read once with no wait of its own, unlike the pictures above. The sheet may hold
            // more than the expected text.
            EXPECT_TRUE(sheet.widget->styleSheet().contains(sheet.carried()))
                << when << ": " << sheet.what << " does not carry " << sheet.carried().toStdString()
                << "; its sheet is " << sheet.widget->styleSheet().toStdString();
        }
    }
}

namespace {

// Every test finds the application there, whether it runs alone or after others that made it.
// The library closes before the program exits: a close still running on the worker while the
// exit handlers tear the process down crashes it.
class FinishLibraryWork : public ::testing::Environment {
public:
    void SetUp() override { app(); }
    void TearDown() override {
        if (QCoreApplication::instance()) AppTasks::shared().finishLibraryWork();
    }
};

// The variable is there to make the registration run before main, ahead of the first test.
// GoogleTest owns the environment and deletes it.
[[maybe_unused]] auto* const finishing = ::testing::AddGlobalTestEnvironment(new FinishLibraryWork);

} // namespace

// With more work than cores everything the condition waits on runs slower by about as much: the
// deadline grows with the load on the cores this process may use, at most four times.
double loadFactor() {
    double load = 0;
    cpu_set_t allowed;
    // When the load or the allowed cores can't be read, deadlines stay as given.
    if (getloadavg(&load, 1) != 1 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    const int cores = std::max(1, CPU_COUNT(&allowed));
    // A load of 6 on 2 cores gives 3, so 5000 ms become 15000; a load of 1 gives 0.5, raised to 1,
    // as a deadline is never shortened.
    return std::clamp(load / cores, 1.0, 4.0);
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    // The factor is taken once, at the start: load that rises during the wait doesn't extend it.
    return QTest::qWaitFor(condition, static_cast<int>(milliseconds * loadFactor()));
}

} // namespace qor::test
