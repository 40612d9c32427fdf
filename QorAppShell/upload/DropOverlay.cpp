/*
 * Makes a host widget a drop target for files and covers it while a drag is over it. The
 * constructor installs the overlay as an event filter on the host, so the host's drag events pass
 * through eventFilter() first: an enter it accepts shows the cover, a leave or drop hides it, and
 * a drop hands its files to target.drop.
 */
#include "upload/DropOverlay.h"

#include "appearance/AppStyle.h"
#include "upload/UploadPage.h"

#include <theme/Theme.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPainterPath>

namespace qor {

const QString DropOverlay::text = QStringLiteral("Drop files to import");

DropOverlay::DropOverlay(QWidget* h, Target t) : QWidget(h), host(h), target(std::move(t)) {
    setObjectName(QStringLiteral("library.dropOverlay"));
    // The shown overlay lies on top of the host; without this it would be found under the pointer
    // and the host would lose the drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    hide();
    host->setAcceptDrops(true);
    host->installEventFilter(this);
}

bool DropOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != host) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Our own documents dragged out, and anything without local files, find no target here.
        if (!target.ready || !target.ready() || UploadPage::localFiles(enter->mimeData()).isEmpty()) return false;
        enter->acceptProposedAction();
        setGeometry(host->rect());
        raise();
        show();
        return true;
    }
    case QEvent::DragLeave:
        hide();
        return false;
    case QEvent::Drop: {
        hide();
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> files = UploadPage::localFiles(drop->mimeData());
        // Returning false leaves the drop to the host's own handling.
        if (files.isEmpty() || !target.drop) return false;
        drop->acceptProposedAction();
        target.drop(files);
        return true;
    }
    case QEvent::Resize:
        // Keeps the cover fitted if the host is resized during a drag.
        setGeometry(host->rect());
        return false;
    default:
        return false;
    }
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim = Theme::background();
    dim.setAlphaF(0.8f);
    painter.fillRect(rect(), dim);
    QPen dashes(Theme::accent(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({3, 2}); // 6 on, 4 off: the pattern counts in pen widths
    dashes.setMiterLimit(10);
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so a path 9 pixels in puts the line's outer edge
    // exactly 8 in.
    const QRectF frame = QRectF(rect()).adjusted(inset + 1, inset + 1, -inset - 1, -inset - 1);
    painter.drawRoundedRect(frame, 8, 8);
    painter.setFont(appFont(18, QFont::Medium));
    painter.setPen(Theme::accent());
    painter.drawText(rect(), Qt::AlignCenter, text);
}

} // namespace qor

#include "moc_DropOverlay.cpp"
