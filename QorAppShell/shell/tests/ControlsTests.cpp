// Shared controls and process-wide services.
#include "accounting/ledgerkit/PayablesParts.h"
#include "appearance/Announce.h"
#include "appcore/AppNotifications.h"
#include "controls/CopyBanner.h"
#include "controls/PageAction.h"
#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/ThemeStyle.h"
#include "controls/Banner.h"
#include "controls/ChoiceBox.h"
#include "helpers/LedgerCSVExport.h"
#include "helpers/PaperReport.h"
#include "appcore/LibraryLock.h"
#include "states/LoadedView.h"
#include "controls/PageBody.h"
#include "helpers/Pasteboard.h"
#include "appearance/QorButtonStyle.h"
#include "states/QueryError.h"
#include "controls/SectionPicker.h"
#include "states/StatusStrip.h"
#include "controls/ToneLabel.h"
#include "appearance/MeasuredLabel.h"
#include "documentslist/DocumentsBulkBar.h"
#include "shell/ShellControls.h"
#include "controls/ShellParts.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "appearance/TextHelpers.h"
#include "appearance/TextTone.h"
#include "guitesting/PageScreens.h"
#include "shell/tests/ApplicationSources.h"
#include "guitesting/TestSupport.h"
#include "theme/Theme.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QFontMetrics>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QStyleOptionButton>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QGridLayout>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPointer>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QProcess>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <sys/stat.h>
#include <utility>

using namespace qor;

TEST(Pasteboard, LockingClearsOnlyTheLatestOwnCopy) {
    test::app();
    auto& lock = LibraryLock::shared();
    QClipboard* clipboard = QGuiApplication::clipboard();
    lock.setState(LibraryLock::State::unlocked);
    copyToPasteboard(QStringLiteral("first"));
    copyToPasteboard(QStringLiteral("account 1234"));
    ASSERT_EQ(clipboard->text(), QStringLiteral("account 1234"));
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(QStringLiteral("org.nspasteboard.ConcealedType")));
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(QStringLiteral("org.nspasteboard.TransientType")));
    lock.setState(LibraryLock::State::veiled);
    EXPECT_EQ(clipboard->text(), QStringLiteral("account 1234"));
    lock.setState(LibraryLock::State::locked);
    EXPECT_TRUE(clipboard->text().isEmpty());

    lock.setState(LibraryLock::State::unlocked);
    copyToPasteboard(QStringLiteral("secret"));
    clipboard->setText(QStringLiteral("copied elsewhere"));
    lock.setState(LibraryLock::State::locked);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied elsewhere"));

    // A copy made while locked goes once the next lock is seen; nothing else is touched later.
    lock.setState(LibraryLock::State::unlocked);
    lock.setState(LibraryLock::State::locked);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied elsewhere"));
}

TEST(LibraryGuard, NothingIsWrittenWhileTheLibraryIsLocked) {
    test::app();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QWidget parent;
    LibraryLock::shared().setState(LibraryLock::State::veiled);
    EXPECT_FALSE(ensureLibraryUnlocked(&parent));
    writeCSVFile(&parent, path, {"a"}, {{"=1"}});
    EXPECT_FALSE(QFile::exists(path));
    auto* alert = parent.findChild<QMessageBox*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Nothing was saved: the library locked."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Unlock it and try again."));

    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    const auto write = [&](const QString& to, const QList<QStringList>& rows) {
        std::optional<bool> written;
        writeCSVFile(&parent, to, {"a"}, rows, [&](bool ok) { written = ok; });
        EXPECT_TRUE(test::waitFor([&] { return written.has_value(); }, 5000));
        return written.value_or(false);
    };
    ASSERT_TRUE(write(path, {{"=1"}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF\"a\"\n\"'=1\""));
    EXPECT_FALSE(write(dir.path(), {})); // a folder of that name: an alert, no crash
    ASSERT_EQ(parent.findChildren<QMessageBox*>().size(), 3);
    EXPECT_EQ(parent.findChildren<QMessageBox*>().last()->text(), QStringLiteral("Input/output error."));
}

// The file is a pipe nobody reads yet: written on the GUI thread, the export would never return.
TEST(LibraryGuard, AnExportWritesOffTheGuiThread) {
    test::app();
    LibraryLock::shared().setState(LibraryLock::State::unlocked);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::optional<bool> written;
    writeCSVFile(nullptr, path, {"a"}, {{"b"}}, [&](bool ok) { written = ok; });
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(test::waitFor([&] { return turned; }));
    EXPECT_FALSE(written.has_value());
    QFile pipe(path);
    ASSERT_TRUE(pipe.open(QIODevice::ReadOnly));
    EXPECT_EQ(pipe.readAll(), QByteArray("\xEF\xBB\xBF\"a\"\n\"b\""));
    ASSERT_TRUE(test::waitFor([&] { return written.has_value(); }, 5000));
    EXPECT_TRUE(*written);
}

TEST(QueryError, TryAgainRunsOnceWhileBusyAndSpeaksItsText) {
    test::app();
    int retries = 0;
    QueryError panel(std::nullopt, QStringLiteral("Couldn't load"), [&retries] { ++retries; });
    panel.show();
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Couldn't load. An unexpected error occurred."));
    QTest::mouseClick(panel.retryButton(), Qt::LeftButton);
    QTest::mouseClick(panel.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(panel.retryButton()->isEnabled());
    EXPECT_TRUE(test::waitFor([&panel] { return panel.retryButton()->isEnabled(); }));
    panel.setBusy(true);
    EXPECT_FALSE(panel.retryButton()->isEnabled());
    panel.setText(QStringLiteral("Couldn't load"), QString());
    EXPECT_EQ(panel.spokenText(), QStringLiteral("Couldn't load. "));
}

// Announcements land on one live status label per window, unseen but in the accessibility tree
// with the status role, its description the text last announced; the source is left as it was.
TEST(Announce, EachTextBecomesTheDescriptionOfTheWindowsLiveStatus) {
    test::app();
    QWidget window;
    auto* page = new QWidget(&window);
    auto* button = new QPushButton(QStringLiteral("Copy"), page);
    button->setAccessibleDescription(QStringLiteral("Copy the answer"));
    window.resize(400, 300);
    window.show();
    QWidget other;

    const std::vector<std::pair<QWidget*, QString>> spoken = {
        {button, QStringLiteral("Copied")},
        {page, QStringLiteral("Antwort fertig: 3 Quellen \u00FCber M\u00E4rz")},
        {button, QStringLiteral("Copied")},
        {button, QString(QStringLiteral("Lang ")).repeated(400)},
    };
    for (const auto& [source, text] : spoken) {
        announce(source, text);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(liveStatus(source));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Description), text);
        EXPECT_EQ(lastAnnouncement(), text);
    }
    QLabel* live = liveStatus(button);
    EXPECT_EQ(live->parentWidget(), &window);
    EXPECT_EQ(liveStatus(page), live) << "one label per window";
    EXPECT_EQ(window.findChildren<QLabel*>().size(), 1);
    EXPECT_TRUE(live->isVisible()) << "a hidden widget leaves the accessibility tree";
    EXPECT_LE(live->width() * live->height(), 1);
    EXPECT_TRUE(live->text().isEmpty());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(live);
    EXPECT_EQ(face->role(), QAccessible::StatusBar);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Status"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Copy the answer"));

    announce(&other, QStringLiteral("Elsewhere"));
    EXPECT_NE(liveStatus(&other), live);
    EXPECT_EQ(live->accessibleDescription(), spoken.back().second) << "another window's label takes it";
    announce(nullptr, QStringLiteral("Nowhere"));
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Nowhere"));
}

TEST(Banner, WarningsSpeakOnAppearAndChangeInfoNever) {
    test::app();
    Banner warning(Banner::Style::warning, QStringLiteral("square.on.square"), QStringLiteral("This may be a copy"),
                   QStringLiteral("They match: the same text."));
    EXPECT_EQ(warning.spokenText(), QStringLiteral("This may be a copy. They match: the same text."));
    warning.show();
    EXPECT_EQ(lastAnnouncement(), warning.spokenText());
    warning.setText(QStringLiteral("Changed"), std::nullopt);
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Changed"));
    Banner info(Banner::Style::info, QStringLiteral("bell"), QStringLiteral("Quiet"), std::nullopt);
    info.show();
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Changed"));
}

TEST(LoadedView, ShowsPlaceholdersFailureAndContent) {
    test::app();
    LoadedView view(QStringLiteral("Couldn't load documents"), 3, [] {});
    EXPECT_EQ(view.current()->accessibleName(), QStringLiteral("Loading"));
    view.setFailed(QStringLiteral("The library is locked."));
    auto* failure = qobject_cast<QueryError*>(view.current());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->spokenText(), QStringLiteral("Couldn't load documents. The library is locked."));
    auto* content = new QLabel(QStringLiteral("rows"));
    view.setContent(content);
    EXPECT_EQ(view.current(), content);
    LoadedView single(
        QStringLiteral("x"), 3, [] {}, 120);
    EXPECT_EQ(single.current()->height(), 120);
}

TEST(PageBody, ScrollsBackToTheTopFromInside) {
    test::app();
    PageBody body(600, 16, true);
    auto* tall = new QWidget;
    tall->setMinimumHeight(3000);
    body.addSection(tall);
    body.resize(600, 400);
    body.show();
    auto* bar = body.findChild<QScrollArea*>()->verticalScrollBar();
    bar->setValue(900);
    PageBody::scrollPageToTop(tall);
    EXPECT_EQ(bar->value(), 0);
    QWidget stray;
    PageBody::scrollPageToTop(&stray); // outside any body: nothing happens
}

namespace {

// The calls that take a symbol's name, with the place of the name among their arguments.
const std::map<QString, int>& symbolCalls() {
    static const std::map<QString, int> calls = {
        {QStringLiteral("symbolIcon"), 0},
        {QStringLiteral("symbolPixmap"), 0},
        {QStringLiteral("makeSymbolLabel"), 0},
        {QStringLiteral("makeInfoIconButton"), 0},
        {QStringLiteral("stepButton"), 0},
        {QStringLiteral("Empty"), 0},
        {QStringLiteral("EmptyState"), 0},
        {QStringLiteral("CalendarEmpty"), 0},
        {QStringLiteral("EntityEmptyPanel"), 0},
        {QStringLiteral("FilterChip"), 0},
        {QStringLiteral("LedgerAttentionRow"), 0},
        {QStringLiteral("CalendarScopeRow"), 0},
        {QStringLiteral("Banner"), 1},
        {QStringLiteral("EntityIconLabel"), 1},
        {QStringLiteral("linkButton"), 1},
        {QStringLiteral("setButtonSymbol"), 1},
        {QStringLiteral("setSpacedButtonSymbol"), 1},
    };
    return calls;
}

// The argument at a place of the call whose parenthesis opens at `open`, as written.
QString argumentOf(const QString& code, qsizetype open, int place) {
    int depth = 0, at = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            for (++i; i < code.size() && code[i] != QLatin1Char('"'); ++i)
                if (code[i] == QLatin1Char('\\')) ++i;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) ++depth;
        if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) --depth;
        const bool ends = depth == 0 || (depth == 1 && c == QLatin1Char(','));
        if (!ends) continue;
        if (at == place) return code.mid(start, i - start);
        if (depth == 0) return {};
        ++at;
        start = i + 1;
    }
    return {};
}

