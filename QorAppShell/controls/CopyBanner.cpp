/*
 * Builds the notice about a possible copy, the strip for a saved copy, the line that offers to
 * make an item again and two small control rows, and connects Find and Select All to a page. The
 * copy notice leaves its document id in one static slot and then asks for the duplicates page.
 * Select All rests on a filter object that is a child of the page's content: keys reach it as
 * events, while the menu functions look for it upwards from the focused widget.
 */
#include "controls/CopyBanner.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppNotifications.h"
#include "appearance/AppStyle.h"
#include "controls/PageAction.h"
#include "appearance/QorButtonStyle.h"
#include "appcore/ShellPage.h"
#include "appearance/SymbolLabel.h"
#include "appearance/Symbols.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QUrl>

namespace qor {

// With the name Lease and the reason "same text", the title ends in Lease in curly quotes and the
// detail reads "They match: same text." Without a name the title says "another document" and the
// help says that the original stays; without a reason there is no detail, so the banner hides that
// label.
CopyBanner::Texts CopyBanner::texts(const std::optional<QString>& name, const std::optional<QString>& reason) {
    Texts t;
    t.title = QStringLiteral("This may be a copy of \u201C") + name.value_or(QStringLiteral("another document")) +
              QStringLiteral("\u201D");
    if (reason) t.detail = QStringLiteral("They match: ") + *reason + QStringLiteral(".");
    t.deleteHelp =
        QStringLiteral("Deletes this copy; ") +
        (name ? QStringLiteral("\u201C") + *name + QStringLiteral("\u201D") : QStringLiteral("the original")) +
        QStringLiteral(" stays");
    return t;
}

namespace {

QList<QWidget*> copyActions(CopyBanner* banner, const CopyBanner::Texts& t, std::function<void()> keepBoth,
                            std::function<void()> deleteCopy) {
    auto* compare = makeButton(QStringLiteral("Compare"), ButtonVariant::outline, true);
    // Set before the tooltip, which reads the key back from the button.
    compare->setShortcut(CommandKeys::key(QStringLiteral("duplicates.compare")));
    compare->setToolTip(
        QStringLiteral("Both documents side by side, every page (%1)").arg(keyText(compare->shortcut())));
    QObject::connect(compare, &QPushButton::clicked, banner, [banner] { banner->compare(); });
    auto* keep = makeButton(QStringLiteral("Keep Both"), ButtonVariant::outline, true);
    QObject::connect(keep, &QPushButton::clicked, keep, [keepBoth] {
        // Calling an empty std::function throws, so a caller that passes none gets a button that
        // does nothing.
        if (keepBoth) keepBoth();
    });
    auto* remove = makeButton(QStringLiteral("Delete This Copy"), ButtonVariant::destructive, true);
    remove->setToolTip(t.deleteHelp);
    QObject::connect(remove, &QPushButton::clicked, remove, [deleteCopy] {
        if (deleteCopy) deleteCopy();
    });
    return {compare, keep, remove};
}

} // namespace

CopyBanner::CopyBanner(qint64 id, const std::optional<QString>& name, const std::optional<QString>& reason,
                       std::function<void()> keepBoth, std::function<void()> deleteCopy, QWidget* parent)
    : Banner(Style::warning, QStringLiteral("square.on.square"), texts(name, reason).title, texts(name, reason).detail,
             {}, parent),
      documentId(id) {
    setObjectName(QStringLiteral("document.duplicate"));
    // The base is built without actions because the Compare button needs a pointer to this banner.
    // The buttons join the base's row afterwards, to the right of the text.
    for (QWidget* action : copyActions(this, texts(name, reason), std::move(keepBoth), std::move(deleteCopy))) {
        action->setParent(this);
        layout()->addWidget(action);
    }
}

// One slot serves all banners, so a later compare() replaces an id that has not been taken yet.
// The reference lets the reader clear the slot as well as read it.
std::optional<qint64>& CopyBanner::pendingCompare() {
    static std::optional<qint64> pending;
    return pending;
}

void CopyBanner::compare() {
    // Stored before the page is asked for, so that the id is in place even if the page loads
    // during the call.
    pendingCompare() = documentId;
    AppNotifications::shared().postShowPage(ShellPage::duplicates);
}

SavedCopyStrip::SavedCopyStrip(const QString& path, std::function<void()> dismiss, QWidget* parent)
    : StatusStrip(Theme::Color::accent, std::nullopt, parent) {
    auto* text = new QLabel(QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()), this);
    auto* show = new QPushButton(QStringLiteral("Show in Files"), this);
    auto* close = new QPushButton(QStringLiteral("Dismiss"), this);
    for (QPushButton* b : {show, close}) styleButton(b, ButtonVariant::ghost, true);
    connect(show, &QPushButton::clicked, this,
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
    connect(close, &QPushButton::clicked, this, [dismiss] {
        if (dismiss) dismiss();
    });
    row()->addWidget(text);
    row()->addStretch();
    row()->addWidget(show);
    row()->addWidget(close);
}

SourcesChangedLine::SourcesChangedLine(std::function<void()> remake, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notebook.sourcesChanged"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(makeSymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), Theme::mutedForeground(), 12, this),
                   0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Sources have changed since this was made"), this);
    text->setObjectName(QStringLiteral("caption"));
    text->setWordWrap(true);
    text->setAccessibleName(text->text());
    row->addWidget(text, 1);
    auto* again = makeButton(QStringLiteral("Make Again"), ButtonVariant::outline, true, this);
    again->setObjectName(QStringLiteral("notebook.makeAgain"));
    again->setToolTip(QStringLiteral("Make this again from the sources as they are now, as a new item"));
    again->setAccessibleDescription(QStringLiteral("Makes a new one from the sources as they are now"));
    // Without a callback the button stays in view but disabled.
    again->setEnabled(static_cast<bool>(remake));
    connect(again, &QPushButton::clicked, this, [remake] {
        if (remake) remake();
    });
    row->addWidget(again);
}

// The state and the box both start at on, and the box is set before its signal is connected, so
// building the row emits nothing.
CheckRow::CheckRow(const QString& title, bool on, QWidget* parent) : QWidget(parent), state(on) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    box = new QCheckBox(this);
    box->setChecked(on);
    box->setAccessibleName(title);
    auto* label = new QLabel(title, this);
    label->setWordWrap(true);
    // Lets a press on the label fall through to the row, whose mousePressEvent() does the
    // toggling.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    connect(box, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked == state) return;
        // Updated before the signal goes out, so that a slot calling isOn() reads the new value.
        state = checked;
        emit toggled(state);
    });
    setCursor(Qt::PointingHandCursor);
}

