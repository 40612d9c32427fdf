#include "appearance/AppStyle.h"

#include "appcore/AppSettings.h"
#include "appearance/FirstScreenStyle.h"
#include "appearance/FocusRing.h"
#include "appearance/PlaceholderTone.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "appearance/ThemeStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFontDatabase>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qor {

void paintCardOutline(QWidget* widget) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius, Theme::cardRadius);
}

QPalette themePalette() {
    QPalette p;
    p.setColor(QPalette::Window, Theme::background());
    p.setColor(QPalette::WindowText, Theme::foreground());
    p.setColor(QPalette::Base, Theme::background());
    p.setColor(QPalette::AlternateBase, Theme::muted());
    p.setColor(QPalette::Text, Theme::foreground());
    p.setColor(QPalette::PlaceholderText, Theme::mutedForeground());
    p.setColor(QPalette::Button, Theme::background());
    p.setColor(QPalette::ButtonText, Theme::foreground());
    p.setColor(QPalette::Highlight, Theme::color(Theme::selectedRowFill));
    p.setColor(QPalette::HighlightedText, Theme::color(Theme::selectedRowText));
    p.setColor(QPalette::Link, Theme::accent());
    p.setColor(QPalette::ToolTipBase, Theme::foreground());
    p.setColor(QPalette::ToolTipText, Theme::background());
    p.setColor(QPalette::Mid, Theme::border());
    p.setColor(QPalette::Dark, Theme::strongBorder());
    p.setColor(QPalette::Disabled, QPalette::Text, Theme::mutedForeground());
    p.setColor(QPalette::Disabled, QPalette::WindowText, Theme::mutedForeground());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Theme::mutedForeground());
    return p;
}

namespace AppAppearances {

QString rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("system");
}

AppAppearance fromRawValue(const QString& raw) {
    if (raw == QLatin1String("dark")) return AppAppearance::dark;
    if (raw == QLatin1String("light")) return AppAppearance::light;
    return AppAppearance::system;
}

AppAppearance stored() { return fromRawValue(AppSettings::shared().value(SettingKeys::appearance).toString()); }

namespace {

constexpr const char* pageStackProperty = "qorPageStack";
constexpr const char* sheetWhileBuiltProperty = "qorSheetWhileBuilt";
constexpr const char* sheetWholeProperty = "qorSheetWhole";

// The style sheet is set on the widgets of each window, not on the application: a new sheet on the
// application makes Qt restyle every widget of the process once for each widget above it, hidden
// ones too, while a widget's sheet restyles that widget's own tree once. Within a window the sheet
// is held by each stacked page (a tab too), and by each part of the window beside the pages, so
// that a page not shown takes a switch when it is next shown. A widget that holds pages holds no
// sheet of its own and draws with the palette's colours: the sheet gives such containers nothing
// else. A window with a parent takes its parent's sheet where that parent holds one.
class WindowSheets : public QObject {
public:
    static WindowSheets& shared() {
        static auto* sheets = [] {
            auto* s = new WindowSheets;
            QCoreApplication::instance()->installEventFilter(s);
            return s;
        }();
        return *sheets;
    }

    // Before the palette changes: the window in use takes the new look at once, and each other
    // shown window waits, unpainted, for a turn of the event loop of its own, so that no one turn
    // restyles and paints them all. Each window paints again in the turn after its restyle, so
    // that no turn both restyles and paints a window. A hidden window styled before takes the new
    // look at once too, as it may be drawn without being shown (a grab, a print); one never
    // styled takes it when polished.
    void hold() {
        waiting.clear();
        parts.clear();
        restyled = nullptr;
        for (const QPointer<QWidget>& window : std::exchange(held, {}))
            if (window) paintAgain(window);
        QWidget* inUse = QApplication::activeWindow();
        while (inUse && inUse->parentWidget()) inUse = inUse->parentWidget()->window();
        if (inUse && !inUse->isVisible()) inUse = nullptr;
        hidden.clear();
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows)
            if (!inUse && !window->parentWidget() && window->isVisible()) inUse = window;
        if (inUse) hold(inUse);
        for (QWidget* window : windows) {
            if (window->parentWidget() || window == inUse) continue;
            if (window->isVisible())
                hold(window);
            else if (roots.contains(window))
                hidden.append(window);
        }
    }

    int making = 0;