// Every symbol name the application's sources give a symbol call as written, with where.
std::map<QString, QString> symbolNamesOfTheSources() {
    static const QRegularExpression call(QStringLiteral("\\b(\\w+)\\s*\\("));
    static const QRegularExpression name(QStringLiteral("QStringLiteral\\(\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\"\\)"));
    std::map<QString, QString> names;
    for (const auto& [path, code] : test::applicationSources({"QorAppShell", "app"})) {
        for (auto found = call.globalMatch(code); found.hasNext();) {
            const QRegularExpressionMatch match = found.next();
            const auto known = symbolCalls().find(match.captured(1));
            if (known == symbolCalls().end()) continue;
            const QString argument = argumentOf(code, match.capturedEnd() - 1, known->second);
            for (auto written = name.globalMatch(argument); written.hasNext();)
                names.emplace(written.next().captured(1), path.section(QLatin1Char('/'), -2));
        }
    }
    return names;
}

} // namespace

// A symbol the icon set has is drawn; one it lacks gives no icon, so that a button keeps no empty
// room for it beside its title. Every symbol the sources name has a shape.
TEST(Symbols, AnIconIsGivenOnlyForASymbolWithAShape) {
    test::app();
    std::map<QString, QString> names = symbolNamesOfTheSources();
    ASSERT_GE(names.size(), 80u) << "the sources' symbol calls were not found";
    for (const char* name : {"arrow.up.forward.square", "wand.and.stars", "xmark", "dollarsign"})
        names.emplace(QString::fromLatin1(name), QStringLiteral("a drawn symbol"));
    for (const auto& [name, where] : names) {
        const QIcon icon = symbolIcon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString() << " (" << where.toStdString() << ") has no shape";
        const QImage drawn = icon.pixmap(16, 16).toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) inked += drawn.pixelColor(x, y).alpha() > 64;
        EXPECT_GT(inked, 8) << name.toStdString() << " (" << where.toStdString() << ")";
    }
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), Qt::red).isNull());
    QPushButton bare(QStringLiteral("Open Document"));
    QPushButton lacking(QStringLiteral("Open Document"));
    lacking.setIcon(symbolIcon(QStringLiteral("no.such.symbol")));
    EXPECT_EQ(lacking.sizeHint().width(), bare.sizeHint().width());
}

// The empty check box and the ring stand alone on a page as a todo's, a step's or a mode's mark:
// in the muted ink they are drawn in they reach 3:1 against the page in light and dark. The set
// draws them whole at about a third of the colour's strength; a symbol of two tones keeps its
// faint part.
TEST(Symbols, TheEmptyBoxAndTheRingStandOutOnThePage) {
    test::app();
    for (const auto& [appearance, look] : {std::pair{"light", AppAppearance::light}, {"dark", AppAppearance::dark}}) {
        AppAppearances::apply(look);
        for (const char* name : {"circle", "checkmark.square"}) {
            for (const int size : {16, 18}) {
                QImage page(size, size, QImage::Format_ARGB32);
                page.fill(Theme::background());
                QPainter painter(&page);
                painter.drawPixmap(0, 0, symbolPixmap(QString::fromLatin1(name), Theme::mutedForeground(), size));
                painter.end();
                EXPECT_GE(test::strongestContrast(page, page.rect(), Theme::background()),
                          Theme::controlContrastMinimum)
                    << name << " at " << size << " px in " << appearance;
            }
        }
    }
    AppAppearances::apply(AppAppearance::light);
    const QImage twoTone = symbolPixmap(QStringLiteral("sidebar.left"), Qt::black, 32).toImage();
    int faint = 0;
    for (int y = 0; y < twoTone.height(); ++y)
        for (int x = 0; x < twoTone.width(); ++x) {
            const int alpha = twoTone.pixelColor(x, y).alpha();
            faint += alpha > 70 && alpha < 110;
        }
    EXPECT_GT(faint, 20) << "the sidebar's faint panel was drawn at full strength";
}

TEST(Appearance, StoredTextsAndThePalette) {
    test::clearSettings();
    EXPECT_EQ(AppAppearances::stored(), AppAppearance::system);
    for (auto [text, expected] : {std::pair{"dark", AppAppearance::dark},
                                  {"light", AppAppearance::light},
                                  {"Dark", AppAppearance::system},
                                  {"sepia", AppAppearance::system}}) {
        AppSettings::shared().setValue(SettingKeys::appearance, QString::fromLatin1(text));
        EXPECT_EQ(AppAppearances::stored(), expected) << text;
    }
    AppAppearances::apply(AppAppearance::dark);
    EXPECT_TRUE(Theme::currentAppearance().dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::resolve({true, false}, Theme::Color::background));
    AppAppearances::apply(AppAppearance::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
}

namespace {

QString textColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText).name(); }

// The muted text colour of the light or the dark appearance, as a label's palette names it.
QString mutedIn(bool dark) { return Theme::resolve({dark, false}, Theme::Color::mutedForeground).name(); }

// Counts the restyles a widget is told of.
struct StyleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::StyleChange;
        return false;
    }
};

} // namespace

// Each window takes the new colours: a shown one in its turn, a hidden one styled before at once, a
// dialog from the window it belongs to, a window with a sheet of its own keeps it, and a window
// placed inside another leaves its copy of the sheet behind. A deep widget is restyled once per
// switch.
TEST(Appearance, EveryWindowFollowsTheSwitchAndEachWidgetIsRestyledOnce) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString lightMuted = mutedIn(false);
    const QString darkMuted = mutedIn(true);
    const auto mutedLabel = [](QWidget* parent) {
        auto* label = new QLabel(QStringLiteral("Zahlungen f\u00e4llig"), parent);
        label->setObjectName(QStringLiteral("muted"));
        return label;
    };
    QWidget shown, hidden, own, placed, host;
    for (QWidget* window : {&shown, &hidden, &own, &placed, &host}) new QVBoxLayout(window);
    QLabel* shownLabel = mutedLabel(&shown);
    QLabel* hiddenLabel = mutedLabel(&hidden);
    QLabel* ownLabel = mutedLabel(&own);
    QLabel* placedLabel = mutedLabel(&placed);
    own.setStyleSheet(QStringLiteral("QLabel#muted { color: rgb(1, 2, 3); }"));
    auto* dialog = new QDialog(&shown);
    QLabel* dialogLabel = mutedLabel(dialog);
    QWidget* deep = &shown;
    for (int depth = 0; depth < 12; ++depth) deep = new QWidget(deep);
    for (QWidget* window : {&shown, &hidden, &own, &placed, &host}) window->show();
    dialog->show();
    hidden.hide();
    EXPECT_EQ(textColour(shownLabel), lightMuted);
    EXPECT_EQ(textColour(hiddenLabel), lightMuted);
    EXPECT_EQ(textColour(ownLabel), QStringLiteral("#010203"));

    StyleChanges changes;
    deep->installEventFilter(&changes);
    AppAppearances::apply(AppAppearance::dark);
    ASSERT_TRUE(test::waitFor([&] { return textColour(shownLabel) == darkMuted; }));
    EXPECT_LE(changes.count, 2);
    EXPECT_EQ(textColour(dialogLabel), darkMuted);
    ASSERT_TRUE(test::waitFor([&] { return own.updatesEnabled() && placed.updatesEnabled(); }));
    EXPECT_EQ(textColour(ownLabel), QStringLiteral("#010203"));
    hidden.show();
    EXPECT_EQ(textColour(hiddenLabel), darkMuted);

    host.layout()->addWidget(&placed);
    EXPECT_TRUE(placed.styleSheet().isEmpty());
    AppAppearances::apply(AppAppearance::light);
    ASSERT_TRUE(test::waitFor([&] { return textColour(placedLabel) == lightMuted && own.updatesEnabled(); }));
    EXPECT_EQ(textColour(ownLabel), QStringLiteral("#010203"));
    host.layout()->removeWidget(&placed);
    placed.setParent(nullptr);
}

// One switch restyles one shown window at a time: the window in use at once, each other one in a
// later turn of the event loop, unpainted until then. A window hidden while it waits gets its
// painting back and the colours when shown; one whose own code stopped its painting keeps it so.
TEST(Appearance, WindowsTakeTheSwitchInTurnsAndUnpaintedUntilThen) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString light = mutedIn(false);
    const QString dark = mutedIn(true);
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<QLabel*> labels;
    for (int n = 0; n < 4; ++n) {
        windows.push_back(std::make_unique<QWidget>());
        new QVBoxLayout(windows.back().get());
        auto* label = new QLabel(QStringLiteral("R\u00fcckzahlung"), windows.back().get());
        label->setObjectName(QStringLiteral("muted"));
        windows.back()->layout()->addWidget(label);
        labels.push_back(label);
        windows.back()->show();
    }
    QWidget* inUse = windows[1].get();
    QWidget* hiding = windows[2].get();
    QWidget* stopped = windows[3].get();
    stopped->setUpdatesEnabled(false);
    ASSERT_TRUE(test::waitFor([&] { return textColour(labels[3]) == light; }));
    QApplication::setActiveWindow(inUse);

    AppAppearances::apply(AppAppearance::dark);
    EXPECT_EQ(textColour(labels[1]), dark);
    EXPECT_FALSE(inUse->updatesEnabled()); // it paints in the turn after its restyle
    for (const std::size_t n : {0, 2, 3}) {
        EXPECT_EQ(textColour(labels[n]), light) << n;
        EXPECT_FALSE(windows[n]->updatesEnabled()) << n;
    }
    hiding->hide();
    const auto allDark = [&](std::size_t skip) {
        for (std::size_t n = 0; n < labels.size(); ++n)
            if (n != skip && textColour(labels[n]) != dark) return false;
        return true;
    };
    ASSERT_TRUE(test::waitFor([&] {
        return allDark(2) && inUse->updatesEnabled() && windows[0]->updatesEnabled() && hiding->updatesEnabled();
    }));
    EXPECT_FALSE(stopped->updatesEnabled());
    hiding->show();
    EXPECT_TRUE(allDark(labels.size()));
    AppAppearances::apply(AppAppearance::light);
    ASSERT_TRUE(test::waitFor(
        [&] { return std::all_of(labels.begin(), labels.end(), [&](QLabel* l) { return textColour(l) == light; }); }));
}

namespace {

// A page of the size that is restyled on its own: a muted label and rows beneath it.
QWidget* mutedPage(const QString& text) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("muted"));
    column->addWidget(label);
    for (int row = 0; row < 24; ++row) column->addWidget(new QPushButton(QStringLiteral("Zeile %1").arg(row), page));
    return page;
}

// The colour a label is painted in, as each paint finds it.
struct PaintedColours : QObject {
    QStringList seen;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen.append(textColour(static_cast<QWidget*>(watched)));
        return false;
    }
};

} // namespace

