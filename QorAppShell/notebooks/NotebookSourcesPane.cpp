/*
 * Lists a notebook's sources as rows that can be switched on and off, and applies changes to all
 * of them or to those a find and except rule picks. The model owns the sources: actions here call
 * it, and its signals lead to rebuild(), which makes the rows anew and then has showRule() apply
 * the rule. Typing in a field runs showRule() alone, which dims existing rows and leaves the list
 * in place. Dates and details buttons come from a separate library read, whose arrival causes one
 * more rebuild; the two remembered id lists keep that from going round in circles.
 */
#include "notebooks/NotebookSourcesPane.h"

#include "appcore/AppTasks.h"
#include "appearance/AppStyle.h"
#include "appearance/TextTone.h"
#include "appearance/QorButtonStyle.h"
#include "appearance/TextHelpers.h"
#include "controls/Checkbox.h"
#include "controls/ToneLabel.h"
#include "notebooks/NotebookModel.h"
#include "notebooks/NotebookSourceDetails.h"
#include "notebooks/NotebookSourceRule.h"
#include "notebooks/PaneHeader.h"

#include <store/ImportStore.h>
#include <store/documents/DocumentStore.h>
#include <store/documents/LibraryRowStore.h>
#include <theme/Theme.h>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

namespace qor {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appCaptionFont());
    label->setWordWrap(true);
    keepTextTone(label, Theme::Color::mutedForeground);
    return label;
}

QLineEdit* ruleField(const QString& name, const QString& placeholder, const char* id, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(id));
    // A placeholder disappears once something is typed, so the field carries its name separately
    // for assistive tools.
    field->setAccessibleName(name);
    field->setPlaceholderText(placeholder);
    field->setFixedHeight(40);
    return field;
}

} // namespace

