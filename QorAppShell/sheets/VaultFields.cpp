/*
 * Builds the labels, masked fields and progress lines that vault sheets are put together from, and
 * checks a new password against its confirmation. Each maker returns a widget owned by the parent
 * passed in. The problem label and the progress line start hidden, and showProblem() later shows
 * or hides the former by its text.
 */
#include "sheets/VaultFields.h"

#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/MeasuredLabel.h"
#include "states/Spinner.h"

#include <vault/VaultError.h>
#include <vault/VaultFile.h>

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace qor {
namespace {

void clearOwnSelection() {
    // Text that another program has selected is left alone, and platforms without a primary
    // selection skip the clear.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
}

// Qt hands a mouse selection to the X11 selection as the button is released; this takes it back
// right after.
class SelectionGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter runs before the field handles the event, so the clear waits for the next turn
        // of the event loop, when the field has written its selection. With the guard as context,
        // a pending call is dropped if the guard dies first.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease ||
            event->type() == QEvent::MouseButtonDblClick)
            QTimer::singleShot(0, this, [] { clearOwnSelection(); });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QLineEdit* makeSecretField(const QString& label, const QString& id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    field->setFixedHeight(40);
    return field;
}

// The guard is the widget's child, so it needs no other owner.
void keepOutOfSelection(QWidget* widget) { widget->installEventFilter(new SelectionGuard(widget)); }

QLabel* makeVaultTitle(const QString& text, QWidget* parent, bool headline) {
    auto* title = new MeasuredLabel(text, parent);
    QFont font = headline ? appFont(17, QFont::DemiBold) : appTitleFont();
    if (!headline) font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title->setFont(font);
    title->setWordWrap(true);
    title->setAccessibleName(text);
    return title;
}

QLabel* makeVaultText(const QString& text, QWidget* parent, bool muted) {
    auto* label = new MeasuredLabel(text, parent);
    label->setWordWrap(true);
    if (muted) label->setObjectName(QStringLiteral("muted"));
    return label;
}

QLabel* makeProblemLabel(const QString& id, QWidget* parent) {
    auto* label = new MeasuredLabel(parent);
    label->setObjectName(id);
    label->setProperty("role", QStringLiteral("problem"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showProblem(QLabel* label, const QString& text) {
    // Compared before setText() overwrites the old text: the same problem twice in a row is shown
    // again but not announced again, and an empty text hides the line silently.
    const bool changed = text != label->text();
    label->setText(text);
    label->setVisible(!text.isEmpty());
    if (changed && !text.isEmpty()) announce(label, text);
}

QWidget* makeProgressLine(const QString& text, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new Spinner(16, line));
    if (!text.isEmpty()) row->addWidget(makeVaultText(text, line));
    row->addStretch();
    line->hide();
    return line;
}

QString newPasswordProblem(const QString& password, const QString& confirm) {
    // The length comes from VaultFile, which is given the UTF-8 bytes, so it need not equal the
    // QString's size().
    if (VaultFile::passwordLength(password.toStdString()) < VaultFile::minimumPasswordLength)
        return QString::fromStdString(VaultError::passwordTooShort().what());
    if (password != confirm) return QStringLiteral("The passwords don't match.");
    return {};
}

} // namespace qor