// A page of a stack or a tab not shown at the switch is restyled when it is shown or drawn, never
// painted in the old colours, and not before: the switch leaves it alone. What holds the pages
// keeps the palette's colours, and a page or dialog added after the switch takes the new ones.
TEST(Appearance, HiddenPagesTakeTheSwitchWhenShownOrDrawn) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString light = mutedIn(false);
    const QString dark = mutedIn(true);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* chrome = new QLabel(QStringLiteral("\u00dcbersicht"), &window);
    chrome->setObjectName(QStringLiteral("muted"));
    auto* stack = new QStackedWidget(&window);
    auto* tabs = new QTabWidget(&window);
    column->addWidget(chrome);
    column->addWidget(stack);
    column->addWidget(tabs);
    for (const char* name : {"Start", "Dokumente"}) stack->addWidget(mutedPage(QString::fromUtf8(name)));
    for (const char* name : {"Konten", "B\u00fccher"})
        tabs->addTab(mutedPage(QString::fromUtf8(name)), QString::fromUtf8(name));
    const auto label = [](QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("muted")); };
    QLabel* shownLabel = label(stack->widget(0));
    QLabel* pageLabel = label(stack->widget(1));
    QLabel* tabLabel = label(tabs->widget(1));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (QLabel* each : {chrome, shownLabel, pageLabel, tabLabel}) EXPECT_EQ(textColour(each), light);

    StyleChanges pageChanges, tabChanges;
    pageLabel->installEventFilter(&pageChanges);
    tabLabel->installEventFilter(&tabChanges);
    PaintedColours painted, drawn;
    pageLabel->installEventFilter(&painted);
    tabLabel->installEventFilter(&drawn);
    AppAppearances::apply(AppAppearance::dark);
    EXPECT_EQ(textColour(chrome), dark);
    EXPECT_EQ(textColour(shownLabel), dark);
    EXPECT_EQ(textColour(label(tabs->widget(0))), dark);
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    EXPECT_EQ(pageChanges.count, 0);
    EXPECT_EQ(tabChanges.count, 0);
    EXPECT_EQ(window.palette().color(QPalette::Window), Theme::background());

    stack->setCurrentIndex(1);
    ASSERT_TRUE(test::waitFor([&] { return !painted.seen.isEmpty(); }));
    EXPECT_FALSE(painted.seen.contains(light)) << painted.seen.join(u' ').toStdString();
    tabs->widget(1)->grab();
    ASSERT_FALSE(drawn.seen.isEmpty());
    EXPECT_FALSE(drawn.seen.contains(light)) << drawn.seen.join(u' ').toStdString();

    QWidget* later = mutedPage(QStringLiteral("Sp\u00e4ter"));
    stack->addWidget(later);
    stack->setCurrentWidget(later);
    auto* dialog = new QDialog(&window);
    auto* dialogLabel = new QLabel(QStringLiteral("Frage"), dialog);
    dialogLabel->setObjectName(QStringLiteral("muted"));
    dialog->show();
    EXPECT_EQ(textColour(label(later)), dark);
    EXPECT_EQ(textColour(dialogLabel), dark);

    // Back to light: Start, hidden since, waits its turn.
    StyleChanges startChanges;
    shownLabel->installEventFilter(&startChanges);
    AppAppearances::apply(AppAppearance::light);
    EXPECT_EQ(textColour(label(later)), light);
    EXPECT_EQ(textColour(dialogLabel), light);
    EXPECT_EQ(startChanges.count, 0);
    stack->setCurrentIndex(0);
    EXPECT_EQ(textColour(shownLabel), light);
    delete dialog;
}

// A window shown before its pages are filled in, as the main window is before its library opens: a
// switch restyles the page shown and leaves a page filled in later but hidden alone until it is
// shown.
TEST(Appearance, PagesFilledInAfterTheWindowWasShownTakeTheSwitchOnlyWhenShown) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString light = mutedIn(false);
    const QString dark = mutedIn(true);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* chrome = new QLabel(QStringLiteral("Bibliothek gesperrt"), &window);
    chrome->setObjectName(QStringLiteral("muted"));
    auto* stack = new QStackedWidget(&window);
    AppAppearances::markPageStack(stack);
    column->addWidget(chrome);
    column->addWidget(stack);
    QWidget* parts[2];
    for (QWidget*& part : parts) {
        part = new QWidget;
        new QVBoxLayout(part);
        stack->addWidget(part);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The library opens: its pages come into the frames already shown.
    QWidget* start = mutedPage(QStringLiteral("Übersicht"));
    QWidget* documents = mutedPage(QStringLiteral("Dokumente"));
    parts[0]->layout()->addWidget(start);
    parts[1]->layout()->addWidget(documents);
    const auto label = [](QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("muted")); };
    ASSERT_TRUE(test::waitFor([&] { return textColour(label(start)) == light; }));

    StyleChanges hiddenChanges;
    label(documents)->installEventFilter(&hiddenChanges);
    AppAppearances::apply(AppAppearance::dark);
    EXPECT_EQ(textColour(chrome), dark);
    EXPECT_EQ(textColour(label(start)), dark);
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    EXPECT_EQ(hiddenChanges.count, 0);
    stack->setCurrentIndex(1);
    EXPECT_EQ(textColour(label(documents)), dark);
    AppAppearances::apply(AppAppearance::light);
}

namespace {

// The window shows one screen with a muted line, as the main window shows its set-up screen.
QLabel* showSetUpScreen(QWidget& window, QVBoxLayout& column) {
    auto* chrome = new QLabel(QStringLiteral("Bibliothek einrichten"), &window);
    chrome->setObjectName(QStringLiteral("muted"));
    column.addWidget(chrome);
    window.show();
    QApplication::setActiveWindow(&window);
    return chrome;
}

} // namespace

// A window that took the sheet while it showed one screen, as the main window does on its set-up
// screen, then comes to hold a part with pages, as the library view brings them: a switch restyles
// the page shown, not every page visited before.
TEST(Appearance, PagesMadeInAWindowThatHeldTheSheetTakeTheSwitchOnlyWhenShown) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString light = mutedIn(false);
    const QString dark = mutedIn(true);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QLabel* chrome = showSetUpScreen(window, *column);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(textColour(chrome), light);

    auto* library = new QWidget(&window);
    auto* inside = new QVBoxLayout(library);
    auto* stack = new QStackedWidget(library);
    AppAppearances::markPageStack(stack);
    inside->addWidget(stack);
    QWidget* start = mutedPage(QStringLiteral("\u00dcbersicht"));
    QWidget* documents = mutedPage(QStringLiteral("Dokumente"));
    stack->addWidget(start);
    stack->addWidget(documents);
    column->addWidget(library);
    library->show();
    // Both pages visited, the first shown again.
    stack->setCurrentIndex(1);
    const auto label = [](QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("muted")); };
    ASSERT_TRUE(test::waitFor([&] { return textColour(label(documents)) == light; }));
    stack->setCurrentIndex(0);
    ASSERT_TRUE(test::waitFor([&] { return textColour(label(start)) == light; }));

    StyleChanges hiddenChanges;
    label(documents)->installEventFilter(&hiddenChanges);
    AppAppearances::apply(AppAppearance::dark);
    EXPECT_EQ(textColour(chrome), dark);
    EXPECT_EQ(textColour(label(start)), dark);
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    EXPECT_EQ(hiddenChanges.count, 0) << "the hidden page was restyled with the window";
    stack->setCurrentIndex(1);
    EXPECT_EQ(textColour(label(documents)), dark);
    AppAppearances::apply(AppAppearance::light);
    EXPECT_EQ(textColour(label(documents)), light);
}

// A sheet opened over the main window once the library's pages are in it, when the window has
// handed the style sheet on to its parts: the sheet, a window of its own, takes the style sheet
// itself, so its fields keep their outline and its buttons their size, and follows a switch.
TEST(Appearance, ASheetOverAWindowThatHandedTheSheetOnTakesTheSheet) {
    test::app();
    AppAppearances::apply(AppAppearance::dark);
    QWidget window;
    AppAppearances::markSheetWhileBuilt(&window);
    auto* column = new QVBoxLayout(&window);
    QLabel* chrome = showSetUpScreen(window, *column);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(textColour(chrome), mutedIn(true));
    auto* library = new QWidget(&window);
    auto* stack = new QStackedWidget(library);
    AppAppearances::markPageStack(stack);
    (new QVBoxLayout(library))->addWidget(stack);
    stack->addWidget(mutedPage(QStringLiteral("\u00dcbersicht")));
    column->addWidget(library);
    library->show();

    auto* sheet = new QDialog(&window);
    (new QVBoxLayout(sheet))->addWidget(mutedPage(QStringLiteral("Postfach hinzuf\u00fcgen")));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto* label = sheet->findChild<QLabel*>(QStringLiteral("muted"));
    EXPECT_EQ(textColour(label), mutedIn(true)) << "the sheet took no style sheet";
    EXPECT_GE(sheet->findChild<QPushButton*>()->height(), 40);
    AppAppearances::apply(AppAppearance::light);
    ASSERT_TRUE(test::waitFor([&] { return textColour(label) == mutedIn(false); }))
        << "the sheet kept " << textColour(label).toStdString();
}

// A file chooser made once under a window of pages and kept hidden between uses, as the bank
// import's is: a switch leaves it alone, and it shows in the colours switched to, never the old.
TEST(Appearance, DialogsKeptHiddenUnderAWindowTakeTheSwitchWhenShown) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    const QString light = mutedIn(false);
    const QString dark = mutedIn(true);
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    AppAppearances::markPageStack(stack);
    (new QVBoxLayout(&window))->addWidget(stack);
    stack->addWidget(mutedPage(QStringLiteral("Buchungen")));
    auto* chooser = new QDialog(&window);
    (new QVBoxLayout(chooser))->addWidget(mutedPage(QStringLiteral("Datei w\u00e4hlen")));
    auto* label = chooser->findChild<QLabel*>(QStringLiteral("muted"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    chooser->hide();
    EXPECT_EQ(textColour(label), light);

    StyleChanges changes;
    PaintedColours painted;
    label->installEventFilter(&changes);
    label->installEventFilter(&painted);
    AppAppearances::apply(AppAppearance::dark);
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    EXPECT_EQ(changes.count, 0);
    chooser->show();
    EXPECT_EQ(textColour(label), dark);
    ASSERT_TRUE(test::waitFor([&] { return !painted.seen.isEmpty(); }));
    EXPECT_FALSE(painted.seen.contains(light)) << painted.seen.join(u' ').toStdString();
    chooser->hide();
    AppAppearances::apply(AppAppearance::light);
    chooser->show();
    EXPECT_EQ(textColour(label), light);
}

// A symbol in a colour of the theme: redrawn at the switch where it shows, and on a page not shown
// only when that page is shown or drawn, in the colours switched to either way.
TEST(Appearance, SymbolsOnHiddenPagesAreDrawnWhenShownOrDrawn) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    (new QVBoxLayout(&window))->addWidget(stack);
    const QString name = QStringLiteral("calendar");
    std::vector<QLabel*> symbols;
    for (int n = 0; n < 3; ++n) {
        QWidget* page = mutedPage(QStringLiteral("Seite %1").arg(n));
        symbols.push_back(makeSymbolLabel(
            name, [] { return Theme::mutedForeground(); }, 16, page));
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, symbols.back());
        stack->addWidget(page);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto drawnIn = [&](const QLabel* symbol, bool dark) {
        const QColor tint = Theme::resolve({dark, false}, Theme::Color::mutedForeground);
        return symbol->pixmap().toImage() == symbolPixmap(name, tint, 16, symbol->devicePixelRatioF()).toImage();
    };
    for (const QLabel* symbol : symbols) EXPECT_TRUE(drawnIn(symbol, false));

    AppAppearances::apply(AppAppearance::dark);
    EXPECT_TRUE(drawnIn(symbols[0], true));
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    EXPECT_TRUE(drawnIn(symbols[1], false)); // not drawn while its page is hidden
    stack->setCurrentIndex(1);
    EXPECT_TRUE(drawnIn(symbols[1], true));
    stack->widget(2)->grab();
    EXPECT_TRUE(drawnIn(symbols[2], true));
    AppAppearances::apply(AppAppearance::light);
    EXPECT_TRUE(drawnIn(symbols[1], false));
}