// Builds the fixed parts once; the rows are left to rebuild(). That call comes last because it
// uses nearly every widget made here. The model pointer is used without a check, so it must be
// valid for as long as the pane is.
NotebookSourcesPane::NotebookSourcesPane(NotebookModel* m, std::function<void()> add, QWidget* parent)
    : QWidget(parent), model(m) {
    setObjectName(QStringLiteral("notebook.sourcesPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header = new PaneHeader(QStringLiteral("Sources"), this);
    addButton = makeButton(QString(), ButtonVariant::ghost, true, header);
    styleButton(addButton, ButtonVariant::ghost, true, true);
    setButtonSymbol(addButton, QStringLiteral("plus"));
    addButton->setObjectName(QStringLiteral("notebook.addSources"));
    addButton->setToolTip(QStringLiteral("Search your documents and add them"));
    addButton->setAccessibleName(QStringLiteral("Add Sources"));
    // The callback is called without a test, so the pane must be given a real function.
    connect(addButton, &QPushButton::clicked, this, [add] { add(); });
    header->addTrailing(addButton);
    column->addWidget(header);

    busyNote = mutedLabel(QStringLiteral("Available when the notebook finishes"), this);
    busyNote->setContentsMargins(12, 8, 12, 0);
    column->addWidget(busyNote);

    // Takes the place of the find area and the list while the notebook has no sources; rebuild()
    // switches between them.
    emptyState = new QWidget(this);
    auto* empty = new QVBoxLayout(emptyState);
    empty->setContentsMargins(12, 12, 12, 12);
    empty->setSpacing(4);
    auto* emptyTitle = new QLabel(QStringLiteral("No sources yet"), emptyState);
    emptyTitle->setFont(appLabelFont());
    empty->addWidget(emptyTitle);
    empty->addWidget(mutedLabel(QStringLiteral("Click + to search your documents and add them. Documents you checked "
                                               "on the Documents page start ticked."),
                                emptyState));
    column->addWidget(emptyState);

    findArea = new QWidget(this);
    auto* area = new QVBoxLayout(findArea);
    area->setContentsMargins(12, 8, 12, 0);
    area->setSpacing(6);
    find = ruleField(QStringLiteral("Find"), QStringLiteral("Find: word in a title"), "notebook.sourceFind", findArea);
    except = ruleField(QStringLiteral("Except"), QStringLiteral("Except: leave out this word"), "notebook.sourceExcept",
                       findArea);
    // Both fields are handled alike: each change applies the rule again, and the event filter lets
    // Escape clear it from either one.
    for (QLineEdit* field : {find, except}) {
        area->addWidget(field);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &NotebookSourcesPane::showRule);
    }

    allMenu = makeButton(QStringLiteral("All Sources"), ButtonVariant::outline, true, findArea);
    allMenu->setObjectName(QStringLiteral("notebook.sourceActions"));
    auto* all = new QMenu(allMenu);
    // The ids are gathered when the action is chosen, not when the menu is made, so it acts on the
    // sources the model has at that moment.
    all->addAction(QStringLiteral("Turn On"), this, [this] { model->setSources(ids(false), true); });
    all->addAction(QStringLiteral("Turn Off"), this, [this] { model->setSources(ids(false), false); });
    all->addSeparator();
    all->addAction(QStringLiteral("Remove from Notebook…"), this, [this] { confirmRemoval(ids(false)); });
    QAction* removeOff =
        all->addAction(QStringLiteral("Remove Turned-Off Sources…"), this, [this] { confirmRemoval(ids(true)); });
    // Checked each time the menu opens, because sources may have been switched since. With 5 of 5
    // on, there is nothing turned off to remove and the action is greyed.
    connect(all, &QMenu::aboutToShow, this,
            [this, removeOff] { removeOff->setEnabled(model->enabledSources().size() != model->sources().size()); });
    allMenu->setMenu(all);
    area->addWidget(allMenu, 0, Qt::AlignLeft);

    result = mutedLabel(QString(), findArea);
    result->setObjectName(QStringLiteral("notebook.sourceResult"));
    area->addWidget(result);
    // Stands in for the "All Sources" menu while a rule is active, so that the menu on show acts
    // on just the sources the rule picks.
    pickedRow = new QWidget(findArea);
    auto* picked = new QHBoxLayout(pickedRow);
    picked->setContentsMargins(0, 0, 0, 0);
    picked->setSpacing(6);
    pickedMenu = makeButton(QString(), ButtonVariant::ghost, true, pickedRow);
    pickedMenu->setObjectName(QStringLiteral("notebook.pickedActions"));
    auto* pickedActions = new QMenu(pickedMenu);
    // The rule is evaluated again on the click, from the same fields and model that showRule()
    // used for the count on the button.
    pickedActions->addAction(QStringLiteral("Turn On"), this, [this] { model->setSources(matches(), true); });
    pickedActions->addAction(QStringLiteral("Turn Off"), this, [this] { model->setSources(matches(), false); });
    pickedActions->addSeparator();
    pickedActions->addAction(QStringLiteral("Remove from Notebook…"), this, [this] { confirmRemoval(matches()); });
    pickedMenu->setMenu(pickedActions);
    picked->addWidget(pickedMenu);
    auto* clear = makeButton(QStringLiteral("Clear"), ButtonVariant::ghost, true, pickedRow);
    clear->setObjectName(QStringLiteral("notebook.sourceClear"));
    connect(clear, &QPushButton::clicked, this, &NotebookSourcesPane::clearRule);
    picked->addWidget(clear);
    picked->addStretch(1);
    area->addWidget(pickedRow);
    column->addWidget(findArea);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notebook.sources"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    // With the list hidden no other item stretches, so this spacer takes the spare height and the
    // empty note stays at the top.
    column->addStretch(0);

    // All three signals end in the same full rebuild, as the busy state is read there along with
    // the sources.
    connect(model, &NotebookModel::sourcesChanged, this, &NotebookSourcesPane::rebuild);
    connect(model, &NotebookModel::jobChanged, this, &NotebookSourcesPane::rebuild);
    connect(model, &NotebookModel::chatChanged, this, &NotebookSourcesPane::rebuild);
    rebuild();
}

QString NotebookSourcesPane::pickedTitle(qint64 count) { return inflectedCount(count, QStringLiteral("Source")); }

// The two texts are joined before trimming, so fields that hold nothing but spaces count as no
// rule.
bool NotebookSourcesPane::ruleActive() const { return !(find->text() + except->text()).trimmed().isEmpty(); }

// Returns the ids in the model's order. With both fields empty it would return every source, which
// is why showRule() asks for it only when a rule is active.
std::vector<std::int64_t> NotebookSourcesPane::matches() const {
    const auto terms = NotebookSourceRule::terms(find->text().toStdString(), except->text().toStdString());
    std::vector<std::int64_t> picked;
    for (const NotebookSource& source : NotebookSourceRule::matchingSources(model->sources(), terms.find, terms.except))
        picked.push_back(source.id);
    return picked;
}

// With true it returns the sources that are turned off, with false all of them.
std::vector<std::int64_t> NotebookSourcesPane::ids(bool onlyOff) const {
    std::vector<std::int64_t> found;
    for (const NotebookSource& source : model->sources())
        if (!onlyOff || !source.enabled) found.push_back(source.id);
    return found;
}

void NotebookSourcesPane::confirmRemoval(std::vector<std::int64_t> removing) {
    // An action can be chosen when nothing is left to remove; no question is asked then.
    if (removing.empty()) return;
    const QString title = removing.size() == 1
                              ? QStringLiteral("Remove this source from this notebook?")
                              : QStringLiteral("Remove %1 sources from this notebook?").arg(removing.size());
    auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("notebook.removeAlert"));
    box->setInformativeText(QStringLiteral("The documents stay in your library."));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the ids are copied into the handler. The answer therefore applies
    // to the sources that were asked about, even if the rule or the list changes while the box is
    // up.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, removing](QAbstractButton* button) {
        if (button == remove) model->removeSources(removing);
    });
    box->open();
}

