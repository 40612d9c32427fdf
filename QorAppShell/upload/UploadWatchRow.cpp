/*
 * Draws one row that tells which folder is watched and lets the person set, change or drop it. The
 * store holds the truth: choosing and stopping write to it through AppTasks, and then reload reads
 * it back and has show redraw the row. Each task has two parts, one that works on the store and
 * one that gets the outcome, and only the second touches the widgets and fields. A failure text is
 * put in the problem field before the reload, so that it is what the row then shows.
 */
#include "upload/UploadWatchRow.h"

#include "appcore/AppInfo.h"
#include "appearance/AppStyle.h"
#include "appcore/AppTasks.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/Symbols.h"
#include "appearance/TextTone.h"
#include "theme/Theme.h"
#include "upload/WatchedFolderPoller.h"

#include <store/ImportStore.h>
#include <store/records/WatchFolderStore.h>
#include <base/PlainError.h>
#include <intake/WatchedFolder.h>

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qor {
namespace {

// What one read of the store brings back: path is empty when no folder is stored, and reachable
// has a meaning only when path is set.
struct Stored {
    std::optional<QString> path;
    bool reachable = false;
};

// With a home of /home/u, /home/u/Scans becomes ~/Scans, while /home/u2/Scans stays whole because
// the prefix is tested together with its slash.
QString abbreviated(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// A path has no spaces to wrap at: it may break after each slash.
QString breakable(QString path) { return path.replace(QLatin1Char('/'), QStringLiteral("/\u200b")); }

} // namespace

UploadWatchRow::UploadWatchRow(QWidget* parent)
    : QWidget(parent), text(new QLabel(this)),
      watch(makeButton(QStringLiteral("Watch a Folder\u2026"), ButtonVariant::outline, true, this)),
      change(makeButton(QStringLiteral("Change\u2026"), ButtonVariant::outline, true, this)),
      stop(makeButton(QStringLiteral("Stop Watching"), ButtonVariant::ghost, true, this)) {
    setObjectName(QStringLiteral("upload.watchRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("folder"), Theme::mutedForeground(), 16, devicePixelRatioF()));
    row->addWidget(icon);
    text->setFont(appFont(14));
    text->setObjectName(QStringLiteral("upload.watchLine"));
    // A narrow window wraps the line under itself rather than cutting it at the buttons.
    text->setWordWrap(true);
    // Ignored lets the layout make the label narrower than its text asks for, so a long path can't
    // push the row wider; the stretch given below hands it the width the buttons leave.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setToolTip(QStringLiteral("New files saved here are imported while %1 is open and unlocked").arg(appName()));
    row->addWidget(text, 1);
    row->addWidget(change);
    row->addWidget(stop);
    row->addWidget(watch);
    watch->setObjectName(QStringLiteral("upload.watch"));
    stop->setObjectName(QStringLiteral("upload.stopWatching"));
    // Watch and Change share one handler, since both end in picking a folder.
    connect(watch, &QPushButton::clicked, this, &UploadWatchRow::ask);
    connect(change, &QPushButton::clicked, this, &UploadWatchRow::ask);
    connect(stop, &QPushButton::clicked, this, &UploadWatchRow::stopWatching);
    // Starts in the state without a folder, so that Change and Stop Watching stay hidden until a
    // read has found one.
    show(std::nullopt, true);
}

// The first read happens here, not in the constructor, and showing the row again reads again, so a
// folder changed meanwhile is picked up.
void UploadWatchRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void UploadWatchRow::reload() {
    AppTasks::shared().library(
        this,
        [](ImportStore& store) {
            Stored stored;
            if (const auto folder = store.watched().watchFolder()) stored.path = QString::fromStdString(folder->first);
            // Resolving is tried only when a folder is stored; no result marks it as not
            // reachable.
            if (stored.path) stored.reachable = WatchedFolder::resolve(store).has_value();
            return stored;
        },
        [this](const Outcome<Stored>& outcome) {
            // Set after a failed read as well: it tells that an answer came, not that a folder was
            // found.
            isLoaded = true;
            // A failed read is drawn like an empty store, with reachable given as true.
            if (outcome.ok())
                show(outcome.value().path, outcome.value().reachable);
            else
                show(std::nullopt, true);
            emit reloaded();
        });
}

void UploadWatchRow::ask() {
    auto* dialog = new QFileDialog(window(), QStringLiteral("Watch a Folder"));
    dialog->setObjectName(QStringLiteral("upload.watchPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Watch"));
    // Opens at the watched folder, so that Change starts from the present choice, or at home when
    // there is none.
    dialog->setDirectory(path.value_or(QDir::homePath()));
    dialog->setToolTip(QStringLiteral("Choose a folder to watch. Files already in it aren't imported."));
    connect(dialog, &QFileDialog::fileSelected, this, &UploadWatchRow::choose);
    dialog->open();
}

void UploadWatchRow::choose(const QString& folder) {
    // The path is converted and copied into the task, because the reference may be gone by the
    // time the task runs.
    AppTasks::shared().library(
        this, [folder = folder.toStdString()](ImportStore& store) { WatchedFolder::choose(folder, store); },
        [this](const Outcome<Done>& outcome) {
            // Success clears an older problem and failure sets a new one. This has to come before
            // reload, whose outcome ends in show, which reads it.
            problem = outcome.ok() ? std::nullopt
                                   : std::optional(QString::fromStdString(
                                         PlainError::report(outcome.error(), "Couldn't watch that folder.")));
            // Looks at the new folder now instead of at the next poll.
            if (outcome.ok()) WatchedFolderPoller::shared().scanNow();
            reload();
        });
}

void UploadWatchRow::stopWatching() {
    AppTasks::shared().library(
        this, [](ImportStore& store) { store.watched().clearWatchFolder(); },
        [this](const Outcome<Done>& outcome) {
            // The same order as in choose: the problem is settled first, then the row is read
            // again, so after a failure the folder still stored stays with its buttons.
            problem = outcome.ok() ? std::nullopt
                                   : std::optional(QString::fromStdString(
                                         PlainError::report(outcome.error(), "Couldn't stop watching that folder.")));
            reload();
        });
}

void UploadWatchRow::show(const std::optional<QString>& stored, bool reachable) {
    path = stored;
    // A problem already held, such as a failed choice, is kept rather than covered by the text
    // about opening.
    if (path && !problem && !reachable)
        problem = QStringLiteral("Can't open the watched folder. Choose it again with Change\u2026");
    const bool failing = problem.has_value();
    // A problem comes first, then the folder, then the invitation. A stored /home/u/Scans without
    // a problem reads Watching ~/Scans, with an invisible break point after the slash.
    QString shown = problem.value_or(path ? QStringLiteral("Watching ") + breakable(abbreviated(*path))
                                          : QStringLiteral("Watch a folder: new PDFs, images and emails saved there "
                                                           "are imported."));
    text->setText(shown);
    keepTextTone(text, failing            ? Theme::Color::destructiveText
                       : path.has_value() ? Theme::Color::foreground
                                          : Theme::Color::mutedForeground);
    // The buttons go by path alone, so a watched folder can be changed or dropped while a problem
    // is on show.
    change->setVisible(path.has_value());
    stop->setVisible(path.has_value());
    watch->setVisible(!path.has_value());
}

} // namespace qor

#include "moc_UploadWatchRow.cpp"