// A choice box placed under the window's sheet makes its list only when it is first opened, then
// measures, lists and draws its items as Qt's own box does, after a switch of appearance too.
TEST(Appearance, AChoiceBoxMakesItsListWhenOpenedAndShowsItAsQtsBoxDoes) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    const auto fill = [](QComboBox* box) {
        for (const char* item : {"Automatisch", "Hell", "Dunkel und ruhig für die Nacht"})
            box->addItem(QString::fromUtf8(item));
        return box;
    };
    auto* choice = static_cast<ChoiceBox*>(fill(new ChoiceBox));
    QComboBox* plain = fill(new QComboBox);
    column->addWidget(choice);
    column->addWidget(plain);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(choice->madeList());
    EXPECT_EQ(choice->sizeHint(), plain->sizeHint());
    EXPECT_EQ(choice->minimumSizeHint(), plain->minimumSizeHint());
    // A sheet of its own once it was measured: its sizes follow at once, as Qt's box's do.
    const QSize before = choice->sizeHint();
    for (QComboBox* box : {static_cast<QComboBox*>(choice), plain})
        box->setStyleSheet(QStringLiteral("QComboBox { padding: 9px 30px; }"));
    EXPECT_EQ(choice->sizeHint(), plain->sizeHint());
    EXPECT_GT(choice->sizeHint().height(), before.height());
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
        for (QComboBox* box : {static_cast<QComboBox*>(choice), plain}) {
            box->showPopup();
            ASSERT_TRUE(test::waitFor([&] { return box->view()->isVisible(); })) << (dark ? "dark" : "light");
        }
        const auto shown = [](QComboBox* box) {
            return QStringList{QString::fromLatin1(box->itemDelegate()->metaObject()->className()),
                               box->view()->palette().color(QPalette::Base).name(),
                               box->view()->palette().color(QPalette::Text).name(),
                               QString::number(box->view()->sizeHintForRow(2))};
        };
        EXPECT_EQ(shown(choice), shown(plain)) << (dark ? "dark" : "light");
        EXPECT_EQ(choice->sizeHint(), plain->sizeHint()) << (dark ? "dark" : "light");
        choice->hidePopup();
        plain->hidePopup();
    }
    AppAppearances::apply(AppAppearance::light);
}

// A button that opens a menu draws its arrow inside its padding, clear of its right border, as a
// choice box does, in either appearance and at either size.
TEST(Appearance, AMenuButtonsArrowStandsClearOfItsBorder) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QPushButton* compact = makeButton(QStringLiteral("All Sources"), ButtonVariant::outline, true, &window);
    QPushButton* wide = makeButton(QStringLiteral("Last updated"), ButtonVariant::outline, false, &window);
    wide->setFixedWidth(160);
    for (QPushButton* button : {compact, wide}) {
        button->setMenu(new QMenu(button));
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
        QApplication::processEvents();
        for (QPushButton* button : {compact, wide}) {
            const QImage shot = button->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            const int width = button->width();
            const int middle = button->height() / 2;
            // The rightmost ink left of the border, in the band where the arrow sits.
            int arrow = -1;
            for (int x = width - 3; x >= 0 && arrow < 0; --x)
                for (int y = middle - 4; y <= middle + 4; ++y)
                    if (Theme::contrastRatio(shot.pixelColor(QPoint(x, y) * ratio), Theme::background()) >= 2.0) {
                        arrow = x;
                        break;
                    }
            ASSERT_GE(arrow, 0) << button->text().toStdString() << ": no arrow drawn";
            EXPECT_GE(width - 1 - arrow, 6) << button->text().toStdString() << (dark ? ", dark" : ", light")
                                            << ": the arrow ends " << width - 1 - arrow << " px from the border";
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

// Toned texts keep their tone, not the sheet's text colour, in a page shown at the switch and in
// one shown after it, which the sheet polishes again then.
TEST(Appearance, TonedTextsKeepTheirToneOnPagesShownAtAndAfterTheSwitch) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* stack = new QStackedWidget(&window);
    (new QVBoxLayout(&window))->addWidget(stack);
    std::vector<std::pair<QWidget*, Theme::Color>> toned;
    for (int n = 0; n < 2; ++n) {
        QWidget* page = mutedPage(QStringLiteral("Seite %1").arg(n));
        auto* tone = new ToneLabel(
            QStringLiteral("F\u00e4llig"), appBodyFont(), [] { return Theme::success(); }, page);
        auto* banner =
            new Banner(Banner::Style::warning, QStringLiteral("exclamationmark.triangle"),
                       QStringLiteral("Zahlung \u00fcberf\u00e4llig"), QStringLiteral("Seit M\u00e4rz"), {}, page);
        page->layout()->addWidget(tone);
        page->layout()->addWidget(banner);
        toned.emplace_back(tone, Theme::Color::success);
        for (auto* text : banner->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^banner"))))
            toned.emplace_back(text, Theme::Color::warning);
        stack->addWidget(page);
    }
    ASSERT_EQ(toned.size(), 6u);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool dark : {true, false}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        stack->setCurrentIndex(dark ? 1 : 0);
        for (const auto& [text, colour] : toned) {
            const QColor wanted = Theme::resolve({dark, false}, colour);
            EXPECT_EQ(textColour(text), wanted.name())
                << text->metaObject()->className() << (dark ? ", dark" : ", light");
            EXPECT_TRUE(test::waitFor([&] { return test::inkedIn(text, wanted); }, 5000))
                << text->metaObject()->className() << " drawn in " << test::strongestInk(text).name().toStdString()
                << (dark ? ", dark" : ", light");
        }
    }
}

// A toned text is drawn in its tone, not in the sheet's text colour, whatever it is: a banner's
// title and its selectable detail, a strip's text added late, rich text, a badge, a label polished
// on its own before it was placed (it held the window's sheet for a while), one given another tone
// once shown, and one whose own code set a sheet. In light and dark, made in either, and after
// switches both ways.
TEST(Appearance, TonedTextsAreDrawnInTheirToneInEitherAppearanceAndAfterEachSwitch) {
    test::app();
    struct Toned {
        const char* what;
        QWidget* text;
        Theme::Color tone;
    };
    const auto make = [](QWidget& window) {
        auto* column = new QVBoxLayout(&window);
        std::vector<Toned> toned;
        for (const auto& [style, tone] : {std::pair{Banner::Style::info, Theme::Color::accent},
                                          {Banner::Style::warning, Theme::Color::warning},
                                          {Banner::Style::destructive, Theme::Color::destructive}}) {
            auto* banner = new Banner(style, QStringLiteral("exclamationmark.triangle"), QStringLiteral("MWMWMW"),
                                      QStringLiteral("WMWMWM"), {}, &window);
            column->addWidget(banner);
            toned.push_back({"a banner's title", banner->findChild<QLabel*>(QStringLiteral("bannerTitle")), tone});
            toned.push_back({"a banner's detail", banner->findChild<QLabel*>(QStringLiteral("bannerDetail")), tone});
        }
        auto* strip = new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, &window);
        column->addWidget(strip);
        auto* late = new QLabel(QStringLiteral("Nicht gesichert"), strip);
        strip->row()->addWidget(late);
        toned.push_back({"a strip's text", late, Theme::Color::destructiveText});
        auto* rich = new QLabel(QStringLiteral("<b>Gespeichert</b>"), &window);
        rich->setTextFormat(Qt::RichText);
        keepTextTone(rich, Theme::Color::success);
        column->addWidget(rich);
        toned.push_back({"rich text", rich, Theme::Color::success});
        QLabel* badge = makePayablesBadge(QStringLiteral("Bezahlt"), std::function<QColor()>(&Theme::success), &window);
        column->addWidget(badge);
        toned.push_back({"a badge", badge, Theme::Color::success});
        auto* loner = new QLabel(QStringLiteral("4 of 4 on"));
        keepTextTone(loner, Theme::Color::mutedForeground);
        loner->ensurePolished();
        column->addWidget(loner);
        toned.push_back({"a label polished before it was placed", loner, Theme::Color::mutedForeground});
        auto* retoned = new QLabel(QStringLiteral("Differenz"), &window);
        keepTextTone(retoned, Theme::Color::mutedForeground);
        column->addWidget(retoned);
        toned.push_back({"a label given another tone once shown", retoned, Theme::Color::destructive});
        auto* owned = new QLabel(QStringLiteral("Entwurf"), &window);
        owned->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; }"));
        keepTextTone(owned, Theme::Color::warning);
        column->addWidget(owned);
        toned.push_back({"a label with a sheet of its own", owned, Theme::Color::warning});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        keepTextTone(retoned, Theme::Color::destructive);
        return toned;
    };
    const auto expectInked = [](const std::vector<Toned>& toned, bool dark, const char* when) {
        for (const Toned& each : toned) {
            ASSERT_NE(each.text, nullptr) << each.what;
            const QColor tone = Theme::resolve({dark, false}, each.tone);
            EXPECT_TRUE(test::waitFor([&] { return test::inkedIn(each.text, tone); }, 5000))
                << when << ": " << each.what << " is drawn in " << test::strongestInk(each.text).name().toStdString()
                << ", not " << tone.name().toStdString();
        }
    };
    for (const bool madeDark : {false, true}) {
        AppAppearances::apply(madeDark ? AppAppearance::dark : AppAppearance::light);
        QWidget window;
        const std::vector<Toned> toned = make(window);
        expectInked(toned, madeDark, madeDark ? "made in dark" : "made in light");
        for (const bool dark : {!madeDark, madeDark}) {
            AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
            ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
            expectInked(toned, dark, dark ? "switched to dark" : "switched to light");
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

using TonedScreens = test::PageScreens<::testing::Test>;

// The toned texts as a person sees them: banners of each kind with a long detail and an action, a
// status strip and badges.
TEST_F(TonedScreens, Screenshots) {
    test::app();
    QWidget host;
    host.resize(1100, 420);
    auto* column = new QVBoxLayout(&host);
    for (const auto& [style, title] : {std::pair{Banner::Style::info, "Neue Regel f\u00fcr CAFE MULLER 0042 BERLIN"},
                                       {Banner::Style::warning, "Die Modelldateien fehlen"},
                                       {Banner::Style::destructive, "Die Sicherung ist fehlgeschlagen"}})
        column->addWidget(new Banner(
            style, QStringLiteral("exclamationmark.triangle"), QString::fromUtf8(title),
            QStringLiteral("Zuletzt gesichert am 3. M\u00e4rz 2026 um 14:05; der Ordner /media/sicherung/quorrel ist "
                           "nicht mehr erreichbar, und nichts wurde seitdem geschrieben."),
            {makeButton(QStringLiteral("Erneut versuchen"), ButtonVariant::outline, true)}, &host));
    auto* strip = new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, &host);
    strip->row()->addWidget(new QLabel(QStringLiteral("Nicht gesichert: 3 Dokumente warten"), strip));
    column->addWidget(strip);
    auto* badges = new QHBoxLayout;
    badges->addWidget(makePayablesBadge(QStringLiteral("Bezahlt"), std::function<QColor()>(&Theme::success), &host));
    badges->addWidget(
        makePayablesBadge(QStringLiteral("\u00dcberf\u00e4llig"), std::function<QColor()>(&Theme::destructive), &host));
    badges->addWidget(makePayablesBadge(QStringLiteral("Entwurf"), std::nullopt, &host));
    badges->addStretch(1);
    column->addLayout(badges);
    column->addStretch(1);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    shootThree(&host, QStringLiteral("toned-texts"));
}

// Every symbol the sources name, with its name, as a person sees it.
TEST_F(TonedScreens, Symbols) {
    test::app();
    QWidget host;
    host.resize(1100, 900);
    auto* grid = new QGridLayout(&host);
    int at = 0;
    for (const auto& [name, where] : symbolNamesOfTheSources()) {
        auto* cell = new QHBoxLayout;
        cell->addWidget(makeSymbolLabel(
            name, [] { return Theme::foreground(); }, 16, &host));
        auto* label = new QLabel(name, &host);
        label->setFont(appCaptionFont());
        cell->addWidget(label, 1);
        grid->addLayout(cell, at / 5, at % 5);
        ++at;
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    shootThree(&host, QStringLiteral("symbols"));
}

// A sheet that follows its widget's state is kept again at each change: a switch gives the widget
// the newest one in the colours switched to, restyling it no more than one whose sheet was kept
// once, and a sheet kept empty stays empty.
TEST(Appearance, ASheetKeptAgainForEachStateTakesTheSwitchOnceWithTheNewest) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* count = new QLabel(QStringLiteral("1.234/1.000"), &window);
    auto* once = new QLabel(QStringLiteral("0/1.000"), &window);
    auto* copied = new QLabel(QStringLiteral("Kopiert"), &window);
    for (QLabel* label : {count, once, copied}) column->addWidget(label);
    const auto tone = [](bool over) {
        return [over] {
            return QStringLiteral("color: %1;").arg((over ? Theme::destructive() : Theme::mutedForeground()).name());
        };
    };
    for (int typed = 0; typed < 6; ++typed) keepThemedSheet(count, tone(typed % 2 == 1));
    keepThemedSheet(once, tone(false));
    keepThemedSheet(copied, [] { return QStringLiteral("color: %1;").arg(Theme::success().name()); });
    keepThemedSheet(copied, [] { return QString(); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool dark : {true, false}) {
        StyleChanges changes, onceChanges;
        count->installEventFilter(&changes);
        once->installEventFilter(&onceChanges);
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        const QString over = Theme::resolve({dark, false}, Theme::Color::destructive).name();
        EXPECT_TRUE(test::waitFor([&] { return textColour(count) == over; }, 5000))
            << (dark ? "dark" : "light") << ": the count is drawn in " << textColour(count).toStdString()
            << "; its sheet is " << count->styleSheet().toStdString();
        EXPECT_TRUE(test::waitFor([&] { return textColour(once) == mutedIn(dark); }, 5000));
        EXPECT_LE(changes.count, onceChanges.count) << (dark ? "dark" : "light");
        EXPECT_TRUE(copied->styleSheet().isEmpty()) << copied->styleSheet().toStdString();
        count->removeEventFilter(&changes);
        once->removeEventFilter(&onceChanges);
    }
}

// The print panel, whose parts are made and measured by the print system before it can be told
// anything, made ahead and polished hidden: it holds the window's sheet alone, shown after a switch
// and through each switch while shown, and its parts take the appearance switched to.
TEST(Appearance, APrintPanelMadeAheadTakesTheSheetWholeThroughSwitches) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    // A window of pages, as the main window is, which holds no sheet of its own.
    QWidget window;
    auto* pages = new QStackedWidget(&window);
    AppAppearances::markPageStack(pages);
    pages->addWidget(new QLabel(QStringLiteral("Berichte")));
    window.show();
    QPrinter printer;
    auto* panel = static_cast<QPrintDialog*>(
        AppAppearances::makeSheetWhole([&]() -> QWidget* { return new QPrintDialog(&printer, &window); }));
    const auto partsHoldingSheets = [&] {
        QStringList held;
        for (const QWidget* part : panel->findChildren<QWidget*>())
            if (!part->styleSheet().isEmpty())
                held << QString::fromLatin1(part->metaObject()->className()) + QLatin1Char(' ') + part->objectName();
        return held;
    };
    QLabel* label = nullptr;
    for (QLabel* each : panel->findChildren<QLabel*>())
        if (!label && each->isEnabled()) label = each;
    ASSERT_NE(label, nullptr);
    // Polished ahead while hidden, as the print panel is made, then a switch before it is shown.
    panel->ensurePolished();
    EXPECT_EQ(panel->styleSheet(), appStyleSheet());
    AppAppearances::apply(AppAppearance::dark);
    ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->styleSheet(), appStyleSheet());
    EXPECT_EQ(partsHoldingSheets(), QStringList{});
    EXPECT_EQ(textColour(label), Theme::resolve({true, false}, Theme::Color::foreground).name());
    for (const bool dark : {false, true}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        ASSERT_TRUE(test::waitFor([&] { return panel->styleSheet() == appStyleSheet() && panel->updatesEnabled(); }))
            << (dark ? "dark" : "light");
        EXPECT_EQ(partsHoldingSheets(), QStringList{}) << (dark ? "dark" : "light");
        EXPECT_EQ(textColour(label), Theme::resolve({dark, false}, Theme::Color::foreground).name())
            << (dark ? "dark" : "light");
    }
    delete panel;
}