// Escape is swallowed only while there is a rule to clear. Otherwise it travels on and keeps its
// usual effect in the surrounding window. The event type is tested before the cast, which is valid
// for key events alone.
bool NotebookSourcesPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && ruleActive()) {
        clearRule();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Clearing a field that has text emits textChanged, which runs showRule(), so no direct call is
// needed.
void NotebookSourcesPane::clearRule() {
    find->clear();
    except->clear();
}

// Brings the controls and the row dimming in line with the fields and the model. It makes no rows,
// so it can run on every keystroke without losing the scroll position.
void NotebookSourcesPane::showRule() {
    const bool active = ruleActive();
    const std::vector<std::int64_t> picked = active ? matches() : std::vector<std::int64_t>{};
    allMenu->setVisible(!active);
    result->setVisible(active);
    pickedRow->setVisible(active);
    result->setText(NotebookSourceRule::summary(static_cast<long long>(picked.size()), find->text(), except->text()));
    // With no match the menu goes but its row stays, so "Clear" can still be reached beside the
    // message.
    pickedMenu->setVisible(!picked.empty());
    pickedMenu->setText(pickedTitle(static_cast<qint64>(picked.size())));
    const std::set<std::int64_t> shown(picked.begin(), picked.end());
    // What comes before needs no rows; only the dimming does.
    if (!list) return;
    // Rows are found by the object name rebuild() gives them and identified by their "source"
    // property, so both must be changed in the two places together.
    for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("notebook.sourceRow"))) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
        // Without a rule no row is dim, so clearing the fields brings all of them back to full
        // opacity.
        const bool dim = active && !shown.contains(row->property("source").toLongLong());
        if (effect) effect->setOpacity(dim ? dimmed : 1.0);
    }
}

