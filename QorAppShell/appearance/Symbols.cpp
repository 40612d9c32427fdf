/*
 * Turns a symbol name and a colour into a pixmap or an icon. A name leads to a glyph or to an SVG
 * file of the Adwaita set; the shape is rasterised once per pixel size, strengthened if the whole
 * drawing is faint, and then filled with the colour. symbolPixmap is the end of that path and
 * keeps finished pixmaps in QPixmapCache, while SymbolEngine calls it at each paint, so an icon
 * chooses its colour by mode and current theme. The static tables are filled on demand without a
 * lock, so all of this belongs on the GUI thread.
 */
#include "appearance/Symbols.h"

#include "theme/Theme.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <algorithm>

namespace qor {
namespace {

// Symbol names as the pages give them, mapped to the freedesktop symbolic icon set.
const QHash<QString, QString>& iconNames() {
    // Each value is a path below the icon root, without the "-symbolic.svg" ending that symbolFile
    // adds. Several names may share one file. A name absent from both this table and the glyph
    // table yields no icon from symbolIcon and a transparent pixmap from symbolPixmap.
    static const QHash<QString, QString> names = {
        {"house", "actions/go-home"},
        {"square.and.arrow.down", "places/folder-download"},
        {"doc.text", "mimetypes/x-office-document"},
        {"receipt", "mimetypes/text-x-generic"},
        {"book", "legacy/accessories-dictionary"},
        {"calendar", "mimetypes/x-office-calendar"},
        {"point.3.connected.trianglepath.dotted", "legacy/system-users"},
        {"bubble.left", "actions/chat-message-new"},
        {"tray.and.arrow.down", "actions/mail-send-receive"},
        {"arrow.triangle.merge", "actions/object-flip-horizontal"},
        {"envelope", "status/mail-unread"},
        {"hand.raised", "actions/process-stop"},
        {"square.on.square", "actions/edit-copy"},
        {"text.bubble", "legacy/user-info"},
        {"gearshape", "emblems/emblem-system"},
        {"questionmark.circle", "legacy/help-browser"},
        {"magnifyingglass", "actions/edit-find"},
        {"minus.magnifyingglass", "actions/zoom-out"},
        {"plus.magnifyingglass", "actions/zoom-in"},
        {"arrow.up.left.and.arrow.down.right", "actions/zoom-fit-best"},
        {"chevron.up", "actions/go-up"},
        {"chevron.down", "actions/go-down"},
        {"doc.text.magnifyingglass", "actions/system-search"},
        {"bell", "legacy/preferences-system-notifications"},
        {"bell.slash", "status/notifications-disabled"},
        {"sparkles", "status/starred"},
        {"exclamationmark.circle", "status/dialog-warning"},
        {"exclamationmark.triangle", "status/dialog-warning"},
        {"exclamationmark.triangle.fill", "status/dialog-warning"},
        {"printer", "devices/printer"},
        {"person", "status/avatar-default"},
        {"building.2", "places/network-workgroup"},
        {"mappin.and.ellipse", "actions/mark-location"},
        {"clock", "status/alarm"},
        {"hourglass", "status/alarm"},
        {"pause.circle", "actions/media-playback-pause"},
        {"exclamationmark.octagon", "status/dialog-error"},
        {"checkmark.circle", "emblems/emblem-ok"},
        {"checkmark.seal", "emblems/emblem-default"},
        {"dollarsign.circle", "mimetypes/x-office-spreadsheet"},
        {"checkmark.shield", "status/security-high"},
        {"link.badge.plus", "actions/insert-link"},
        {"envelope.badge", "status/mail-unread"},
        {"xmark.circle.fill", "actions/edit-clear"},
        {"sidebar.left", "actions/sidebar-show"},
        {"sidebar.right", "actions/sidebar-show-right"},
        {"square.grid.2x2", "actions/view-grid"},
        {"list.bullet", "actions/view-list-bullet"},
        {"ellipsis", "actions/view-more-horizontal"},
        {"arrow.triangle.2.circlepath", "actions/view-refresh"},
        {"lock", "status/changes-prevent"},
        {"tray", "places/folder"},
        {"text.page.badge.magnifyingglass", "actions/system-search"},
        {"chevron.right", "actions/go-next"},
        {"chevron.down", "actions/go-down"},
        {"info.circle", "status/dialog-information"},
        {"plus", "actions/list-add"},
        {"pencil", "actions/document-edit"},
        {"checkmark", "actions/object-select"},
        {"xmark", "ui/window-close"},
        {"circle", "ui/radio"},
        {"tag", "actions/bookmark-new"},
        {"xmark.circle", "status/dialog-error"},
        {"doc.badge.ellipsis", "actions/view-more"},
        {"doc.text.viewfinder", "actions/zoom-fit-best"},
        {"square.and.arrow.up", "actions/document-send"},
        {"arrow.up.forward.square", "actions/send-to"},
        {"wand.and.stars", "actions/star-new"},
        {"arrow.clockwise", "actions/view-refresh"},
        {"stop.fill", "actions/media-playback-stop"},
        {"trash", "places/user-trash"},
        {"ellipsis.circle", "actions/view-more-horizontal"},
        {"arrow.uturn.backward", "actions/edit-undo"},
        {"arrow.uturn.backward.circle", "actions/edit-undo"},
        {"play.circle", "actions/media-playback-start"},
        {"chevron.left", "actions/go-previous"},
        {"arrow.right.circle", "actions/go-jump"},
        {"chart.pie", "mimetypes/x-office-spreadsheet"},
        {"creditcard", "devices/auth-smartcard"},
        {"link", "actions/insert-link"},
        {"arrow.left.arrow.right", "actions/object-flip-horizontal"},
        {"scale.3d", "status/power-profile-balanced"},
        {"chart.bar", "mimetypes/x-office-spreadsheet"},
        {"chart.line.uptrend.xyaxis", "mimetypes/x-office-presentation"},
        {"tablecells", "mimetypes/x-office-spreadsheet"},
        {"building.columns", "mimetypes/x-office-document"},
        {"cpu", "actions/system-run"},
        {"shippingbox", "mimetypes/package-x-generic"},
        {"arrow.down.circle", "places/folder-download"},
        {"largecircle.fill.circle", "ui/radio-checked"},
        {"iphone", "devices/phone"},
        {"list.bullet", "actions/view-list-bullet"},
        {"checkmark.square", "ui/checkbox"},
        {"checkmark.square.fill", "ui/checkbox-checked"},
        {"line.3.horizontal.decrease", "actions/view-sort-ascending"},
        {"calendar.badge.clock", "status/task-due"},
        {"calendar.badge.exclamationmark", "status/task-past-due"},
        {"command", "legacy/preferences-desktop-keyboard-shortcuts"},
        {"macwindow", "ui/window-new"},
        {"flag", "categories/emoji-flags"},
        {"repeat", "status/media-playlist-repeat"},
        {"eye", "actions/view-reveal"},
        {"bolt", "legacy/gnome-power-manager"},
        {"shield", "status/security-medium"},
        {"lock.shield", "status/security-high"},
        {"globe", "legacy/web-browser"},
        {"storefront", "mimetypes/package-x-generic"},
        {"wallet.bifold", "mimetypes/x-office-spreadsheet"},
        {"checklist", "actions/selection-mode"},
        {"checkmark.circle.fill", "ui/radio-checked"},
        {"folder", "places/folder"},
        {"folder.badge.plus", "actions/folder-new"},
        {"list.bullet.rectangle", "actions/view-list"},
        {"rectangle.split.3x1", "actions/view-dual"},
        {"line.3.horizontal", "ui/list-drag-handle"},
        {"minus", "actions/list-remove"},
        {"minus.circle", "actions/list-remove"},
        {"arrow.down.right.and.arrow.up.left", "actions/view-restore"},
        {"bookmark", "actions/bookmark-new"},
        {"doc.richtext", "mimetypes/x-office-document"},
        {"bubble.left.and.bubble.right", "actions/chat-message-new"},
        {"doc", "mimetypes/x-office-document"},
        {"person.2", "legacy/system-users"},
        // The icon set has no code symbol: the grid of squares is the nearest shape.
        {"qrcode", "actions/view-grid"},
    };
    return names;
}

// Symbols the icon set lacks are drawn as a glyph in the app font.
const QHash<QString, QString>& glyphs() {
    // A name listed here wins over the icon table, since symbolShape looks for a glyph first; it
    // is also left out of the strengthening step.
    static const QHash<QString, QString> table = {{"dollarsign", "$"}};
    return table;
}

QString iconRoot() {
    // The loop returns on its first pass: locateAll lists the folders by priority, with the user's
    // own data folder ahead of the system ones. The fixed path below serves only when no folder
    // was found.
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons/Adwaita/scalable"),
                                   QStandardPaths::LocateDirectory))
        return dir;
    return QStringLiteral("/usr/share/icons/Adwaita/scalable");
}