    // A page stack made inside a part that holds the sheet: the part hands the sheet on to its own
    // parts, as one placed with the stack already in it would have, so that a switch restyles the
    // pages shown rather than every page the part comes to hold.
    void pagesMade(QWidget* stack) {
        QWidget* holder = stack->parentWidget() ? holderOf(stack->parentWidget()) : nullptr;
        if (!holder || sheet.isEmpty() || holder->property(sheetWholeProperty).toBool()) return;
        const auto found = styled.find(holder);
        const QString own = ownSheet(holder, *found);
        styled.erase(found);
        holder->setStyleSheet(own);
        spread(holder);
    }

    // A dialog polished while it was made takes the sheet now: no polish of its own is to come.
    void madeWhole(QWidget* dialog) {
        if (dialog->testAttribute(Qt::WA_WState_Polished) && !sheet.isEmpty()) place(dialog);
    }

    void restyle(const QString& next) {
        sheet = next;
        ++generation;
        // The window in use whole, now.
        followNext(true);
        for (const QPointer<QWidget>& window : std::exchange(hidden, {}))
            if (window && !window->isVisible()) followWindow(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Every object's events pass here, some from libraries built without type information:
        // the event is looked at before the object.
        if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::Paint && type != QEvent::ParentChange)
            return false;
        if (!watched->isWidgetType() || sheet.isEmpty()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Paint) {
            // Drawn while hidden, as a grab draws: the pages it shows take the switch first.
            if (!widget->isVisible()) catchUp(widget, true);
        } else if (type == QEvent::Show) {
            catchUp(widget, false);
        } else if (type == QEvent::Polish) {
            // A part polished while its window is still being built (measured for its size) holds
            // the sheet itself, so that it measures as it will show, until the window is polished
            // with its pages all in it and the part's holder takes the sheet over. One that holds
            // pages hands it on to its parts then, as its window would.
            if (polishingWindow || holderOf(widget)) return false;
            // A window marked so takes the sheet at its first part's polish: each part polished
            // before the window would otherwise read the whole sheet for itself. A dialog over it is
            // a window of its own: once the window has handed the sheet on to its parts, nothing
            // the dialog could take it from holds it, and it takes it itself below.
            if (QWidget* root = rootOf(widget);
                root->property(sheetWhileBuiltProperty).toBool() && widget->window() == root) {
                polishBeforeSheet(root);
                place(root);
                return false;
            }
            // Parts a dialog polishes while it is made wait for the dialog, which takes the sheet
            // whole at its first polish after.
            if (making) return false;
            if (QWidget* window = widget->window(); window->property(sheetWholeProperty).toBool()) {
                place(window);
                return false;
            }
            if (!widget->parentWidget() || roots.contains(rootOf(widget)))
                place(widget);
            else
                spread(widget);
        } else if (widget->testAttribute(Qt::WA_WState_Polished) || !widget->children().isEmpty()) {
            moved(widget);
        }
        return false;
    }

private:
    bool polishingWindow = false;

    struct Styled {
        quint64 generation = 0;
        QString own, set;
    };

    void hold(QWidget* window) {
        waiting.append(window);
        if (!window->updatesEnabled()) return;
        window->setUpdatesEnabled(false);
        held.append(window);
    }