// Starts from the model each time and carries no widget state over from the earlier rows. It must
// not be given work that depends on a row pointer surviving, since the whole list is replaced.
void NotebookSourcesPane::rebuild() {
    const std::vector<NotebookSource>& sources = model->sources();
    header->setDetail(QStringLiteral("%1 of %2 on").arg(model->enabledSources().size()).arg(sources.size()));
    const bool busy = model->isBusy();
    busyNote->setVisible(busy);
    // While the model is busy these parts stay visible but cannot be used. The casts give the
    // three pointers the one type the loop's list needs.
    for (QWidget* part : {static_cast<QWidget*>(addButton), findArea, static_cast<QWidget*>(scroll)})
        part->setEnabled(!busy);
    emptyState->setVisible(sources.empty());
    findArea->setVisible(!sources.empty());
    scroll->setVisible(!sources.empty());

    list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(2);
    for (const NotebookSource& source : sources) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("notebook.sourceRow"));
        row->setProperty("source", QVariant::fromValue<qlonglong>(source.id));
        row->setMinimumHeight(28);
        // Each row gets its own effect, since a graphics effect belongs to a single widget.
        // showRule() later sets its opacity.
        row->setGraphicsEffect(new QGraphicsOpacityEffect(row));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 2, 10, 2);
        line->setSpacing(4);
        // A source has no entry here until the library read is back, or when the read failed or
        // did not return its document. Its row then shows the bare title and no details button.
        const auto known = libraryRows.find(source.id);
        const bool inLibrary = known != libraryRows.end();
        QString title = QString::fromStdString(source.title);
        if (inLibrary && known->second.date)
            title += QStringLiteral(" · ") + QString::fromStdString(*known->second.date);
        auto* box = new Checkbox(
            title, [this, id = source.id, on = source.enabled] { model->setSource(id, !on); }, row);
        box->setObjectName(QStringLiteral("notebook.sourceSwitch"));
        box->setLook(source.enabled, false);
        line->addWidget(box, 0, Qt::AlignTop);
        auto* name = new ToneLabel(
            title, appBodyFont(), [] { return Theme::foreground(); }, row);
        name->setObjectName(QStringLiteral("notebook.sourceTitle"));
        name->setLineLimit(2);
        line->addWidget(name, 1);
        if (inLibrary) {
            QToolButton* details = NotebookSourceDetails::detailsButton(known->second, row);
            // The library row is copied, because libraryRows is emptied by each new read while
            // this button may still be on show.
            connect(details, &QToolButton::clicked, this, [this, details, shown = known->second] {
                // The empty query makes the excerpt start at the beginning of the document if the
                // card has no words to search for. The panel is a child of the button, so it goes
                // away when the rows are replaced.
                NotebookSourceDetails::popOver(details, model->store(), shown, QString(), openDocument);
            });
            line->addWidget(details, 0, Qt::AlignTop);
        }
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, id = source.id](const QPoint& at) {
            QMenu menu;
            // Removes this one row's source, whatever the rule picks at the moment.
            menu.addAction(QStringLiteral("Remove from Notebook…"), this, [this, id] { confirmRemoval({id}); });
            menu.exec(row->mapToGlobal(at));
        });
        rows->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    rows->addStretch(1);
    // The scroll area takes ownership of the new list and deletes the one before it.
    scroll->setWidget(list);
    // Has to follow the making of the rows: a new opacity effect starts at 0.7, so without this
    // call they would look faded even with no rule.
    showRule();
    // A hidden pane does not read the library; showEvent() catches up when it appears.
    if (isVisible()) loadLibraryRows();
}

void NotebookSourcesPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadLibraryRows();
}

// A failed read leaves titles without dates or details; nothing is said.
void NotebookSourcesPane::loadLibraryRows() {
    const std::vector<std::int64_t> wanted = shownIDs();
    // Returns early if these ids were already read or are being read. The callback below ends in
    // rebuild(), which comes back here, so without this test each read would start another.
    if (wanted == rowsFor || wanted == rowsAsked) return;
    rowsAsked = wanted;
    // Fetches the rows of the whole library, not just the wanted ids; the ids serve to tell when a
    // new read is due.
    AppTasks::shared().library(
        this, [](ImportStore& store) { return store.rows().libraryRows(); },
        [this, wanted](const Outcome<std::vector<LibraryRow>>& outcome) {
            rowsAsked.reset();
            libraryRows.clear();
            if (outcome.ok())
                for (const LibraryRow& row : outcome.value()) libraryRows.emplace(row.id, row);
            // Recorded after a failure too, so a failed read is not repeated until the ids change.
            // It must be set before rebuild(), which would otherwise ask for the same ids again.
            rowsFor = wanted;
            rebuild();
        });
}

} // namespace qor

#include "moc_NotebookSourcesPane.cpp"
