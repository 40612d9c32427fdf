#include "appearance/ControlLabels.h"

#include "appearance/AppStyle.h"

namespace qor {

QLabel* makeLabel(const QString& text, const char* objectName, QWidget* parent, bool wrap) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setWordWrap(wrap);
    return l;
}

// Its height is set for the width because a layout that centres it would otherwise keep
// it to one line.
QLabel* makeWrappedCaption(const QString& text, int width, QWidget* parent) {
    auto* l = makeLabel(text, "caption", parent, true);
    l->setFont(appCaptionFont());
    l->setAlignment(Qt::AlignHCenter);
    l->setFixedWidth(width);
    l->setMinimumHeight(l->heightForWidth(width));
    return l;
}

} // namespace qor
