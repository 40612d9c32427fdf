/*
 * Builds the tray panel and keeps its content in step with the lock and the import queue model.
 * Lock changes, the model's countsChanged and each show lead to follow(), which connects to the
 * current model, chooses between locked and unlocked content and fills in the counts. Clicks on
 * the rows and keys meet in run(), which maps a Row to its callback in Actions. The Row values
 * also index rows, the titles and the object names, so their order has to agree in all of them.
 */
#include "librarywindow/MenuBarPanel.h"

#include "appcore/AppInfo.h"
#include "appcore/AppNotifications.h"
#include "appearance/AppStyle.h"
#include "appearance/ToneFill.h"
#include "library/ImportQueueModel.h"
#include "appcore/LibraryLock.h"
#include "controls/QorProgressBar.h"
#include "appcore/QuorrelAppDelegate.h"
#include "theme/Theme.h"
#include <store/documents/DocumentStore.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qor {
namespace {

QWidget* divider(QWidget* parent) {
    auto* line = new ToneFill([] { return Theme::border(); }, 0, parent);
    line->setFixedHeight(1);
    return line;
}

QLabel* smallText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appFont(12));
    return label;
}

} // namespace

MenuBarPanel::Actions MenuBarPanel::Actions::application() {
    Actions a;
    const auto activate = [] { emit QuorrelAppDelegate::shared().activateRequested(); };
    a.open = activate;
    a.importDocuments = [activate] {
        auto& notifications = AppNotifications::shared();
        // The flag is raised before activate(), so whatever activation runs directly already finds
        // it set.
        notifications.pendingImportRequest = true;
        activate();
        notifications.postShowPage(ShellPage::upload);
        notifications.postImportDocuments();
    };
    a.review = [activate] {
        activate();
        AppNotifications::shared().postShowPage(ShellPage::upload);
    };
    a.lock = [] { LibraryLock::shared().lock(QStringLiteral("menu_bar")); };
    a.quit = [] {
        // shouldTerminate() can refuse, and the application then keeps running.
        if (QuorrelAppDelegate::shared().shouldTerminate()) QApplication::quit();
    };
    return a;
}

MenuBarPanel::MenuBarPanel(Actions a, QWidget* parent)
    : QWidget(parent, Qt::Tool), actions(std::move(a)), unlockedBlock(new QWidget(this)),
      busyText(smallText(QStringLiteral("Reading and filing\u2026"), unlockedBlock)),
      progress(new QorProgressBar(unlockedBlock)), statusText(smallText(QString(), unlockedBlock)),
      reviewButton(new QPushButton(unlockedBlock)), lockedText(smallText(QStringLiteral("Locked"), this)) {
    setObjectName(QStringLiteral("menuBarPanel"));
    setWindowTitle(appName());
    setFixedWidth(260);
    setFocusPolicy(Qt::StrongFocus);
    setFont(appFont(14));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* title = new QLabel(appName(), this);
    title->setFont(appFont(14, QFont::Medium));
    title->setContentsMargins(8, 4, 8, 0);
    title->setAccessibleName(appName());
    column->addWidget(title);

    auto* block = new QVBoxLayout(unlockedBlock);
    block->setContentsMargins(8, 8, 8, 8);
    block->setSpacing(8);
    statusText->setObjectName(QStringLiteral("menubar.status"));
    reviewButton->setObjectName(QStringLiteral("menubar.review"));
    reviewButton->setFlat(true);
    reviewButton->setCursor(Qt::PointingHandCursor);
    reviewButton->setFont(appFont(12));
    connect(reviewButton, &QPushButton::clicked, this, [this] {
        close();
        if (actions.review) actions.review();
    });
    block->addWidget(busyText);
    block->addWidget(progress);
    block->addWidget(statusText);
    block->addWidget(reviewButton);
    column->addWidget(unlockedBlock);
    lockedText->setContentsMargins(8, 0, 8, 4);
    column->addWidget(lockedText);
    column->addWidget(divider(this));

    const QString titles[] = {QStringLiteral("Open %1").arg(appName()), QStringLiteral("Import Documents\u2026"),
                              QStringLiteral("Lock %1").arg(appName()), QStringLiteral("Quit %1").arg(appName())};
    const char* names[] = {"menubar.open", "menubar.import", "menubar.lock", "menubar.quit"};
    for (int i = 0; i < 4; ++i) {
        if (i == quit) column->addWidget(divider(this));
        rows[i] = new QPushButton(titles[i], this);
        rows[i]->setObjectName(QString::fromUtf8(names[i]));
        rows[i]->setFlat(true);
        // The rows take no focus, so a click on one leaves it with the panel, whose
        // keyPressEvent() needs it for the arrow keys.
        rows[i]->setFocusPolicy(Qt::NoFocus);
        rows[i]->setMinimumHeight(24);
        connect(rows[i], &QPushButton::clicked, this, [this, i] { run(i); });
        column->addWidget(rows[i]);
    }
    // restyle() and follow() both use the pointers in rows, so they have to wait until the loop
    // has filled it.
    restyle();
    connect(&AppearanceNotifier::shared(), &AppearanceNotifier::changed, this, &MenuBarPanel::restyle);
    connect(&LibraryLock::shared(), &LibraryLock::stateChanged, this, &MenuBarPanel::follow);
    follow();
}