// Draws the symbol at paint time instead of holding ready pixmaps. Without a colour of its own it
// asks the theme at each paint, so an existing icon follows a change of appearance once it is
// repainted; with a fixed colour, it stays the same until a new icon is set. QIcon takes ownership
// of the engine passed to it.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString n, std::optional<QColor> c, std::optional<QColor> d = std::nullopt)
        : name(std::move(n)), color(std::move(c)), disabledColor(std::move(d)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The selected mode matters only when no colour was given: a fixed colour is used for
        // selected and normal alike.
        QColor tint = color.value_or(mode == QIcon::Selected ? Theme::accent() : Theme::mutedForeground());
        // A disabled colour is used exactly as given. Otherwise the tint's opacity is set to 0.45,
        // which replaces any alpha the colour had and does not multiply it.
        if (mode == QIcon::Disabled && disabledColor)
            tint = *disabledColor;
        else if (mode == QIcon::Disabled)
            tint.setAlphaF(0.45f);
        // The symbol is rasterised for the pixel density of the device being painted on, so that
        // it stays sharp on a scaled screen. A painter without a device counts as density 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, symbolPixmap(name, tint, std::min(rect.width(), rect.height()), ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap out(size);
        // A new QPixmap has undefined contents, so it must be cleared before the symbol is painted
        // over it.
        out.fill(Qt::transparent);
        QPainter painter(&out);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return out;
    }
    // QIcon clones the engine when a shared icon is about to be changed, so each member has to be
    // passed on; one left out would be lost in the copy.
    QIconEngine* clone() const override { return new SymbolEngine(name, color, disabledColor); }