    // A window's painting back. Qt keeps the widgets that asked to be painted while the window was
    // held, and asks for no paint again while it keeps them: an update asked for before the hold
    // (a combo box showing its new choice, which starts the switch) and taken while it lasted would
    // leave the window unpainted until something else painted it. The request that paints them.
    static void paintAgain(QWidget* window) {
        window->setUpdatesEnabled(true);
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

    // One step a turn: a window's parts restyled, a few each turn, then its painting back. A
    // window's restyling may close or delete another.
    void followNext(bool whole = false) {
        if (!parts.isEmpty())
            followParts(whole);
        else if (const QPointer<QWidget> done = std::exchange(restyled, nullptr); done && held.removeAll(done))
            paintAgain(done);
        else
            restyleNext(whole);
        if (restyled || !waiting.isEmpty()) followLater();
    }

    void followLater() {
        if (scheduled) return;
        scheduled = true;
        // A timer, not a posted call: the loop serves input and comes to rest between steps.
        QTimer::singleShot(1, this, [this] {
            scheduled = false;
            followNext();
        });
    }

    void restyleNext(bool whole) {
        while (!waiting.isEmpty()) {
            const QPointer<QWidget> window = waiting.takeFirst();
            if (!window) continue;
            if (roots.value(window) == generation) {
                if (held.removeAll(window)) paintAgain(window);
                continue;
            }
            parts = partsToFollow(window);
            restyled = window;
            followParts(whole);
            return;
        }
    }

    // About a frame's worth of restyling a turn, the window unpainted until its last part is
    // done, so that a page of many widgets does not hold input up for the whole of its window.
    void followParts(bool whole) {
        constexpr qint64 turnMs = 12;
        QElapsedTimer spent;
        spent.start();
        while (!parts.isEmpty()) {
            const QPointer<QWidget> part = parts.takeFirst();
            if (part) follow(part);
            if (!whole && spent.elapsed() >= turnMs) return;
        }
    }

    // A window takes the sheet polished: one that takes it unpolished has the sheet's rules read for
    // it then and again at its own polish, the whole sheet parsed each time.
    void polishBeforeSheet(QWidget* window) {
        if (window->testAttribute(Qt::WA_WState_Polished)) return;
        const QScopedValueRollback polishing(polishingWindow, true);
        window->ensurePolished();
    }

    static QWidget* rootOf(QWidget* widget) {
        while (QWidget* above = widget->parentWidget()) widget = above;
        return widget;
    }

    // The widget, or the nearest above it, that holds the sheet.
    QWidget* holderOf(QWidget* widget) const {
        for (; widget; widget = widget->parentWidget())
            if (styled.contains(widget)) return widget;
        return nullptr;
    }

    // Pages worth restyling on their own: a stack of a few widgets (a spinner and its label)
    // costs less restyled with what holds it than the sheet read once more for each of its parts.
    static bool holdsPages(const QWidget* widget) {
        constexpr qsizetype fewWidgets = 40;
        if (widget->property(sheetWholeProperty).toBool()) return false;
        if (widget->property(pageStackProperty).toBool()) return true;
        if (qobject_cast<const QStackedWidget*>(widget) && widget->findChildren<QWidget*>().size() >= fewWidgets)
            return true;
        for (const QObject* child : widget->children())
            if (child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow() &&
                holdsPages(static_cast<const QWidget*>(child)))
                return true;
        return false;
    }

    static bool above(const QWidget* widget, const QWidget* part) {
        for (part = part->parentWidget(); part; part = part->parentWidget())
            if (part == widget) return true;
        return false;
    }

    // Whether the window was placed before.
    bool know(QWidget* root) {
        if (roots.contains(root)) return true;
        roots.insert(root, generation);
        connect(root, &QObject::destroyed, this, [this](QObject* gone) { roots.remove(gone); });
        return false;
    }

    void place(QWidget* widget) {
        if (widget->windowType() == Qt::Desktop || styled.contains(widget)) return;
        know(rootOf(widget));
        spread(widget);
    }

    // The widget holds the sheet, or, where it holds pages, each of its parts.
    void spread(QWidget* widget) {
        if (styled.contains(widget)) return;
        if (!holdsPages(widget)) {
            follow(widget);
            return;
        }
        for (QObject* child : widget->children())
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                spread(static_cast<QWidget*>(child));
    }

    // The window's turn: each part shown takes the sheet now, and each part hidden inside a shown
    // window when it is shown.
    void followWindow(QWidget* root) {
        for (const QPointer<QWidget>& holder : partsToFollow(root))
            if (holder) follow(holder);
    }

    QList<QPointer<QWidget>> partsToFollow(QWidget* root) {
        if (!know(root)) place(root);
        roots[root] = generation;
        QList<QPointer<QWidget>> now;
        for (auto it = styled.cbegin(); it != styled.cend(); ++it) {
            auto* holder = static_cast<QWidget*>(const_cast<QObject*>(it.key()));
            if (it->generation != generation && rootOf(holder) == root && shownOrDrawn(holder)) now.append(holder);
        }
        return now;
    }

    // A dialog or file chooser kept hidden under a window is shown before it is drawn: it takes the
    // switch then, not with the window it belongs to.
    static bool shownOrDrawn(const QWidget* holder) {
        if (holder->isVisible()) return true;
        const QWidget* window = holder->window();
        if (window->parentWidget()) return false;
        return !window->isVisible() && (holder == window || holder->isVisibleTo(window));
    }

    // Before a part hidden at the switch is shown or drawn. A drawing reaches the parts inside it
    // without showing them.
    void catchUp(QWidget* widget, bool inside) {
        // A dialog made whole and shown before it took the sheet takes it now.
        if (widget->isWindow() && !styled.contains(widget) && widget->property(sheetWholeProperty).toBool()) {
            madeWhole(widget);
            return;
        }
        if (QWidget* holder = holderOf(widget)) {
            if (styled.value(holder).generation != generation) follow(holder);
            return;
        }
        if (!know(rootOf(widget))) {
            place(rootOf(widget));
            return;
        }
        if (!inside) return;
        QList<QPointer<QWidget>> behind;
        for (auto it = styled.cbegin(); it != styled.cend(); ++it) {
            auto* holder = static_cast<QWidget*>(const_cast<QObject*>(it.key()));
            if (it->generation != generation && widget->isAncestorOf(holder) && holder->isVisibleTo(widget))
                behind.append(holder);
        }
        for (const QPointer<QWidget>& holder : behind)
            if (holder) follow(holder);
    }

    // Placed under another part that holds the sheet: it takes the sheet from there, keeping a
    // sheet of its own, and so do the parts inside it that held one, polished before it was (a
    // page built on its own, then placed in its frame). Placed where none holds it: it holds one.
    void moved(QWidget* widget) {
        QWidget* holder = widget->parentWidget() ? holderOf(widget->parentWidget()) : nullptr;
        if (!holder) {
            if (widget->testAttribute(Qt::WA_WState_Polished) && !styled.contains(widget) && widget->parentWidget())
                place(widget);
            return;
        }
        release(holder);
    }

    void follow(QWidget* holder) {
        auto found = styled.find(holder);
        if (found != styled.end() && found->generation == generation) return;
        if (found == styled.end()) {
            release(holder);
            found = styled.insert(holder, {0, holder->styleSheet(), {}});
            connect(holder, &QObject::destroyed, this, [this](QObject* gone) { styled.remove(gone); });
        } else {
            found->own = ownSheet(holder, *found);
        }
        found->generation = generation;
        found->set = found->own.isEmpty() ? sheet : sheet + QLatin1Char('\n') + found->own;
        const QString full = found->set;
        holder->setStyleSheet(full);
    }

    // Parts styled on their own before they were placed inside a new holder, which now styles
    // them: each keeps only what its own code set.
    void release(const QWidget* holder) {
        QList<QPointer<QWidget>> inside;
        for (auto it = styled.cbegin(); it != styled.cend(); ++it) {
            auto* part = static_cast<QWidget*>(const_cast<QObject*>(it.key()));
            // A dialog made whole keeps its sheet: restyled without it, its whole tree would be.
            if (above(holder, part) && !(part->isWindow() && part->property(sheetWholeProperty).toBool()))
                inside.append(part);
        }
        for (const QPointer<QWidget>& part : inside) {
            // One part's restyling may delete or move another.
            const auto found = part ? styled.find(part) : styled.end();
            if (found == styled.end()) continue;
            const QString own = ownSheet(part, *found);
            styled.erase(found);
            part->setStyleSheet(own);
        }
    }

    // What the widget's own code set, which a sheet set since replaces.
    static QString ownSheet(const QWidget* widget, const Styled& entry) {
        const QString current = widget->styleSheet();
        return current == entry.set ? entry.own : current;
    }

    QString sheet;
    quint64 generation = 0;
    QHash<const QObject*, Styled> styled;
    QHash<const QObject*, quint64> roots;
    QList<QPointer<QWidget>> waiting, held, hidden, parts;
    QPointer<QWidget> restyled;
    bool scheduled = false;
};

// The appearance last applied, and the desktop's colour scheme as it last told it: light until it
// answers.
AppAppearance applied = AppAppearance::system;
bool desktopDark = false;

bool isDarkScheme(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value.toUInt() == 1;
}

bool firstFrameWithoutSheet = false;
QPointer<FirstScreenStyle> firstScreen;

void paint(bool dark) {
    if (firstScreen && firstScreen->drawing()) {
        // The first frame is drawn as the sheet would draw it, and the sheet comes once it is out:
        // the same appearance again changes nothing, a new one takes its sheet now.
        if (Theme::currentAppearance().dark == dark) return;
        firstScreen->stop();
    }
    Theme::setCurrentAppearance({dark, false});
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) {
        // Once, before the first style sheet, which keeps the style it finds beneath it.
        static bool themed = false;
        if (!themed) {
            themed = true;
            if (firstFrameWithoutSheet) {
                // The windows drawn meanwhile take the sheet as at a switch of appearance.
                firstScreen = new FirstScreenStyle([] {
                    WindowSheets::shared().hold();
                    WindowSheets::shared().restyle(appStyleSheet());
                });
                app->setStyle(firstScreen);
            } else {
                app->setStyle(new ThemeStyle);
            }
            FocusRing::install();
            PlaceholderTone::install();
        }
        WindowSheets::shared().hold();
        app->setPalette(themePalette());
        app->setFont(appBodyFont());
    }
    // Views drawn by their own code take the new colours while the windows wait unpainted, before
    // the sheets.
    emit AppearanceNotifier::shared().changed();
    if (app && !(firstScreen && firstScreen->drawing())) WindowSheets::shared().restyle(appStyleSheet());
}