// The sheets that carry colours are made again at each switch of appearance: the panel may stay
// open across one. The quiet texts need sheets of their own too, as the window's sheet gives every
// text the foreground colour over a palette of their own.
void MenuBarPanel::restyle() {
    const QString muted = QStringLiteral("color: %1;").arg(Theme::mutedForeground().name());
    statusText->setStyleSheet(muted);
    lockedText->setStyleSheet(muted);
    reviewButton->setStyleSheet(
        QStringLiteral("color: %1; text-align: left; border: none;").arg(Theme::accent().name()));
    // Hover and the keyed property share one rule, so pointer and keyboard mark a row alike;
    // moveKeyed() sets the property.
    const QString row =
        QStringLiteral("QPushButton { text-align: left; padding: 2px 8px; border: none; border-radius: 4px; }"
                       "QPushButton:hover, QPushButton[keyed=\"true\"] { background: %1; color: %2; }")
            .arg(Theme::accent().name(), Theme::accentForeground().name());
    for (QPushButton* each : rows) each->setStyleSheet(row);
}

// Counts of zero are left out and the others keep this order: 0, 0, 1200 and 2 give "1,200 saved ·
// 2 failed" in a US English locale.
QString MenuBarPanel::statusLine(qint64 queued, qint64 reading, qint64 saved, qint64 failed) {
    const QLocale locale;
    const std::pair<qint64, const char*> pairs[] = {
        {queued, "waiting"}, {reading, "reading"}, {saved, "saved"}, {failed, "failed"}};
    QStringList parts;
    for (const auto& [count, word] : pairs)
        if (count > 0) parts << locale.toString(count) + QLatin1Char(' ') + QString::fromUtf8(word);
    return parts.isEmpty() ? QStringLiteral("No documents yet") : parts.join(QStringLiteral(" \u00b7 "));
}

// The choice is made on the library's totals: 2 queued and 500 saved returns batch(), while 0
// queued, 0 reading and 500 saved returns the totals. The status line, the progress bar and the
// review button therefore speak of the batch while it runs.
std::optional<ImportCounts> MenuBarPanel::currentCounts(const ImportQueueModel* model) {
    if (!model) return std::nullopt;
    const ImportCounts& counts = model->counts();
    return counts.queued + counts.reading >= 1 ? model->batch() : counts;
}

// Being unlocked is not enough: without a current model there are no counts to show, so the panel
// keeps its locked content.
bool MenuBarPanel::unlocked() const { return LibraryLock::shared().isUnlocked() && ImportQueueModel::current(); }

void MenuBarPanel::watchModel() {
    ImportQueueModel* model = ImportQueueModel::current();
    if (model == watched) return;
    // An old model that still lives would go on calling follow(). One already destroyed has
    // cleared watched, so nothing is left to disconnect.
    if (watched) disconnect(watched, nullptr, this, nullptr);
    watched = model;
    if (model) connect(model, &ImportQueueModel::countsChanged, this, &MenuBarPanel::follow);
}