private:
    QString name;
    std::optional<QColor> color;
    std::optional<QColor> disabledColor;
};

} // namespace

QString symbolFile(const QString& name) {
    const auto it = iconNames().find(name);
    // The result is empty for an unknown name as well as for a glyph. A path that is returned has
    // not been checked on disk; drawable does that.
    if (it == iconNames().end()) return {};
    // For example, "house" gives the root followed by "/actions/go-home-symbolic.svg".
    return iconRoot() + QLatin1Char('/') + *it + QStringLiteral("-symbolic.svg");
}

namespace {

// The icon set draws a few shapes whole at about a third of their strength (the empty check box,
// the ring), meant under a control's own frame: alone on a page they fall well below 3:1 against
// it. Such a shape is drawn at full strength; one of two tones, whose strongest part is full, keeps
// its faint part. The strength is read at a size where every stroke covers whole pixels.
qreal strengthOf(const QString& file) {
    // Kept per file and not per symbol name, so names that share a file are measured once.
    static QHash<QString, qreal> known;
    if (const auto kept = known.constFind(file); kept != known.cend()) return *kept;
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The file is rendered in its own colours, since only the alpha is measured. A file that
    // cannot be read leaves the image transparent and the strongest alpha at 0.
    QSvgRenderer(file).render(&painter, QRectF(image.rect()));
    painter.end();
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    // A strongest alpha of 85 gives 255 / 85 = 3, which lifts that part to full strength. From 128
    // upwards the factor is 1, so the drawing is left as it is; 0 also gives 1, which avoids a
    // division by zero.
    return *known.insert(file, strongest > 0 && strongest < 128 ? 255.0 / strongest : 1.0);
}

void strengthen(QImage& image, qreal factor) {
    // Most shapes need no change, and returning here also avoids the scanLine call, which would
    // detach the image from any copy sharing its data.
    if (factor == 1.0) return;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto scaled = [factor](int value) { return std::min(255, qRound(value * factor)); };
            // The pixels are premultiplied, so no colour channel may exceed the alpha. Scaling all
            // four by one factor with one cap keeps that true: with factor 3, an alpha of 40
            // becomes 120 and one of 85 becomes 255.
            line[x] =
                qRgba(scaled(qRed(line[x])), scaled(qGreen(line[x])), scaled(qBlue(line[x])), scaled(qAlpha(line[x])));
        }
    }
}