// A file chooser made ahead, whose sheet is left for later: it holds none until it is told or shown
// first, then the window's sheet alone, its parts in the look of the window, and keeps it when
// another part is placed in the window.
TEST(Appearance, AChooserMadeAheadTakesTheSheetWholeWhenToldOrShown) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "shown first" : "told first");
        QWidget window;
        new QLabel(QStringLiteral("Buchungen"), &window);
        window.show();
        auto* chooser = static_cast<QFileDialog*>(AppAppearances::makeSheetWhole(
            [&]() -> QWidget* {
                auto* made = new QFileDialog(&window, QStringLiteral("Kontoauszug"));
                made->setOption(QFileDialog::DontUseNativeDialog);
                return made;
            },
            AppAppearances::WholeSheet::later));
        QStringList held;
        for (const QWidget* part : chooser->findChildren<QWidget*>())
            if (!part->styleSheet().isEmpty()) held << QString::fromLatin1(part->metaObject()->className());
        EXPECT_EQ(held, QStringList{});
        EXPECT_EQ(chooser->styleSheet(), QString());
        if (shownFirst) {
            chooser->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        } else {
            AppAppearances::takeSheetWhole(chooser);
        }
        EXPECT_EQ(chooser->styleSheet(), appStyleSheet());
        for (const QWidget* part : chooser->findChildren<QWidget*>())
            if (!part->styleSheet().isEmpty()) held << QString::fromLatin1(part->metaObject()->className());
        EXPECT_EQ(held, QStringList{});
        auto* label = chooser->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(textColour(label), Theme::resolve({false, false}, Theme::Color::foreground).name());
        auto* placed = new QLabel(QStringLiteral("Umsatz"));
        placed->ensurePolished();
        placed->setParent(&window);
        EXPECT_EQ(chooser->styleSheet(), appStyleSheet());
        delete chooser;
    }
}

// Parts coloured by the window's sheet or by their palette: a switch sets no sheet of their own,
// and each shows the colour of the appearance switched to.
TEST(Appearance, PartsColouredThroughTheWindowSetNoSheetOfTheirOwnAtASwitch) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QLabel* badge = makePayablesBadge(QStringLiteral("Bezahlt"), std::function<QColor()>(&Theme::success), &window);
    auto* field = new PayablesDateField(QStringLiteral("F\u00e4llig"), 160, std::nullopt, std::nullopt, &window);
    auto* bar = new DocumentsBulkBar({}, &window);
    auto* strip = new StatusStrip(Theme::Color::destructive, Theme::Color::destructiveText, &window);
    auto* stripText = new QLabel(QStringLiteral("Nicht gesichert"), strip);
    strip->row()->addWidget(stripText);
    for (QWidget* part : std::initializer_list<QWidget*>{badge, field, bar, strip}) column->addWidget(part);
    auto* remove = bar->findChild<QPushButton*>(QStringLiteral("documents.bulkDelete"));
    ASSERT_NE(remove, nullptr);
    // The part whose sheet is looked at, and the widget whose colour is.
    struct Case {
        QWidget* part;
        QWidget* shown;
        QPalette::ColorRole role;
        Theme::Color colour;
    };
    const std::vector<Case> cases = {{remove, remove, QPalette::ButtonText, Theme::Color::destructiveText},
                                     {field->field(), field->field(), QPalette::Base, Theme::Color::background},
                                     {strip, stripText, QPalette::WindowText, Theme::Color::destructiveText}};
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::vector<QString> sheets;
    for (const Case& each : cases) sheets.push_back(each.part->styleSheet());
    for (const bool dark : {true, false}) {
        AppAppearances::apply(dark ? AppAppearance::dark : AppAppearance::light);
        ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
        EXPECT_EQ(badge->styleSheet(), QString());
        EXPECT_TRUE(test::inkedIn(badge, Theme::resolve({dark, false}, Theme::Color::success)))
            << (dark ? "dark" : "light");
        for (std::size_t n = 0; n < cases.size(); ++n) {
            const char* name = cases[n].part->metaObject()->className();
            EXPECT_EQ(cases[n].part->styleSheet(), sheets[n]) << name;
            EXPECT_EQ(cases[n].shown->palette().color(cases[n].role).name(),
                      Theme::resolve({dark, false}, cases[n].colour).name())
                << name << (dark ? ", dark" : ", light");
        }
    }
}

// A dialog that deletes itself on close, switched while it waits for its deletion and while its
// deletion runs, and a page that rebuilds its rows when restyled.
TEST(Appearance, SwitchingWhileWidgetsGoAwayIsSafe) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    struct Rebuilding : QWidget {
        using QWidget::QWidget;
        void changeEvent(QEvent* event) override {
            QWidget::changeEvent(event);
            if (event->type() != QEvent::StyleChange) return;
            qDeleteAll(findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
            new QLabel(QStringLiteral("\u00e9t\u00e9"), this);
        }
    };
    auto* rows = new Rebuilding(&window);
    layout->addWidget(rows);
    for (int n = 0; n < 5; ++n) new QLabel(QStringLiteral("row"), rows);
    window.show();
    for (const AppAppearance appearance : {AppAppearance::dark, AppAppearance::light}) {
        QPointer<QDialog> dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        new QPushButton(QStringLiteral("Close"), dialog);
        dialog->show();
        dialog->close();
        AppAppearances::apply(appearance);
        QObject::connect(dialog, &QObject::destroyed, [appearance] {
            AppAppearances::apply(appearance == AppAppearance::dark ? AppAppearance::light : AppAppearance::dark);
        });
        ASSERT_TRUE(test::waitFor([&] { return dialog.isNull(); }));
    }
    AppAppearances::apply(AppAppearance::light);
    EXPECT_EQ(rows->findChildren<QLabel*>().size(), 1);
}