void MenuBarPanel::follow() {
    watchModel();
    // Within this method open is this flag and hides the enumerator of the same name, so
    // rows[open] would not mean the Open row here.
    const bool open = unlocked();
    unlockedBlock->setVisible(open);
    lockedText->setVisible(!open);
    rows[importDocuments]->setVisible(open);
    rows[lock]->setVisible(open);
    // Without a model an empty ImportCounts stands in, so the lines below need no case of their
    // own for it.
    const ImportCounts counts = currentCounts(watched).value_or(ImportCounts{});
    const bool busy = counts.queued + counts.reading >= 1;
    busyText->setVisible(busy);
    progress->setVisible(busy);
    progress->setProgress(static_cast<double>(counts.done()), static_cast<double>(counts.total()));
    statusText->setText(statusLine(counts.queued, counts.reading, counts.saved, counts.failed));
    reviewButton->setVisible(counts.failed >= 1);
    reviewButton->setText(QStringLiteral("Review %1 failed\u2026").arg(QLocale().toString(counts.failed)));
    // Rows and blocks may just have been shown or hidden; as the width is fixed, this fits the
    // height.
    adjustSize();
}

// Has to name the rows that follow() shows, from top to bottom, as moveKeyed() walks this list.
// Open and Quit are in both lists, so the count that moveKeyed() divides by is never zero.
std::vector<int> MenuBarPanel::shownRows() const {
    return unlocked() ? std::vector<int>{open, importDocuments, lock, quit} : std::vector<int>{open, quit};
}

// Steps through the shown rows and wraps at both ends. Unlocked, Down from Quit gives (3 + 1 + 4)
// % 4 = 0, which is Open, and Up from Open gives (0 - 1 + 4) % 4 = 3, which is Quit. Adding count
// keeps the sum from going negative for steps down to -count.
void MenuBarPanel::moveKeyed(int step) {
    const std::vector<int> shown = shownRows();
    const auto at = keyedRow ? std::find(shown.begin(), shown.end(), *keyedRow) : shown.end();
    const int count = static_cast<int>(shown.size());
    int next = 0;
    // Either no row is keyed yet or a lock has taken the keyed one off the list: Down then begins
    // at the first shown row and Up at the last.
    if (at == shown.end())
        next = step > 0 ? 0 : count - 1;
    else
        next = (static_cast<int>(at - shown.begin()) + step + count) % count;
    // The position is turned back into a Row here: with the library locked, position 1 is Quit,
    // whose Row value is 3.
    keyedRow = shown[static_cast<std::size_t>(next)];
    for (int i = 0; i < 4; ++i) {
        rows[i]->setProperty("keyed", i == *keyedRow);
        // Qt does not weigh a style sheet's property selectors again when a property changes;
        // polishing anew makes the keyed rule take hold or lapse.
        rows[i]->style()->unpolish(rows[i]);
        rows[i]->style()->polish(rows[i]);
    }
}

bool MenuBarPanel::activateKeyed() {
    // False lets keyPressEvent() hand the key on to QWidget when there is no row to run.
    if (!keyedRow) return false;
    run(*keyedRow);
    return true;
}

void MenuBarPanel::run(int row) {
    const std::function<void()>* action = nullptr;
    switch (row) {
    case open:
        action = &actions.open;
        break;
    case importDocuments:
        action = &actions.importDocuments;
        break;
    case lock:
        action = &actions.lock;
        break;
    case quit:
        action = &actions.quit;
        break;
    }
    // Lock keeps the panel open: it shows its locked content once the library locks.
    if (row != lock) close();
    // Calling an empty std::function throws, so an action left unset is passed over. For the rows
    // other than Lock the panel has been closed by the time the callback starts.
    if (action && *action) (*action)();
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        return moveKeyed(+1);
    case Qt::Key_Up:
        return moveKeyed(-1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (activateKeyed()) return;
        break;
    // A panel that drops from the tray goes away with Escape, as a menu does.
    case Qt::Key_Escape:
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
    // With the focus on the panel itself, the arrow keys work from the moment it shows, without a
    // click first.
    setFocus(Qt::OtherFocusReason);
}

} // namespace qor

#include "moc_MenuBarPanel.cpp"