// A symbol's shape at a size, read from its file or drawn from its glyph once: each colour (the
// other appearance's, a row's tone) is then a fill through it, not the file read and drawn again.
const QImage& symbolShape(const QString& name, int px) {
    static QHash<QString, QImage> shapes;
    // The size in the key is in device pixels, so 16 at ratio 2 and 32 at ratio 1 share a shape.
    // Colour is not part of it, because the fill comes later.
    const QString key = name + QLatin1Char(':') + QString::number(px);
    if (const auto kept = shapes.constFind(key); kept != shapes.cend()) return *kept;
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The black of the glyph is a placeholder, as are the file's own colours: symbolPixmap uses
    // only the alpha of this image.
    if (auto glyph = glyphs().find(name); glyph != glyphs().end()) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(static_cast<int>(px * 0.95));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, px, px), Qt::AlignCenter, *glyph);
    } else {
        QSvgRenderer renderer(symbolFile(name));
        // An unknown name or an unreadable file gives an invalid renderer. The image then stays
        // transparent and is cached like any other, so the file is not tried again at this size.
        if (renderer.isValid()) renderer.render(&painter, QRectF(0, 0, px, px));
    }
    // Painting has to end before strengthen reads and writes the pixels directly.
    painter.end();
    if (!glyphs().contains(name)) strengthen(image, strengthOf(symbolFile(name)));
    // The reference points into the hash, and a later insert may move its entries, so a caller
    // should copy the image at once, as symbolPixmap does.
    return *shapes.insert(key, image);
}

} // namespace

// Tables draw the same few symbols on every row: each is drawn once and kept.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal ratio) {
    // The pixmap cache is shared by the whole application, hence the prefix. HexArgb keeps the
    // alpha in the key; without it a faded colour and its full one would share a pixmap.
    const QString key =
        QStringLiteral("qor-symbol:%1:%2:%3:%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(ratio);
    if (QPixmap kept; QPixmapCache::find(key, &kept)) return kept;
    // This copy shares its data with the cached shape until the painter opens on it and detaches
    // it, so the fill never reaches the cache. The size is cut to whole pixels, 15 at ratio 1.25
    // giving 18 from 18.75, and is at least 1, since an image of no size cannot be painted on.
    QImage image = symbolShape(name, std::max(1, static_cast<int>(size * ratio)));
    QPainter painter(&image);
    // SourceIn replaces each pixel with the fill colour weighted by the alpha already there. The
    // shape and its smooth edges stay, and the colours it was drawn in vanish.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Marks the pixmap as dense: 32 pixels at ratio 2 are laid out as 16. Without this a label
    // would show it at twice its size.
    pixmap.setDevicePixelRatio(ratio);
    // The cache has a size limit and may drop entries. A dropped pixmap is tinted again from the
    // kept shape, without reading the file.
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// Whether the symbol has a shape to draw: a glyph, or a file of the icon set that is there.
bool drawable(const QString& name) {
    // Both answers are kept until the program ends, so an icon file installed while it runs is not
    // noticed for a name already asked about.
    static QHash<QString, bool> known;
    if (const auto kept = known.constFind(name); kept != known.cend()) return *kept;
    const QString file = symbolFile(name);
    return *known.insert(name, glyphs().contains(name) || (!file.isEmpty() && QFile::exists(file)));
}

} // namespace

// An icon with nothing to draw would still keep its room beside a button's title: a symbol without
// a shape gives no icon.
QIcon symbolIcon(const QString& name) { return drawable(name) ? QIcon(new SymbolEngine(name, std::nullopt)) : QIcon(); }
QIcon symbolIcon(const QString& name, const QColor& color) {
    // A null icon comes back for a name that cannot be drawn, so callers can test it with isNull.
    return drawable(name) ? QIcon(new SymbolEngine(name, color)) : QIcon();
}
QIcon symbolIcon(const QString& name, const QColor& color, const QColor& disabledColor) {
    return drawable(name) ? QIcon(new SymbolEngine(name, color, disabledColor)) : QIcon();
}

} // namespace qor
