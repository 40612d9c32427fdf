#pragma once

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class QApplication;
class QDBusVariant;

namespace qor {

// The appearance the person chooses in the settings, stored under "appearance".
enum class AppAppearance { system, light, dark };

namespace AppAppearances {
QString rawValue(AppAppearance appearance);
// "light" and "dark" exactly; every other text, and no text, is system.
AppAppearance fromRawValue(const QString& raw);
AppAppearance stored();
// Makes the appearance that of every window of the process. System takes the desktop's colour
// scheme (the freedesktop setting) as last known, asks the desktop again without waiting, and
// follows its answer and its changes for as long as system is the appearance applied. The window
// in use has the new look when this returns; each other shown window takes it over turns of its
// own, a few parts each, unpainted until it has it whole.
void apply(AppAppearance appearance);
// The desktop's colour scheme, asked from the making of this on a thread of its own, which joins
// the session bus meanwhile, so that the start goes on while the bus and the portal answer. The
// first apply of the system appearance takes that answer, waiting a little for one still out, so
// that a dark desktop's first frame is dark; a later answer is followed as apply's own is.
class EarlyDesktopScheme {
public:
    EarlyDesktopScheme();
    ~EarlyDesktopScheme();
    EarlyDesktopScheme(const EarlyDesktopScheme&) = delete;
    EarlyDesktopScheme& operator=(const EarlyDesktopScheme&) = delete;
    struct Asking;

private:
    std::unique_ptr<Asking> asking;
};
// A stack whose pages are filled in after its window was first shown (a library opened in it):
// each page holds the sheet from the start, however little it held then, so that a switch
// restyles the page shown and each other page when it is next shown.
void markPageStack(QWidget* stack);
// A window whose parts are measured while it is being built (a tab widget of scroll areas, whose
// scroll bars are asked their size at once): it takes the sheet at the first such part's polish, so
// that each of those parts does not read the whole sheet for itself.
void markSheetWhileBuilt(QWidget* window);
// A dialog of a library's making, which builds and measures its parts in its constructor (the print
// panel), made by make: the whole dialog takes the sheet at its first polish after, once, rather
// than each part polished meanwhile reading the sheet for itself. Its pages are few and small:
// restyled together they cost less than the sheet read again for each part.
// Later leaves the sheet to takeSheetWhole, or to the dialog's first showing, whichever comes
// first, so that a dialog made ahead of need is built and restyled in turns of their own.
enum class WholeSheet { now, later };
QWidget* makeSheetWhole(const std::function<QWidget*()>& make, WholeSheet when = WholeSheet::now);
void takeSheetWhole(QWidget* dialog);
// Asked for before the first apply: the first window's first frame is drawn by the application's
// style as the sheet would draw it, and the sheet set once the frame is out. The sheet's style
// costs more than the rest of the set-up screen's making.
void drawFirstFrameWithoutSheet();
} // namespace AppAppearances

// Tells custom-drawn views that the palette changed.
class AppearanceNotifier : public QObject {
    Q_OBJECT
public:
    static AppearanceNotifier& shared();
signals:
    void changed();
private slots:
    void systemSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// The application's type family, Inter, registered once per process.
bool registerAppFonts();
bool appFontsRegistered();
QFont appFont(double size, QFont::Weight weight = QFont::Normal);
inline QFont appTitleFont() { return appFont(24, QFont::DemiBold); }
inline QFont appBodyFont() { return appFont(14); }
inline QFont appCaptionFont() { return appFont(12); }
inline QFont appLabelFont() { return appFont(14, QFont::Medium); }

// The style sheet that draws every control from the theme's colours, and the palette beneath it,
// both in the current appearance.
QString appStyleSheet();
QPalette themePalette();

// The 1-pixel rounded border of a card or table, drawn just inside the widget's edge.
void paintCardOutline(QWidget* widget);

} // namespace qor
