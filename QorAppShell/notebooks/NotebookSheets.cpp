/*
 * Builds the fixed-width dialogs that collect the input for a report or a data table. The base
 * dialog lays out the heading, an empty field column and the footer; each derived constructor then
 * fills that column and passes a callback that reads its widgets. The confirm button and the
 * confirm shortcut both end in confirmSheet, which runs the callback and then accepts the dialog.
 * The callbacks read the fields only at that moment, so nothing typed is copied earlier.
 */
#include "notebooks/NotebookSheets.h"

#include "appcore/CommandKeys.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/TextTone.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "sheets/SheetFooter.h"

#include <theme/Theme.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qor {

namespace {

using Format = NotebookStudio::ReportFormat;
// Sets the order of the radio buttons. The report sheet looks its buttons up by enum value, so a
// format it can select has to be listed here or the lookup returns null.
constexpr Format allFormats[] = {Format::briefing, Format::studyGuide, Format::blogPost,
                                 Format::faq,      Format::timeline,   Format::custom};

QLabel* fieldCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appFont(12, QFont::Medium));
    return label;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appCaptionFont());
    label->setWordWrap(true);
    keepTextTone(label, Theme::Color::mutedForeground);
    return label;
}

// The height is fixed once from the font in use at creation: with a line spacing of 16, three
// lines give 16 * 3 + 18 = 66 pixels. Tab moves on to the next widget instead of typing a tab.
QPlainTextEdit* textArea(const QString& name, const QString& prompt, int lines, QWidget* parent) {
    auto* area = new QPlainTextEdit(parent);
    area->setAccessibleName(name);
    area->setPlaceholderText(prompt);
    area->setTabChangesFocus(true);
    area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 18);
    return area;
}

} // namespace

NotebookSheet::NotebookSheet(const QString& title, const QString& action, const QString& actionID, bool acts, int width,
                             std::function<void()> d, QWidget* parent)
    : QDialog(parent), returnActs(acts), done(std::move(d)) {
    setWindowTitle(title);
    setFixedWidth(width);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setFont(appFont(18, QFont::DemiBold));
    heading->setContentsMargins(0, 0, 0, 4);
    markAccessibleHeading(heading);
    column->addWidget(heading);
    // Left empty here; whatever a derived constructor adds later still lands between the heading
    // and the footer.
    fieldsLayout = new QVBoxLayout;
    fieldsLayout->setSpacing(12);
    column->addLayout(fieldsLayout);
    auto* footer = new SheetFooter(action, actionID, this);
    styleButton(footer->cancelButton(), ButtonVariant::outline, false);
    confirm = footer->confirmButton();
    styleButton(confirm, ButtonVariant::primary, false);
    confirm->setDefault(returnActs);
    // When Return alone doesn't confirm, the tooltip also names the shortcut. The arg call binds
    // to the suffix only, so a percent sign in the action text is left as it is.
    confirm->setToolTip(
        returnActs ? action : action + QStringLiteral(" (%1)").arg(CommandKeys::text(QStringLiteral("sheet.confirm"))));
    connect(footer, &SheetFooter::cancelled, this, &QDialog::reject);
    connect(footer, &SheetFooter::confirmed, this, &NotebookSheet::confirmSheet);
    column->addWidget(footer);
}

// Ctrl+Return confirms from whichever field has the focus, ahead of a text area's own line break.
void NotebookSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (returnActs) return;
    // Done on showing because the derived constructors add their fields after the base constructor
    // has run. Showing the sheet again is harmless: Qt keeps one entry per filter object, so a key
    // isn't handled twice.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

bool NotebookSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter counts as the main one.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    const bool confirming = CommandKeys::keys(QStringLiteral("sheet.confirm")).contains(pressed);
    if (!confirming) return QDialog::eventFilter(watched, event);
    // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
    // matching shortcut; that press then comes back through this filter and confirms.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // The key is consumed even when the action is disabled, so it never adds a line break to the
    // text.
    confirmSheet();
    return true;
}

void NotebookSheet::confirmSheet() {
    // The shortcut doesn't go through the button, so the disabled state has to be checked here
    // too.
    if (!confirm->isEnabled()) return;
    // Runs before accept, while the sheet is still open and its fields hold the input.
    if (done) done();
    accept();
}