namespace {

// The desktop portal's settings as far as the appearance reads them, on the test's own thread: it
// holds each question until the test answers, so the test sees what the application does meanwhile.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))) {
        bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override {
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }
    // The colour scheme: 1 asks for dark, 0 for nothing in particular. The portal wraps Read's value
    // in a second variant.
    void answer(uint scheme) {
        const QVariant value = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))));
        for (const QDBusMessage& question : std::exchange(held, {})) bus.send(question.createReply(value));
    }

    std::atomic<int> asked = 0;
    QList<QDBusMessage> held;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) ++asked;
        setDelayedReply(true);
        held.append(message());
        return {};
    }

private:
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    QDBusConnection bus;
};

} // namespace

TEST(Appearance, SystemTakesTheDesktopsSchemeWithoutWaitingForIt) {
    test::app();
    FakePortal portal;
    AppAppearances::apply(AppAppearance::system);
    EXPECT_FALSE(Theme::currentAppearance().dark);
    // The question reaches the portal on this same thread, so the application went on while it was out.
    ASSERT_TRUE(test::waitFor([&] { return portal.asked == 1; }));
    EXPECT_FALSE(Theme::currentAppearance().dark);
    portal.answer(1);
    ASSERT_TRUE(test::waitFor([] { return Theme::currentAppearance().dark; }));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::resolve({true, false}, Theme::Color::background));

    // A chosen appearance stays, and an answer that comes after the choice is not taken.
    AppAppearances::apply(AppAppearance::system);
    ASSERT_TRUE(test::waitFor([&] { return portal.asked == 2; }));
    AppAppearances::apply(AppAppearance::light);
    portal.answer(1);
    QTest::qWait(100);
    EXPECT_FALSE(Theme::currentAppearance().dark);

    // The desktop says light again, so the tests that follow start from it.
    AppAppearances::apply(AppAppearance::system);
    ASSERT_TRUE(test::waitFor([&] { return portal.asked == 3; }));
    portal.answer(0);
    ASSERT_TRUE(test::waitFor([] { return !Theme::currentAppearance().dark; }));
    AppAppearances::apply(AppAppearance::light);
}

// The question asked as the application starts, on a thread of its own: the first apply takes its
// answer, so that the first frame is drawn in it, and asks no more; a portal that answers only once
// the first apply has waited its moment is followed when it does, the scheme last told standing
// until then.
TEST(Appearance, TheFirstApplyTakesTheSchemeAskedAtTheStartAndFollowsOneThatComesLate) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    FakePortal portal;
    QThread serving;
    portal.moveToThread(&serving);
    serving.start();
    const auto answer = [&](uint scheme) {
        QMetaObject::invokeMethod(
            &portal, [&portal, scheme] { portal.answer(scheme); }, Qt::BlockingQueuedConnection);
    };
    {
        const AppAppearances::EarlyDesktopScheme early;
        ASSERT_TRUE(test::waitFor([&] { return portal.asked == 1; })) << "the question never reached the portal";
        answer(1);
        AppAppearances::apply(AppAppearance::system);
        EXPECT_TRUE(Theme::currentAppearance().dark) << "the first apply did not take the answer";
        QTest::qWait(50);
        EXPECT_EQ(portal.asked, 1);
    }
    AppAppearances::apply(AppAppearance::light);
    {
        const AppAppearances::EarlyDesktopScheme early;
        ASSERT_TRUE(test::waitFor([&] { return portal.asked == 2; })) << "the question never reached the portal";
        AppAppearances::apply(AppAppearance::system);
        EXPECT_TRUE(Theme::currentAppearance().dark) << "the scheme last told stands until the portal answers";
        answer(0);
        EXPECT_TRUE(test::waitFor([] { return !Theme::currentAppearance().dark; }))
            << "the late answer was not followed";
        EXPECT_EQ(portal.asked, 2);
    }
    QThread* here = QThread::currentThread();
    QMetaObject::invokeMethod(
        &portal, [&portal, here] { portal.moveToThread(here); }, Qt::BlockingQueuedConnection);
    serving.quit();
    serving.wait();
    AppAppearances::apply(AppAppearance::light);
}

// The menu bar's button for the menus that don't fit is the theme's chevron, in its muted ink in
// light and dark.
TEST(Appearance, TheMenuBarsOverflowButtonIsTheThemesChevron) {
    test::app();
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearances::apply(appearance);
        QMainWindow window;
        const QIcon icon =
            window.style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.menuBar());
        const QImage picture = icon.pixmap(QSize(16, 16), 1.0).toImage();
        const QImage chevron = symbolPixmap(QStringLiteral("chevron.right"), Theme::mutedForeground(), 16).toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.convertToFormat(QImage::Format_ARGB32), chevron.convertToFormat(QImage::Format_ARGB32))
            << "appearance " << qPrintable(AppAppearances::rawValue(appearance));
        int inked = 0;
        for (int y = 0; y < chevron.height(); ++y)
            for (int x = 0; x < chevron.width(); ++x) inked += chevron.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(inked, 4) << "the chevron drew nothing";
    }
    AppAppearances::apply(AppAppearance::light);
}

TEST(ShellParts, BrandMarkKbdAndSymbols) {
    test::app();
    EXPECT_NEAR(BrandMark::cornerRadius(28), 6.29, 0.01);
    EXPECT_NEAR(BrandMark::pictureSide(28), 34.8, 0.05);
    EXPECT_NE(BrandMark::brandGradient(true).first, BrandMark::brandGradient(false).first);
    BrandMark mark(28);
    const QImage image = mark.grab().toImage();
    EXPECT_EQ(image.size(), QSize(28, 28) * image.devicePixelRatio());
    const QImage house = symbolPixmap(QStringLiteral("house"), Qt::red, 16).toImage();
    bool inked = false;
    for (int y = 0; y < house.height() && !inked; ++y)
        for (int x = 0; x < house.width() && !inked; ++x) inked = qAlpha(house.pixel(x, y)) > 0;
    EXPECT_TRUE(inked) << "the symbolic icon set is missing";
    BusyView busy(QStringLiteral("Erasing everything\u2026"));
    busy.show();
    EXPECT_EQ(lastAnnouncement(), QStringLiteral("Erasing everything\u2026"));
    EXPECT_EQ(busy.objectName(), QStringLiteral("busy.view"));
}

TEST(CopyBanner, TextsNameTheOriginalOrSayAnotherDocument) {
    auto unnamed = CopyBanner::texts(std::nullopt, std::nullopt);
    EXPECT_EQ(unnamed.title, QStringLiteral("This may be a copy of \u201Canother document\u201D"));
    EXPECT_FALSE(unnamed.detail);
    EXPECT_EQ(unnamed.deleteHelp, QStringLiteral("Deletes this copy; the original stays"));
    auto named = CopyBanner::texts(QStringLiteral("Invoice 12"), QStringLiteral("the same email and attachment"));
    EXPECT_EQ(named.title, QStringLiteral("This may be a copy of \u201CInvoice 12\u201D"));
    EXPECT_EQ(named.detail, QStringLiteral("They match: the same email and attachment."));
    EXPECT_EQ(named.deleteHelp, QStringLiteral("Deletes this copy; \u201CInvoice 12\u201D stays"));
}

TEST(CopyBanner, CompareHandsThePairToTheDuplicatesPage) {
    test::app();
    std::optional<ShellPage> shown;
    auto connection = QObject::connect(&AppNotifications::shared(), &AppNotifications::showPage,
                                       [&shown](ShellPage page) { shown = page; });
    int kept = 0;
    CopyBanner banner(
        77, QStringLiteral("Invoice 12"), std::nullopt, [&kept] { ++kept; }, [] {});
    auto* compare = banner.findChild<QPushButton*>();
    ASSERT_TRUE(compare);
    EXPECT_EQ(compare->text(), QStringLiteral("Compare"));
    QTest::mouseClick(compare, Qt::LeftButton);
    EXPECT_EQ(CopyBanner::pendingCompare(), 77);
    EXPECT_EQ(shown, ShellPage::duplicates);
    QObject::disconnect(connection);
}

TEST(SmallNotices, SavedCopyStripAndSourcesChangedLine) {
    test::app();
    int dismissed = 0;
    SavedCopyStrip strip(QStringLiteral("/home/me/Exports/Invoice 2024.pdf"), [&dismissed] { ++dismissed; });
    QStringList texts;
    for (auto* label : strip.findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Saved Invoice 2024.pdf")));
    for (auto* button : strip.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Dismiss")) button->click();
    EXPECT_EQ(dismissed, 1);
    SourcesChangedLine without({});
    EXPECT_FALSE(without.findChild<QPushButton*>(QStringLiteral("notebook.makeAgain"))->isEnabled());
    int made = 0;
    SourcesChangedLine with([&made] { ++made; });
    with.findChild<QPushButton*>(QStringLiteral("notebook.makeAgain"))->click();
    EXPECT_EQ(made, 1);
}

TEST(Rows, CheckRowTogglesAndFilterRowWraps) {
    test::app();
    CheckRow row(QStringLiteral("Keep a copy"), false);
    row.resize(300, 30);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_TRUE(row.isOn());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_FALSE(row.isOn());
    auto* a = new QPushButton(QStringLiteral("All accounts and cards"));
    auto* b = new QPushButton(QStringLiteral("This month and the one before"));
    QWidget host;
    FilterRow filters(a, b, &host);
    filters.resize(1000, 40);
    host.show();
    EXPECT_FALSE(filters.isTwoLines());
    filters.resize(200, 80);
    QApplication::processEvents();
    EXPECT_TRUE(filters.isTwoLines());
}

TEST(SelectAllScope, CtrlATakesTheListOnlyWhileEnabled) {
    test::app();
    QWidget list;
    bool enabled = true;
    int selected = 0;
    selectAllScope(
        &list, [&enabled] { return enabled; }, [&selected] { ++selected; });
    list.show();
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selected, 1);
    enabled = false;
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected, 1);
}

TEST(PrintReportButton, OffersPrintToTheMenusWhileShown) {
    test::app();
    QWidget window;
    auto* button = new PrintReportButton(
        QStringLiteral("Spending"), [] { return PaperReport{}; }, &window);
    window.show();
    auto* values = FocusedValues::of(&window);
    ASSERT_TRUE(values->documentActions);
    EXPECT_TRUE(static_cast<bool>(values->documentActions->printDocument));
    EXPECT_FALSE(static_cast<bool>(values->documentActions->exportCopy));
    button->hide();
    EXPECT_FALSE(values->documentActions);
}