void followDesktop(bool dark) {
    desktopDark = dark;
    if (applied == AppAppearance::system && Theme::currentAppearance().dark != dark) paint(dark);
}

constexpr int portalTimeoutMs = 300;

QDBusMessage schemeQuestion() {
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    return read;
}

// The portal answers when it can: until then the windows keep the scheme it last told.
void askDesktop() {
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(schemeQuestion(), portalTimeoutMs), &AppearanceNotifier::shared());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QVariant> reply = *watcher;
        if (reply.isValid()) followDesktop(isDarkScheme(reply.value()));
    });
}

} // namespace

void markPageStack(QWidget* stack) {
    stack->setProperty(pageStackProperty, true);
    WindowSheets::shared().pagesMade(stack);
}

void drawFirstFrameWithoutSheet() { firstFrameWithoutSheet = true; }

void markSheetWhileBuilt(QWidget* window) { window->setProperty(sheetWhileBuiltProperty, true); }

QWidget* makeSheetWhole(const std::function<QWidget*()>& make, WholeSheet when) {
    struct Making {
        Making() { ++WindowSheets::shared().making; }
        ~Making() { --WindowSheets::shared().making; }
    };
    QWidget* dialog = nullptr;
    {
        const Making making;
        dialog = make();
    }
    dialog->setProperty(sheetWholeProperty, true);
    if (when == WholeSheet::now) WindowSheets::shared().madeWhole(dialog);
    return dialog;
}