QString ReportSheet::formatLabel(Format format) {
    switch (format) {
    case Format::briefing:
        return QStringLiteral("Briefing doc");
    case Format::studyGuide:
        return QStringLiteral("Study guide");
    case Format::blogPost:
        return QStringLiteral("Blog post");
    case Format::faq:
        return QStringLiteral("FAQ");
    case Format::timeline:
        return QStringLiteral("Timeline");
    case Format::custom:
        return QStringLiteral("Custom");
    }
    return {};
}

// The base constructor only stores the callback, so it may capture this before the format and text
// members are set up.
ReportSheet::ReportSheet(Make make, QWidget* parent)
    : NotebookSheet(
          QStringLiteral("New Report"), QStringLiteral("Write Report"), QString(), false, 440,
          [this, make = std::move(make)] { make(format, text->toPlainText()); }, parent) {
    setObjectName(QStringLiteral("notebook.reportSheet"));
    fields()->addWidget(fieldCaption(QStringLiteral("Format"), this));
    formats = new QButtonGroup(this);
    for (Format each : allFormats) {
        auto* option = new QRadioButton(formatLabel(each), this);
        option->setFont(appBodyFont());
        // The enum value doubles as the button id, which lets a click be cast straight back to a
        // format.
        formats->addButton(option, static_cast<int>(each));
        fields()->addWidget(option);
    }
    formats->button(static_cast<int>(format))->setChecked(true);
    connect(formats, &QButtonGroup::idClicked, this, [this](int id) { choose(static_cast<Format>(id)); });
    label = fieldCaption(QStringLiteral("Instructions (optional)"), this);
    fields()->addWidget(label);
    text =
        textArea(QStringLiteral("Instructions"), QStringLiteral("A one-page summary of what I owe and when"), 3, this);
    text->setObjectName(QStringLiteral("notebook.reportInstructions"));
    // Typing or clearing text can change whether a custom report may be written, so each edit
    // checks again.
    connect(text, &QPlainTextEdit::textChanged, this, &ReportSheet::check);
    fields()->addWidget(text);
    fields()->addWidget(note(QStringLiteral("The report is written on this computer from the sources that are turned "
                                            "on. It can be wrong, so check it against the documents."),
                             this));
    text->setFocus();
}

// Serves both clicks and direct calls. Setting the button checked doesn't emit idClicked, so this
// doesn't call itself again.
void ReportSheet::choose(Format chosen) {
    format = chosen;
    formats->button(static_cast<int>(chosen))->setChecked(true);
    label->setText(chosen == Format::custom ? QStringLiteral("Instructions")
                                            : QStringLiteral("Instructions (optional)"));
    check();
}

void ReportSheet::check() {
    // Only the custom format needs instructions: custom with just spaces trims to empty and
    // disables the button, while briefing with no text stays enabled. The trimming is for this
    // test alone; the callback gets the text as typed.
    actionButton()->setEnabled(format != Format::custom || !text->toPlainText().trimmed().isEmpty());
}

// The description is optional, so no check is wired to the text and a blank one reaches the
// callback as an empty string.
TableSheet::TableSheet(std::function<void(const QString&)> make, QWidget* parent)
    : NotebookSheet(
          QStringLiteral("New Data Table"), QStringLiteral("Make Table"), QString(), false, 440,
          [this, make = std::move(make)] { make(text->toPlainText()); }, parent) {
    setObjectName(QStringLiteral("notebook.tableSheet"));
    fields()->addWidget(fieldCaption(QStringLiteral("Rows and columns (optional)"), this));
    text = textArea(QStringLiteral("Rows and columns"), QStringLiteral("Every invoice: number, date, vendor and total"),
                    2, this);
    text->setObjectName(QStringLiteral("notebook.tableDescription"));
    fields()->addWidget(text);
    fields()->addWidget(note(QStringLiteral("Each document is read on its own, so a table from many documents takes a "
                                            "while. Check the numbers against the documents."),
                             this));
    text->setFocus();
}

} // namespace qor

#include "moc_NotebookSheets.cpp"
