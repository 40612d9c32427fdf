/*
 * The constructor settles which of three forms the widget has for good: hidden, a plain label, or
 * a button with details. Only the last sets button, which is what resizeEvent() and interactive()
 * go by. The details frame is built from the stored sources on the first toggle, and later toggles
 * only show or hide it.
 */
#include "chat/ReadingLine.h"

#include "appearance/AppStyle.h"
#include "appearance/TextTone.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

ReadingLine::ReadingLine(std::vector<SourceRead> s, QWidget* parent) : QWidget(parent), sources(std::move(s)) {
    setObjectName(QStringLiteral("notebook.reading"));
    const std::optional<std::string> summary = ReadingReceipt::summary(sources);
    // Without a summary no layout is made, and the ignored size policy keeps the empty widget from
    // claiming room.
    if (!summary) {
        hide();
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    const QString text = QString::fromStdString(*summary);
    bool partial = false;
    // One source read short is enough: 40 of 100 makes the line a button, while 100 of 100 does
    // not. A source whose whole is 0 has no share to show and is passed over.
    for (const SourceRead& source : sources) partial = partial || (source.whole > 0 && source.read < source.whole);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!partial) {
        // Wrapped, so that a column narrower than the line does not cut it.
        auto* line = new QLabel(text, this);
        // Keeps the label from guessing at rich text in the summary.
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setFont(appCaptionFont());
        line->setAccessibleName(text);
        keepTextTone(line, Theme::Color::mutedForeground);
        layout->addWidget(line);
        return;
    }
    wholeText = text;
    button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(QStringLiteral("book"), Theme::mutedForeground()));
    button->setText(text);
    button->setFont(appCaptionFont());
    button->setAccessibleName(text);
    // Its title is shortened to the column in resizeEvent rather than cut at the column's edge.
    button->setMinimumWidth(button->iconSize().width() + 2 * button->fontMetrics().horizontalAdvance(QChar(0x2026)));
    keepThemedSheet(button, [] {
        return QStringLiteral("QToolButton { color: %1; border: none; }").arg(Theme::mutedForeground().name());
    });
    layout->addWidget(button, 0, Qt::AlignLeft);
    button->setMinimumHeight(28);
    button->setToolTip(QStringLiteral("Show how much of each source was read"));
    button->setAccessibleDescription(QStringLiteral("Shows how much of each source was read"));
    connect(button, &QToolButton::clicked, this, &ReadingLine::toggleDetails);
}

// False before the first toggle, and also while the line itself or a parent is hidden.
bool ReadingLine::showing() const { return details && details->isVisible(); }

void ReadingLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!button) return;
    // Hint and title width are both taken from the current text, so their difference is the same
    // whether or not it is already shortened.
    const QFontMetrics metrics = button->fontMetrics();
    // What the button takes beside its title: the symbol, the gap and its padding.
    const int chrome = button->sizeHint().width() - metrics.horizontalAdvance(button->text());
    // With a title of 200 pixels and a hint of 230, chrome is 30, so a width of 180 leaves the
    // title 150. Shortening starts from wholeText each time, so a wider column brings the letters
    // back; the floor of 0 covers a column narrower than the chrome.
    const QString fitted = metrics.elidedText(wholeText, Qt::ElideRight, std::max(0, width() - chrome));
    if (fitted != button->text()) button->setText(fitted);
}

// The details open below the line, one row per source with a size, in the given order.
void ReadingLine::toggleDetails() {
    if (details) {
        details->setVisible(!details->isVisible());
        return;
    }
    details = new QFrame(this);
    details->setObjectName(QStringLiteral("notebook.readingDetails"));
    details->setFixedWidth(288);
    details->setMaximumHeight(240);
    // The object name in the selector keeps the border off the labels inside, which are QFrames
    // too. Its dot is escaped because a bare one would begin a class selector.
    keepThemedSheet(details, [] {
        return QStringLiteral(
                   "QFrame#notebook\\.readingDetails { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(Theme::background().name(), Theme::border().name());
    });
    auto* rows = new QVBoxLayout(details);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(6);
    for (const std::string& line : ReadingReceipt::lines(sources)) {
        auto* label = new QLabel(QString::fromStdString(line), details);
        label->setWordWrap(true);
        label->setFont(appCaptionFont());
        keepThemedSheet(label,
                        [] { return QStringLiteral("color: %1; border: none;").arg(Theme::foreground().name()); });
        rows->addWidget(label);
    }
    layout()->addWidget(details);
    // A child added to a parent already on screen stays hidden until it is shown; with this call
    // showing() is true as soon as the toggle returns.
    details->show();
}

} // namespace qor

#include "moc_ReadingLine.cpp"