void takeSheetWhole(QWidget* dialog) {
    // Unpolished, it takes the sheet at its polish.
    dialog->ensurePolished();
    WindowSheets::shared().madeWhole(dialog);
}

struct EarlyDesktopScheme::Asking {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    // Taken, or waited for in vain: an answer still to come is followed as askDesktop's is.
    bool over = false;
    std::optional<bool> dark;
    std::thread thread;

    void ask() {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        const QDBusMessage reply =
            bus.isConnected() ? bus.call(schemeQuestion(), QDBus::Block, portalTimeoutMs) : QDBusMessage();
        std::optional<bool> scheme;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            scheme = isDarkScheme(reply.arguments().constFirst());
        const std::lock_guard lock(mutex);
        done = true;
        dark = scheme;
        if (over && scheme)
            QMetaObject::invokeMethod(
                qApp, [dark = *scheme] { followDesktop(dark); }, Qt::QueuedConnection);
        answered.notify_all();
    }
};

namespace {

EarlyDesktopScheme::Asking* early = nullptr;

// How long the first apply waits for the early answer: a portal that is still starting answers
// after the first frame, which then switches, rather than holding the frame up.
constexpr std::chrono::milliseconds earlyWait(150);

enum class Early { none, answered, awaited };

// The early question's answer into desktopDark; none where no early question is out.
Early takeEarlyAnswer() {
    if (!early) return Early::none;
    std::unique_lock lock(early->mutex);
    if (early->over) return Early::none;
    early->answered.wait_for(lock, earlyWait, [] { return early->done; });
    early->over = true;
    if (!early->done) return Early::awaited;
    if (!early->dark) return Early::none;
    desktopDark = *early->dark;
    return Early::answered;
}

} // namespace

EarlyDesktopScheme::EarlyDesktopScheme() : asking(std::make_unique<Asking>()) {
    early = asking.get();
    asking->thread = std::thread([a = asking.get()] { a->ask(); });
}

EarlyDesktopScheme::~EarlyDesktopScheme() {
    {
        const std::lock_guard lock(asking->mutex);
        asking->over = true;
    }
    asking->thread.join();
    early = nullptr;
}

void apply(AppAppearance appearance) {
    applied = appearance;
    const Early answer = appearance == AppAppearance::system ? takeEarlyAnswer() : Early::none;
    paint(appearance == AppAppearance::dark || (appearance == AppAppearance::system && desktopDark));
    if (appearance == AppAppearance::system && answer == Early::none) askDesktop();
}

} // namespace AppAppearances

AppearanceNotifier& AppearanceNotifier::shared() {
    static auto* notifier = [] {
        auto* n = new AppearanceNotifier;
        // Follows the desktop's light or dark switch while the setting says system.
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), n,
            SLOT(systemSettingChanged(QString, QString, QDBusVariant)));
        return n;
    }();
    return *notifier;
}