TEST(PrintReportButton, WithoutADisplayWritesThePdfWhereAskedAndOnlyThere) {
    test::app();
    QTemporaryDir out;
    QWidget window;
    auto* button = new PrintReportButton(
        QStringLiteral("Spending"),
        [] {
            PaperReport report;
            report.blocks.push_back(PaperBlock::paragraph(QStringLiteral("Groceries 12.00")));
            return report;
        },
        &window);
    window.show();
    QSignalSpy printed(button, &PrintReportButton::printed);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(printed.count(), 1);
    EXPECT_FALSE(printed[0][0].toBool());
    EXPECT_TRUE(QDir(out.path()).isEmpty()) << "without a destination nothing is printed";
    qputenv("QOR_PRINT_TO", out.path().toUtf8());
    QTest::mouseClick(button, Qt::LeftButton);
    qunsetenv("QOR_PRINT_TO");
    ASSERT_TRUE(test::waitFor([&] { return printed.count() == 2; }, 20000));
    EXPECT_TRUE(printed[1][0].toBool());
    QFile pdf(QDir(out.path()).filePath(QStringLiteral("Spending.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf.fileName(), QStringLiteral("-")});
    if (!text.waitForFinished(20000) || text.exitCode() != 0) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Groceries 12.00")));
}

TEST(TextHelpers, TextCappedAtTwoLinesEndsInAnEllipsisOnlyWhenItGoesOn) {
    test::app();
    const QFont font = appCaptionFont();
    const QFontMetrics metrics(font);
    const QString shortText = QStringLiteral("Bank statement");
    EXPECT_EQ(elidedToLines(shortText, font, 192, 2), shortText);
    const QString longText =
        QStringLiteral("Oakline Plumbing\u2019s invoice 2026-0318 to Dana Whitlow for the repair of the boiler "
                       "at 42 Maple Street, Gr\u00FCnwald, with parts and two hours of labour");
    const QStringList lines = elidedToLines(longText, font, 192, 2).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(longText.startsWith(lines[0]));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), 192) << line.toStdString();
}

// A wrapped label that keeps its heights answers as a label made afresh with the same settings,
// after each change that moves its lines: the text, the font, its margin, indent or contents
// margins, the wrapping and the text's format.
TEST(TextHelpers, AMeasuredLabelAnswersAsAFreshLabelAfterEachChange) {
    test::app();
    const QString text = QStringLiteral("Choose a password. Your documents are encrypted with it on this computer.");
    MeasuredLabel measured(text);
    QLabel fresh(text);
    const struct {
        const char* what;
        std::function<void(QLabel&)> change;
    } changes[] = {
        {"wrapped", [](QLabel& l) { l.setWordWrap(true); }},
        {"longer text",
         [&text](QLabel& l) { l.setText(text + QStringLiteral(" It asks for it each time it unlocks.")); }},
        {"larger font", [](QLabel& l) { l.setFont(appFont(22)); }},
        {"margin", [](QLabel& l) { l.setMargin(9); }},
        {"indent", [](QLabel& l) { l.setIndent(40); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(30, 4, 30, 4); }},
        {"rich text",
         [](QLabel& l) { l.setText(QStringLiteral("<b>Choose</b> a password for <i>this</i> library.")); }},
        {"one line", [](QLabel& l) { l.setWordWrap(false); }},
    };
    for (const auto& c : changes) {
        c.change(measured);
        c.change(fresh);
        for (const int width : {140, 260, 140, 400, 260})
            EXPECT_EQ(measured.heightForWidth(width), fresh.heightForWidth(width)) << c.what << " at " << width;
    }
}

// An elided line asks for its whole text up to its widest width, is cut with its mode at the width
// its row gives and never past the widest, shows its whole text as its tooltip, and measures again
// with a new font.
TEST(ToneLabel, AnElidedLineKeepsToItsRowAndItsWidest) {
    test::app();
    const QString name =
        QStringLiteral("Abrechnung der Nebenkosten f\u00FCr die Wohnung in der Lindenstra\u00DFe 14.pdf");
    const QFontMetrics metrics(appBodyFont());
    const int whole = metrics.horizontalAdvance(name);
    struct Case {
        Qt::TextElideMode mode;
        int widest, given;
        bool cut, keepsEnd;
    } cases[] = {
        {Qt::ElideRight, 0, whole + 40, false, true},          {Qt::ElideRight, 0, whole / 2, true, false},
        {Qt::ElideMiddle, 0, whole / 2, true, true},           {Qt::ElideRight, whole / 3, whole + 40, true, false},
        {Qt::ElideMiddle, whole * 2, whole + 40, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", widest " << c.widest << ", given " << c.given);
        QWidget row;
        auto* line = new QHBoxLayout(&row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* label = new ToneLabel(name, appBodyFont(), Theme::foreground, &row);
        label->setElided(c.mode, c.widest);
        line->addWidget(label, 1);
        if (c.widest > 0) {
            EXPECT_NEAR(label->sizeHint().width(), std::min(whole, c.widest), 2);
        }
        EXPECT_LT(label->minimumSizeHint().width(), whole / 4);
        row.resize(c.given, 40);
        row.show();
        ASSERT_TRUE(test::waitFor([&] { return label->width() >= c.given - 2; }, 5000)) << label->width();
        const QString shown = label->text();
        EXPECT_EQ(label->toolTip(), name);
        const int room = c.widest > 0 ? std::min(c.widest, label->width()) : label->width();
        EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
        if (!c.cut) {
            EXPECT_EQ(shown, name);
            continue;
        }
        EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.startsWith(name.left(4))) << shown.toStdString();
        EXPECT_EQ(shown.endsWith(name.right(4)), c.keepsEnd) << shown.toStdString();
        QFont smaller = appBodyFont();
        smaller.setPixelSize(8);
        label->setFont(smaller);
        EXPECT_GT(label->text().size(), shown.size()) << "a smaller font shows more of the text";
    }
}

TEST(Buttons, AnAmpersandInATitleIsShownNotTakenAsAMnemonic) {
    test::app();
    QPushButton* button = makeButton(QStringLiteral("Keep Q&A"), ButtonVariant::outline, true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QStringLiteral("Keep Q&A"));
    SectionPicker picker(QStringLiteral("View"), {QStringLiteral("Bills & Receipts")});
    auto* segment = picker.findChild<QPushButton*>();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(segment)->text(QAccessible::Name),
              QStringLiteral("Bills & Receipts"));
    delete button;
}

namespace {

// A desktop that puts a cross on Cancel and a tick on OK, as some do.
class IconedButtonsStyle : public QProxyStyle {
public:
    IconedButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// A question's buttons are words whatever the desktop draws on its own, and its box leaves its
// title room in the window system's title bar, beside the window's icon and three buttons; a title
// longer than the screen takes no more than the box's widest, and its buttons stay inside it.
TEST(Dialogs, AQuestionsButtonsAreWordsAndItsBoxHasRoomForItsTitle) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    IconedButtonsStyle desktop;
    ThemeStyle ours(new IconedButtonsStyle);
    QDialogButtonBox theirs;
    theirs.setStyle(&desktop);
    ASSERT_FALSE(theirs.addButton(QDialogButtonBox::Cancel)->icon().isNull()) << "the desktop draws no icons";
    QDialogButtonBox buttons;
    buttons.setStyle(&ours);
    for (const auto which : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok, QDialogButtonBox::Save})
        EXPECT_TRUE(buttons.addButton(which)->icon().isNull()) << buttons.button(which)->text().toStdString();

    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleBar = 4 * 28 + 2 * 16; // the window's icon and three buttons of 28 pixels, with margins
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const QString& title : {QStringLiteral("Read This Document Again?"), QString(400, QLatin1Char('W'))}) {
        QMessageBox box(QMessageBox::Question, title, title, QMessageBox::Cancel);
        box.setInformativeText(QStringLiteral("What was read is replaced by a new reading with the current AI "
                                              "models, which can take several minutes. A corrected date or figure "
                                              "stays."));
        box.addButton(QStringLiteral("Read Again"), QMessageBox::AcceptRole);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // Qt keeps a message box on a screen over 1024 wide to the screen less 480, up to 1000.
        const int widest = screen <= 1024 ? screen * 9 / 10 : std::min(screen - 480, 1000);
        const int wanted = std::min(QFontMetrics(bold).horizontalAdvance(title) + titleBar, widest);
        EXPECT_GE(box.width(), wanted) << title.size() << " characters";
        EXPECT_LE(box.width(), screen) << title.size() << " characters";
        for (const QAbstractButton* button : box.buttons()) {
            const QRect inBox(button->mapTo(&box, QPoint(0, 0)), button->size());
            EXPECT_TRUE(box.rect().contains(inBox))
                << title.size() << " characters: \"" << button->text().toStdString() << "\" from " << inBox.left()
                << " to " << inBox.right() << " in a box " << box.width() << " wide";
        }
    }
}

namespace {

const std::pair<const char*, AppAppearance> lightAndDark[] = {{"light", AppAppearance::light},
                                                              {"dark", AppAppearance::dark}};

} // namespace

TEST(CheckBox, ItsBoxAndMarkStandOutInLightAndDark) {
    test::app();
    for (const auto& [name, appearance] : lightAndDark) {
        AppAppearances::apply(appearance);
        QCheckBox box(QStringLiteral("Show Quorrel in the system tray"));
        box.resize(box.sizeHint());
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        const QRect leftEdge(indicator.left(), indicator.top() + 4, 2, indicator.height() - 8);
        EXPECT_GE(test::strongestContrast(box.grab().toImage(), leftEdge, Theme::background()), 3.0) << name;
        box.setChecked(true);
        const QImage checked = box.grab().toImage();
        EXPECT_GE(test::strongestContrast(checked, leftEdge, Theme::background()), 3.0) << name;
        EXPECT_GE(test::strongestContrast(checked, indicator.adjusted(3, 3, -3, -3), Theme::color(Theme::checkedFill)),
                  3.0)
            << "the check mark, " << name;
    }
    AppAppearances::apply(AppAppearance::light);
}

// A primary button's title and symbol reach 4.5:1 on its fill in either appearance, the symbol
// too when the appearance changes after the button was made.
TEST(Buttons, APrimaryButtonsTitleAndSymbolStandOutOnItsFill) {
    test::app();
    AppAppearances::apply(AppAppearance::light);
    QPushButton* titled = makeButton(QStringLiteral("Save"), ButtonVariant::primary, false);
    QPushButton* symbol = makeButton(QString(), ButtonVariant::primary, false);
    setButtonSymbol(symbol, QStringLiteral("plus"));
    for (const auto& [name, appearance] : lightAndDark) {
        AppAppearances::apply(appearance);
        for (QPushButton* button : {titled, symbol}) {
            button->resize(button->sizeHint());
            const QImage image = button->grab().toImage();
            EXPECT_GE(test::strongestContrast(image, image.rect().adjusted(6, 6, -6, -6), Theme::accent()), 4.5)
                << (button == titled ? "the title, " : "the symbol, ") << name;
        }
    }
    AppAppearances::apply(AppAppearance::light);
    delete titled;
    delete symbol;
}