// Goes through the box so that box, state and signal stay in step. Setting the value it already
// has emits nothing.
void CheckRow::setOn(bool on) { box->setChecked(on); }

void CheckRow::mousePressEvent(QMouseEvent*) { setOn(!state); }

FilterRow::FilterRow(QWidget* f, QWidget* r, QWidget* parent) : QWidget(parent), first(f), rest(r) {
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    grid->addWidget(first, 0, 0, Qt::AlignLeft);
    grid->addWidget(rest, 0, 1, Qt::AlignLeft);
    // The empty third column takes the spare width, which keeps both groups together at the left.
    grid->setColumnStretch(2, 1);
}

void FilterRow::arrange(int width) {
    // The 8 matches the grid's spacing. Groups 200 and 150 wide need 358, so they share a line at
    // a width of 358 and split at 357.
    const bool needsTwo = first->sizeHint().width() + 8 + rest->sizeHint().width() > width;
    // Most resizes do not cross the limit, and then the grid is left alone.
    if (needsTwo == twoLines) return;
    twoLines = needsTwo;
    grid->removeWidget(rest);
    if (twoLines)
        grid->addWidget(rest, 1, 0, Qt::AlignLeft);
    else
        grid->addWidget(rest, 0, 1, Qt::AlignLeft);
}

void FilterRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

void findTarget(QLineEdit* field) {
    PageActionSet set;
    // The shortcut focus reason makes a QLineEdit without a selection select its text, so typing
    // replaces the previous search.
    PageAction find{QStringLiteral("Find"), [field] { field->setFocus(Qt::ShortcutFocusReason); }, std::nullopt, true};
    auto* values = FocusedValues::of(field);
    values->findAction = find;
    values->publish();
}

namespace {

// Holds one page's Select All. Whether it is on is asked afresh at each use, so the page need not
// report changes. It has no Q_OBJECT, which is why scopeAround() finds it with dynamic_cast.
class SelectAllFilter : public QObject {
public:
    bool isOn() const { return enabled(); }
    bool run() {
        if (!enabled()) return false;
        action();
        return true;
    }
    SelectAllFilter(std::function<bool()> on, std::function<void()> run, QObject* parent)
        : QObject(parent), enabled(std::move(on)), action(std::move(run)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive
        // as an ordinary KeyPress, and only that one runs the action, so one stroke does not run
        // it twice.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers must match exactly, so Ctrl+Shift+A passes through.
            const bool commandA = key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier;
            if (commandA && enabled()) {
                if (event->type() == QEvent::KeyPress) action();
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> enabled;
    std::function<void()> action;
};

} // namespace

namespace {

// The nearest scope decides, starting with the focused widget itself. If that scope is disabled,
// one further out is not tried. Null focus finds none.
SelectAllFilter* scopeAround(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget())
        for (QObject* child : w->children())
            if (auto* scope = dynamic_cast<SelectAllFilter*>(child)) return scope;
    return nullptr;
}

} // namespace

bool runSelectAllScope(QWidget* focus) {
    SelectAllFilter* scope = scopeAround(focus);
    return scope && scope->run();
}

bool selectAllScopeOn(QWidget* focus) {
    SelectAllFilter* scope = scopeAround(focus);
    return scope && scope->isOn();
}

void selectAllScope(QWidget* content, std::function<bool()> enabled, std::function<void()> action) {
    // Lets the content take focus by click or Tab, so that keys reach it even when no control
    // inside has focus.
    content->setFocusPolicy(Qt::StrongFocus);
    // Being a child of the content, the filter is deleted with it, and scopeAround() can find it
    // among the children.
    content->installEventFilter(new SelectAllFilter(std::move(enabled), std::move(action), content));
}

} // namespace qor

#include "moc_CopyBanner.cpp"
