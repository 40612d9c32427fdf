/*
 * Builds the memory section and keeps its rows in step with the notes in the library. Loading,
 * saving and deleting all go through change(), which runs an optional write and then reads the
 * whole list on the library's worker, and its result comes back to showNotes(). That method sets
 * the status line and rebuilds the rows when the notes differ from those shown. Edits are not
 * applied to the list here first: a row changes once the library has returned the new list.
 */
#include "chat/ChatMemorySettings.h"

#include "appcore/AppSettings.h"
#include "appearance/AppStyle.h"
#include "appearance/TextTone.h"
#include "appcore/AppTasks.h"
#include "chat/ChatModel.h"
#include "controls/SettingRows.h"
#include "theme/Theme.h"
#include "appcore/UserMessage.h"

#include <store/ImportStore.h>
#include <store/records/ChatStore.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// A note's field: Return or leaving it stores the trimmed text; a field emptied shows the note again.
QLineEdit* noteField(const Memory& memory, std::function<void(const QString&)> save, QWidget* parent) {
    // The text the row was built with is kept for comparison, so leaving an untouched field writes
    // nothing. With "Rent due" stored, " Rent due " is trimmed to the same text and is not saved
    // either.
    auto* field = new QLineEdit(QString::fromStdString(memory.text), parent);
    field->setPlaceholderText(QStringLiteral("Note"));
    field->setObjectName(QStringLiteral("memory.note"));
    const QString stored = QString::fromStdString(memory.text);
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, stored, save = std::move(save)] {
        const QString text = field->text().trimmed();
        if (text.isEmpty()) return field->setText(stored);
        if (text != stored) save(text);
    });
    return field;
}

} // namespace

ChatMemorySettings::ChatMemorySettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings.memory"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* section = new SettingsSection(
        QStringLiteral("Memory"),
        QStringLiteral("Quorrel only keeps notes you approve in Chat. They stay in your encrypted library."), this);
    // A setting not saved yet counts as on. ChatModel reads the same key with the same default
    // before it shows a proposed note, and the two must agree.
    auto* row = new SettingToggleRow(
        QStringLiteral("Use memory in Chat"),
        [] { return AppSettings::shared().boolValue(ChatModel::memoryOnKey, true); },
        [](bool checked) { AppSettings::shared().setValue(ChatModel::memoryOnKey, checked); });
    row->toggle()->setObjectName(QStringLiteral("memory.on"));
    section->addRow(row);
    // The notes belong to the section: the gap a section keeps to the next one goes under them.
    const QMargins gap = section->layout()->contentsMargins();
    // The section's bottom margin is moved to the outer layout, below the notes, so the total gap
    // stays the same.
    section->layout()->setContentsMargins(gap.left(), gap.top(), gap.right(), 0);
    layout->setContentsMargins(0, 0, 0, gap.bottom());
    layout->addWidget(section);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("memory.status"));
    keepTextTone(status, Theme::Color::mutedForeground);
    layout->addWidget(status);
    list = new QWidget(this);
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    layout->addWidget(list);
    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("memory.problem"));
    problem->setWordWrap(true);
    keepTextTone(problem, Theme::Color::destructiveText);
    problem->hide();
    layout->addWidget(problem);
    // Loading again after the library closes takes the notes off the screen, because load() shows
    // an empty list when there is no library.
    connect(&AppTasks::shared(), &AppTasks::libraryClosed, this, &ChatMemorySettings::load);
    load();
}

// isHidden() asks whether the label itself was hidden, so the text is also reported while the
// settings page as a whole is not on screen.
QString ChatMemorySettings::statusText() const { return status->isHidden() ? QString() : status->text(); }

QString ChatMemorySettings::problemText() const { return problem->isHidden() ? QString() : problem->text(); }

// Without a library the list is emptied at once. Otherwise the current notes stay visible while
// the new list is read, and the call to showNotes() here just brings up the loading status.
void ChatMemorySettings::load() {
    if (!AppTasks::shared().hasLibrary()) {
        problem->hide();
        return showNotes({});
    }
    loading = true;
    showNotes(memories);
    change({});
}

// A write (or none) and the list read again, on the library's worker; a failure keeps the list.
void ChatMemorySettings::change(std::function<void(ImportStore&)> write) {
    AppTasks::shared().library(
        this,
        [write = std::move(write)](ImportStore& store) {
            // The write and the read share one job, so the list returned already contains the
            // change. An empty function means read only.
            if (write) write(store);
            return store.chats().memories();
        },
        [this](const Outcome<std::vector<Memory>>& loaded) {
            loading = false;
            if (!loaded.ok()) {
                problem->setText(userMessage(loaded.error()));
                problem->show();
                // Passing the unchanged notes refreshes the status without rebuilding rows, so
                // text typed into a field whose save failed is still there.
                return showNotes(memories);
            }
            problem->hide();
            showNotes(loaded.value());
        });
}

// If the library was locked after the row was drawn, nothing is written and load() swaps the rows
// for the locked status.
void ChatMemorySettings::save(std::int64_t id, const QString& text) {
    if (!AppTasks::shared().hasLibrary()) return load();
    change([id, text = text.toStdString()](ImportStore& store) { store.chats().updateMemory(id, text); });
}

void ChatMemorySettings::remove(std::int64_t id) {
    if (!AppTasks::shared().hasLibrary()) return load();
    change([id](ImportStore& store) { store.chats().deleteMemory(id); });
}

void ChatMemorySettings::showNotes(std::vector<Memory> loaded) {
    // Must be worked out before the next line replaces the old notes. The row count is compared
    // too, so that equal notes whose rows are not in place still get built.
    const bool same = loaded == memories && rows->count() == static_cast<int>(memories.size());
    memories = std::move(loaded);
    if (!AppTasks::shared().hasLibrary())
        status->setText(QStringLiteral("Unlock your library to see its notes."));
    else if (loading)
        status->setText(QStringLiteral("Loading notes…"));
    else
        status->setText(QStringLiteral("No notes yet."));
    status->setVisible(!AppTasks::shared().hasLibrary() || loading || memories.empty());
    // An empty list would add a gap of its own under the status.
    list->setVisible(!memories.empty());
    // Leaving equal rows alone keeps the focus, the cursor and any half-typed text in them.
    if (same) return;
    // Rows go later: a field losing its focus as it goes still reports on a whole widget.
    while (QLayoutItem* item = rows->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        // Deletes the layout's item only; the widget is a child of the list and goes by its own
        // deleteLater().
        delete item;
    }
    for (const Memory& memory : memories) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // The id is captured by value, because the memory reference points into a vector that the
        // next load replaces.
        line->addWidget(noteField(
                            memory, [this, id = memory.id](const QString& text) { save(id, text); }, row),
                        1);
        auto* remove = new QPushButton(QStringLiteral("Delete"), row);
        remove->setAccessibleName(QStringLiteral("Delete note: ") + QString::fromStdString(memory.text));
        // The button's local name hides the method, hence the explicit this->.
        connect(remove, &QPushButton::clicked, this, [this, id = memory.id] { this->remove(id); });
        line->addWidget(remove);
        rows->addWidget(row);
    }
}

} // namespace qor

#include "moc_ChatMemorySettings.cpp"