TEST(ComboBox, ItsFrameRunsUnbrokenPastTheArrow) {
    test::app();
    for (const auto& [name, appearance] : lightAndDark) {
        AppAppearances::apply(appearance);
        QComboBox combo;
        combo.addItems({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")});
        combo.resize(240, combo.sizeHint().height());
        const QImage image = combo.grab().toImage();
        const int w = image.width();
        const int h = image.height();
        // One rounded frame at the edge; no second, square frame drawn inside it around the arrow.
        for (int y = 8; y < h - 8; ++y) {
            EXPECT_GE(test::strongestContrast(image, QRect(w - 2, y, 2, 1), Theme::background()), 3.0)
                << name << ", edge row " << y;
            EXPECT_LT(test::strongestContrast(image, QRect(w - 5, y, 3, 1), Theme::background()), 1.5)
                << name << ", inside row " << y;
        }
        EXPECT_LT(test::strongestContrast(image, QRect(w - 40, h - 5, 32, 3), Theme::background()), 1.5)
            << name << ", inside the bottom edge";
        EXPECT_GT(test::strongestContrast(image, QRect(w - 28, 4, 22, h - 8), Theme::background()), 3.0)
            << "the arrow, " << name;
    }
    AppAppearances::apply(AppAppearance::light);
}

// A text area (an event's Notes, a todo's Description) and a day field, enabled and not, show their
// edge in either appearance: the style's own frame is drawn in a shade of the window's colour,
// which in dark is black on near black.
TEST(Fields, TextAreasAndDayFieldsShowTheirEdgeInLightAndDark) {
    test::app();
    for (const auto& [name, appearance] : lightAndDark) {
        AppAppearances::apply(appearance);
        for (const bool enabled : {true, false}) {
            QPlainTextEdit area;
            area.setPlainText(QStringLiteral("Bring the lease"));
            area.resize(240, 64);
            QSpinBox day;
            day.setRange(1, 31);
            day.resize(72, 36);
            for (QWidget* field : std::initializer_list<QWidget*>{&area, &day}) {
                field->setEnabled(enabled);
                const QImage image = field->grab().toImage();
                const int h = image.height();
                const QColor inside = image.pixelColor(image.width() / 2, h - 4);
                EXPECT_GE(test::strongestContrast(image, QRect(0, 8, 2, h - 16), inside), 1.2)
                    << name << (enabled ? ", enabled " : ", disabled ") << field->metaObject()->className();
            }
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

// A field with the keyboard focus shows it by its border, a day field and a number field as a text
// field does: none of them takes a focus ring, so a day field Tabbed into showed nothing.
TEST(Fields, AFocusedFieldShowsItByItsBorderInLightAndDark) {
    test::app();
    for (const auto& [name, appearance] : lightAndDark) {
        SCOPED_TRACE(name);
        AppAppearances::apply(appearance);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* text = new QLineEdit(QStringLiteral("Miete"), &window);
        auto* day = new QDateEdit(QDate(2026, 3, 10), &window);
        day->setProperty("role", QStringLiteral("dateField"));
        day->setCalendarPopup(true);
        auto* count = new QSpinBox(&window);
        auto* elsewhere = new QPushButton(QStringLiteral("Weiter"), &window);
        for (QWidget* part : std::initializer_list<QWidget*>{text, day, count, elsewhere}) column->addWidget(part);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto edge = [](QWidget* field) {
            QCoreApplication::processEvents();
            const QImage image = field->grab().toImage();
            return image.pixelColor(QPoint(1, field->height() / 2) * image.devicePixelRatio()).name();
        };
        for (QWidget* field : std::initializer_list<QWidget*>{text, day, count}) {
            elsewhere->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(test::waitFor([&] { return elsewhere->hasFocus(); }));
            const QString resting = edge(field);
            field->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(test::waitFor([&] { return field->hasFocus(); }));
            EXPECT_EQ(edge(field), Theme::accentStrong().name())
                << field->metaObject()->className() << " shows its focus as " << resting.toStdString();
        }
    }
    AppAppearances::apply(AppAppearance::light);
}

// A day field's calendar is drawn in the theme's colours in either appearance and after each
// switch: no colour but the accent's (Qt draws weekends red and the month arrows as green
// pictures), the days on the page's background and the month bar's title readable on its bar. Its
// pop-up stands out from the page by a one-pixel edge in the theme's border colour on all four
// sides, which costs the calendar no row of days.
TEST(Fields, ADayFieldsCalendarTakesTheThemeInLightAndDark) {
    test::app();
    QWidget window;
    auto* day = new QDateEdit(QDate(2026, 3, 10), &window);
    day->setProperty("role", QStringLiteral("dateField"));
    day->setCalendarPopup(true);
    window.resize(320, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto hueApart = [](int a, int b) { return std::min(std::abs(a - b), 360 - std::abs(a - b)); };
    for (const auto& [name, appearance] : {lightAndDark[0], lightAndDark[1], lightAndDark[0]}) {
        SCOPED_TRACE(name);
        AppAppearances::apply(appearance);
        ASSERT_TRUE(test::waitFor([&] { return window.updatesEnabled(); }));
        QTest::mouseClick(day, Qt::LeftButton, {}, QPoint(day->width() - 10, day->height() / 2));
        QCalendarWidget* calendar = day->calendarWidget();
        ASSERT_TRUE(test::waitFor([&] { return calendar->isVisible(); }, 5000)) << "the arrow opened no calendar";
        QCoreApplication::processEvents();
        const QImage shot = calendar->grab().toImage();
        if (const QString shots = qEnvironmentVariable("QOR_SHOTS"); !shots.isEmpty())
            shot.save(shots + QStringLiteral("/calendar-%1.png").arg(QString::fromLatin1(name)));
        const int accent = Theme::accent().hsvHue();
        int foreign = 0;
        QColor first;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel.hsvSaturation() < 90 || pixel.value() < 110 || hueApart(pixel.hsvHue(), accent) <= 30)
                    continue;
                if (foreign++ == 0) first = pixel;
            }
        EXPECT_EQ(foreign, 0) << "pixels of another colour, the first " << first.name().toStdString() << " at hue "
                              << first.hsvHue() << " (the accent's " << accent << ")";
        auto* days = calendar->findChild<QAbstractItemView*>();
        ASSERT_TRUE(days);
        const QPoint corner = days->viewport()->mapTo(calendar, QPoint(2, days->viewport()->height() - 2));
        EXPECT_EQ(shot.pixelColor(corner).name(), Theme::background().name());
        auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(bar && month);
        const QRect title(month->mapTo(calendar, QPoint()), month->size());
        const QColor behind = shot.pixelColor(bar->mapTo(calendar, QPoint(bar->width() / 2, 1)));
        EXPECT_GE(test::strongestContrast(shot, title, behind), Theme::textContrastMinimum)
            << "the month on its bar " << behind.name().toStdString();

        QWidget* popup = calendar->window();
        ASSERT_NE(popup, &window);
        const QImage framed = popup->grab().toImage();
        const int w = framed.width(), h = framed.height();
        const QString edge = Theme::border().name();
        for (const QPoint& at : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2),
                                 QPoint(0, 0), QPoint(w - 1, h - 1)})
            EXPECT_EQ(framed.pixelColor(at).name(), edge)
                << "at " << at.x() << "," << at.y() << " of " << w << "x" << h;
        EXPECT_EQ(calendar->geometry(), popup->rect().adjusted(1, 1, -1, -1)) << "the calendar inside the edge";
        EXPECT_GE(calendar->height(), calendar->sizeHint().height()) << "the calendar is cut";
        const QRect lastRow = days->visualRect(days->model()->index(days->model()->rowCount() - 1, 0));
        EXPECT_LE(days->viewport()->mapTo(popup, lastRow.bottomLeft()).y(), h - 2) << "the last row is cut";
        popup->hide();
    }
}

// Each step button of a spin box shows its arrow in either appearance, at 1x and 2x, enabled and
// not: a style sheet that draws the box's frame leaves its buttons to a bevel with no arrow.
TEST(SpinBox, EachStepButtonShowsItsArrowInLightAndDarkAtEachScale) {
    test::app();
    const QString shots = qEnvironmentVariable("QOR_SHOTS");
    for (const auto& [name, appearance] : lightAndDark) {
        AppAppearances::apply(appearance);
        QSpinBox day;
        day.setRange(1, 31);
        day.setValue(15);
        day.setAlignment(Qt::AlignRight);
        day.resize(72, 36);
        QDoubleSpinBox share;
        share.setValue(12.5);
        share.resize(96, 36);
        QTimeEdit time(QTime(8, 30));
        time.resize(120, 36);
        // Only the arrows, beside a field of its own, as a calendar's Repeat every has it.
        QSpinBox arrows;
        arrows.setRange(1, 365);
        arrows.setValue(5);
        arrows.resize(20, 36);
        for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{&day, &share, &time, &arrows})
            for (const bool enabled : {true, false}) {
                box->setEnabled(enabled);
                box->ensurePolished();
                QStyleOptionSpinBox option;
                option.initFrom(box);
                option.frame = true;
                option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                                     QStyle::SC_SpinBoxDown;
                option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                const QString what = QStringLiteral("%1, %2, %3")
                                         .arg(box->metaObject()->className(), name, enabled ? "enabled" : "disabled");
                for (const int scale : {1, 2}) {
                    QImage image(box->size() * scale, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(scale);
                    image.fill(Theme::background());
                    box->render(&image);
                    if (!shots.isEmpty())
                        image.save(
                            QDir(shots).filePath(QStringLiteral("spin-%1-%2-%3-%4-%5x.png")
                                                     .arg(box->metaObject()->className(), name, enabled ? "on" : "off")
                                                     .arg(box->width())
                                                     .arg(scale)));
                    const QColor field = image.pixelColor(scale * 3, image.height() / 2);
                    for (const auto sub : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                        const QRect button = box->style()->subControlRect(QStyle::CC_SpinBox, &option, sub, box);
                        ASSERT_TRUE(box->rect().contains(button)) << what.toStdString();
                        const QRect inside(button.topLeft() * scale, button.size() * scale);
                        EXPECT_GE(test::strongestContrast(image, inside.adjusted(2, 1, -2, -1), field),
                                  enabled ? 3.0 : 1.6)
                            << (sub == QStyle::SC_SpinBoxUp ? "up, " : "down, ") << what.toStdString() << " at "
                            << scale << "x";
                    }
                }
            }
    }
    AppAppearances::apply(AppAppearance::light);
}

#include "ControlsTests.moc"

// A measured text answers each width as a plain label of the same text, font and margins would,
// after each change of them: no height kept from before a change is given for the text after it.
TEST(MeasuredLabel, EachHeightIsThatOfThePlainLabelAfterEachChange) {
    test::app();
    QWidget window;
    auto* measured = new MeasuredLabel(QStringLiteral("Kurz"), &window);
    auto* plain = new QLabel(QStringLiteral("Kurz"), &window);
    for (QLabel* label : {static_cast<QLabel*>(measured), plain}) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setFont(appBodyFont());
    }
    const QString longer = QStringLiteral("Was nach den Kosten der verkauften Waren von jedem Euro der "
                                          "Ums\u00e4tze bleibt, Zeile um Zeile umbrochen.");
    const std::vector<std::pair<const char*, std::function<void(QLabel*)>>> changes = {
        {"as made", [](QLabel*) {}},
        {"a longer text", [&](QLabel* label) { label->setText(longer); }},
        {"a larger font", [](QLabel* label) { label->setFont(appFont(22)); }},
        {"wider margins", [](QLabel* label) { label->setContentsMargins(30, 4, 30, 4); }},
        {"a margin", [](QLabel* label) { label->setMargin(9); }},
        {"an indent", [](QLabel* label) { label->setIndent(40); }},
        {"no wrapping", [](QLabel* label) { label->setWordWrap(false); }},
        {"a text with markup", [](QLabel* label) { label->setText(QStringLiteral("Eins<br>Zwei<br>Drei")); }},
        {"the markup read as rich text", [](QLabel* label) { label->setTextFormat(Qt::RichText); }},
        {"a shorter text", [](QLabel* label) { label->setText(QStringLiteral("Kurz")); }},
    };
    for (const auto& [what, change] : changes) {
        change(measured);
        change(plain);
        for (const int width : {120, 260, 120, 600})
            EXPECT_EQ(measured->heightForWidth(width), plain->heightForWidth(width)) << what << " at " << width;
    }
}