void AppearanceNotifier::systemSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return;
    AppAppearances::followDesktop(AppAppearances::isDarkScheme(value.variant()));
}

bool registerAppFonts() {
    if (QFontDatabase::families().contains(QStringLiteral("Inter"))) return true;
    const QDir dir(QStringLiteral("/usr/share/fonts/opentype/inter"));
    bool any = false;
    for (const char* file :
         {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf", "Inter-Light.otf"})
        any |= QFontDatabase::addApplicationFont(dir.filePath(QString::fromLatin1(file))) >= 0;
    return any;
}

bool appFontsRegistered() {
    static const bool registered = registerAppFonts();
    return registered;
}

QFont appFont(double size, QFont::Weight weight) {
    appFontsRegistered();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(static_cast<int>(size + 0.5));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Each part that holds the sheet parses it again at every switch: opaque colours take the short
// form, which parses faster.
QString rgba(QColor c, double alpha = 1.0) {
    if (alpha * c.alphaF() >= 1.0) return c.name();
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(alpha * c.alphaF(), 0, 'f', 3);
}

} // namespace

QString appStyleSheet() {
    QString css = QStringLiteral(R"CSS(
QWidget { color: @fg; }
QMainWindow, QDialog, #page, #pageBody, #pageColumn { background: @bg; }
QToolTip { background: @fg; color: @bg; border: none; padding: 4px 6px; border-radius: 4px; font-size: 12px; }
QMenuBar { background: @bg; border-bottom: 1px solid @border; padding: 2px 4px; }
QMenuBar::item { padding: 4px 10px; border-radius: 4px; background: transparent; }
QMenuBar::item:selected { background: @muted; }
QMenu { background: @bg; border: 1px solid @border; border-radius: 8px; padding: 4px; }
QMenu::item { padding: 5px 28px 5px 14px; border-radius: 4px; }
QMenu::item:selected { background: @accent; color: @accentFg; }
QMenu::item:disabled { color: @mutedFg; }
QMenu::separator { height: 1px; background: @border; margin: 4px 6px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @strongBorderA; border-radius: 3px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @strongBorderA; border-radius: 3px; min-width: 24px; }
QLineEdit { background: @bg; border: 1px solid @strongBorder; border-radius: 6px; padding: 0 10px; min-height: 34px; selection-background-color: @accent; selection-color: @accentFg; }
QLineEdit:focus { border: 2px solid @accentStrong; padding: 0 9px; min-height: 32px; }
QLineEdit:disabled { background: @muted; color: @mutedFg; border-color: @border; }
QComboBox { background: @bg; border: 1px solid @strongBorder; border-radius: 6px; padding: 4px 10px; min-height: 26px; }
QComboBox::drop-down { border: none; width: 24px; }
QComboBox:disabled { background: @muted; color: @mutedFg; border-color: @border; }
QComboBox QAbstractItemView { background: @bg; border: 1px solid @border; selection-background-color: @accent; selection-color: @accentFg; }
QCheckBox { spacing: 10px; }
QCheckBox[tone="muted"] { color: @mutedFg; }
QDateEdit[role="dateField"] { background: @bg; border: 1px solid @strongBorder; border-radius: 6px; padding: 0 8px; }
QDateEdit[role="dateField"]:focus { border: 2px solid @accentStrong; padding: 0 7px; }
QDateEdit[role="dateField"]::drop-down { border: none; width: 24px; }
QDateEdit[role="dateField"]:disabled { background: @muted; color: @mutedFg; border-color: @border; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @muted; border-bottom: 1px solid @border; }
QCalendarWidget QToolButton { color: @fg; font-weight: 600; }
QCalendarWidget QToolButton:hover { background: @bg; }
QCalendarWidget QAbstractItemView { background: @bg; selection-background-color: @accent; selection-color: @accentFg; outline: 0; }
QCalendarWidget QAbstractItemView:disabled { color: @mutedFg; }
QFrame[objectName="entities.graph"] { border: 1px solid @border; border-radius: 6px; }
QFrame[objectName="entities.graphDivider"] { color: @border; }
QTextBrowser, QTextEdit { background: transparent; border: none; selection-background-color: @accent; selection-color: @accentFg; }
QPlainTextEdit { background: @bg; border: 1px solid @strongBorder; border-radius: 6px; padding: 2px 4px; selection-background-color: @accent; selection-color: @accentFg; }
QPlainTextEdit:focus { border-color: @accentStrong; }
QPlainTextEdit:disabled { background: @muted; color: @mutedFg; }
QSpinBox, QDoubleSpinBox, QTimeEdit { background: @bg; border: 1px solid @strongBorder; border-radius: 6px; padding: 0 4px; }
QSpinBox:focus, QDoubleSpinBox:focus, QTimeEdit:focus { border: 2px solid @accentStrong; padding: 0 3px; }
QSpinBox:disabled, QDoubleSpinBox:disabled, QTimeEdit:disabled { background: @muted; color: @mutedFg; }
QSpinBox::up-button, QDoubleSpinBox::up-button, QTimeEdit::up-button { subcontrol-origin: padding; subcontrol-position: top right; width: 18px; border: none; border-top-right-radius: 5px; background: transparent; }
QSpinBox::down-button, QDoubleSpinBox::down-button, QTimeEdit::down-button { subcontrol-origin: padding; subcontrol-position: bottom right; width: 18px; border: none; border-bottom-right-radius: 5px; background: transparent; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover, QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover, QTimeEdit::up-button:hover, QTimeEdit::down-button:hover { background: @muted; }

#sidebar { background: @pane; border-right: 1px solid @border; }
#sidebarList { background: transparent; border: none; outline: none; }
#sidebarHeader QLabel#appName { font-size: 14px; font-weight: 600; }
#toolbar { background: @bg; border-bottom: 1px solid @border; }
#toolbarTitle { font-size: 14px; font-weight: 600; }

QPushButton { border-radius: 6px; font-weight: 500; padding: 0 16px; min-height: 40px; background: @bg; border: 1px solid @strongBorder; }
QPushButton[compact="true"] { padding: 0 12px; min-height: 36px; }
QPushButton[iconOnly="true"] { padding: 0; min-width: 36px; }
QPushButton[variant="primary"] { background: @accent; color: @accentFg; border: none; }
QPushButton[variant="primary"]:pressed { background: @accentPressed; }
QPushButton[variant="outline"] { background: @bg; color: @fg; border: 1px solid @strongBorder; }
QPushButton[variant="outline"]:pressed { background: @muted; }
QPushButton[variant="ghost"] { background: transparent; color: @fg; border: none; }
QPushButton[variant="ghost"]:hover, QPushButton[variant="ghost"]:pressed { background: @muted; }
QPushButton[variant="ghost"][tone="destructive"] { color: @destructiveText; }
QPushButton[variant="destructive"] { background: @destructive; color: @destructiveFg; border: none; }
QPushButton[variant="destructive"]:pressed { background: @destructivePressed; }
QPushButton:disabled { color: @mutedFg; border-color: @border; }
QPushButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; right: 8px; }
QPushButton[variant="primary"]:disabled, QPushButton[variant="destructive"]:disabled { background: @muted; color: @mutedFg; }
QPushButton[tone="accent"], QToolButton[tone="accent"] { color: @accent; }
QPushButton[tone="muted"] { color: @mutedFg; }
QPushButton[tone="destructive"] { color: @destructiveText; }
QMenu[tone="destructive"]::item { color: @destructiveText; }

QPushButton[role="search"] { background: transparent; border: 1px solid @strongBorder; border-radius: 6px; min-height: 28px; max-height: 28px; padding: 0 12px; color: @mutedFg; text-align: left; font-weight: 400; }
QPushButton[role="search"]:hover { background: @muted; }
QPushButton[role="search"][compact="true"] { padding: 0; }
QToolButton { border: none; border-radius: 6px; padding: 4px; background: transparent; }
QToolButton:hover { background: @muted; }
QToolButton::menu-indicator { image: none; width: 0; }

#kbd { background: @muted; border: 1px solid @border; border-radius: 4px; padding: 0 6px; font-family: monospace; font-size: 10px; font-weight: 500; color: @fgSoft; min-height: 18px; max-height: 18px; }
#card, #statCard { background: @bg; border: 1px solid @border; border-radius: 8px; }
QWidget[role="gateBackdrop"] { background: @muted; }
#gateCard { background: @bg; border: 1px solid @border; border-radius: 8px; }
#pageTitle { font-size: 24px; font-weight: 600; }
#pageDetail, #muted { color: @mutedFg; }
#caption { color: @mutedFg; font-size: 12px; }
QLabel[role="problem"] { color: @destructiveText; }
QLabel[role="recoveryKey"] { background: @muted; border: 1px solid @border; border-radius: 6px; padding: 12px; }
QPushButton[role="studioTile"] { background: @bg; border: 1px solid @border; border-radius: 8px; padding: 0; min-height: 0; }
QPushButton[role="studioTile"]:disabled { background: @bg; }
QPushButton[role="link"] { background: transparent; border: none; color: @accent; padding: 0; font-weight: 400; text-align: left; }
QPushButton[role="link"]:hover { text-decoration: underline; }
QPushButton[role="link"][inline="true"] { min-height: 0; }
#emptyTitle, #errorTitle { font-weight: 500; }
#statValue { font-size: 24px; font-weight: 600; }
#skeleton { background: @muted; border-radius: 6px; }
#hairline { background: @border; min-height: 1px; max-height: 1px; border: none; }
#tabStrip { border-bottom: 1px solid @border; }
QPushButton[segment="true"] { border: 1px solid @strongBorder; border-radius: 0; min-height: 26px; padding: 0 12px; background: @bg; font-weight: 500; font-size: 13px; }
QPushButton[segment="true"]:checked { background: @muted; color: @fg; }
QPushButton[segment="first"] { border-top-right-radius: 0; border-bottom-right-radius: 0; }
QLabel[pill="outline"] { border: 1px solid @strongBorder; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 500; }
QLabel[pill="secondary"] { background: @muted; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 500; }
QLabel[pill="warning"] { color: @warning; background: @warning10; border: 1px solid @warning30; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 500; }
QLabel[pill="destructive"] { color: @destructiveText; background: @destructive10; border: 1px solid @destructive30; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 500; }
QLabel[pill="success"] { color: @success; background: @success10; border: 1px solid @success30; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 500; }

#commandPaletteDialog { background: transparent; }
#commandPalette { background: @bg; border: 1px solid @border; border-radius: 8px; }
#paletteSearchRow { border-bottom: 1px solid @border; }
QLineEdit[role="paletteField"] { border: none; background: transparent; padding: 0; min-height: 28px; }
#paletteResults { background: transparent; border: none; outline: none; }
#paletteFailure { color: @destructive; padding: 12px 0; }
#paletteEmpty { color: @mutedFg; padding: 24px 0; }
#tourCard { background: @bg; border: 1px solid @border; border-radius: 8px; }
#importIndicator { color: @warning; background: @warning10; border: 1px solid @warning30; border-radius: 13px; padding: 0 12px; min-height: 26px; max-height: 26px; font-size: 12px; font-weight: 500; }
#bellBadge { background: @destructive; color: @destructiveFg; border-radius: 8px; font-size: 10px; font-weight: 700; padding: 0 4px; min-height: 16px; max-height: 16px; min-width: 8px; }
)CSS");
    const QList<std::pair<const char*, QString>> colors = {
        {"@fgSoft", rgba(Theme::foreground(), 0.7)},
        {"@fg", rgba(Theme::foreground())},
        {"@bg", rgba(Theme::background())},
        {"@mutedFg", rgba(Theme::mutedForeground())},
        {"@muted", rgba(Theme::muted())},
        {"@border", rgba(Theme::border())},
        {"@strongBorderA", rgba(Theme::strongBorder(), 0.6)},
        {"@strongBorder", rgba(Theme::strongBorder())},
        {"@accentStrong", rgba(Theme::accentStrong())},
        {"@accentFg", rgba(Theme::accentForeground())},
        {"@accentPressed", rgba(Theme::accent(), 0.9)},
        {"@accent", rgba(Theme::accent())},
        {"@destructiveText", rgba(Theme::destructiveText())},
        {"@destructiveFg", rgba(Theme::destructiveForeground())},
        {"@destructivePressed", rgba(Theme::destructive(), 0.9)},
        {"@destructive10", rgba(Theme::destructive(), 0.1)},
        {"@destructive30", rgba(Theme::destructive(), 0.3)},
        {"@destructive", rgba(Theme::destructive())},
        {"@warning10", rgba(Theme::warning(), 0.1)},
        {"@warning30", rgba(Theme::warning(), 0.3)},
        {"@warning", rgba(Theme::warning())},
        {"@success10", rgba(Theme::success(), 0.1)},
        {"@success30", rgba(Theme::success(), 0.3)},
        {"@success", rgba(Theme::success())},
        {"@pane", rgba(Theme::paneBackground())},
    };
    for (const auto& [name, value] : colors) css.replace(QLatin1String(name), value);
    return css + textToneRules();
}

} // namespace qor

#include "moc_AppStyle.cpp"
