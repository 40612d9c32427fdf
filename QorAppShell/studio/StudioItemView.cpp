/*
 * Shows one notebook item: a header with its actions over a mind map with an optional chat, a
 * table, or Markdown text. The constructor builds the widgets for the item's kind, and later
 * changes only show, hide or relabel them. The map layout and the focus mode are kept in
 * AppSettings: controls write the setting, and the changed signal brings the view into line
 * through arrange() and showActions(). An export runs from exportItem() through the save panel to
 * writeExport(), which shows a failure under the header.
 */
#include "studio/StudioItemView.h"

#include "appcore/CommandKeys.h"
#include "appcore/AppSettings.h"
#include "appearance/AccessibleHeading.h"
#include "appearance/TextTone.h"
#include "appearance/Announce.h"
#include "appearance/AppStyle.h"
#include "appearance/QorButtonStyle.h"
#include "chat/ChatModel.h"
#include "chat/ChatPane.h"
#include "chat/ReadingLine.h"
#include "controls/CopyBanner.h"
#include "controls/SectionPicker.h"
#include "controls/ToneLabel.h"
#include "helpers/MarkdownText.h"
#include "helpers/Pasteboard.h"
#include "states/Empty.h"
#include "studio/MindMapView.h"
#include "studio/SavedFile.h"
#include "studio/StudioTableView.h"

#include <search/ReportCheck.h>
#include <studio/MindMapNode.h>
#include <theme/Theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

const QString StudioItemView::layoutKey = QStringLiteral("mindMap.layout");
const QString StudioItemView::warningText =
    QStringLiteral("Written on this computer from the notebook's sources. It can be wrong; check the documents.");

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(appFont(12));
    label->setWordWrap(true);
    keepTextTone(label, Theme::Color::mutedForeground);
    return label;
}

// Asks the theme for its colour at each paint, so it stores none that could go out of date.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

} // namespace

// Hides QWidget::layout(): inside this class the name means the stored map setting, not the
// widget's QLayout. A missing or unknown stored text gives the map.
StudioItemView::MapLayout StudioItemView::layout() {
    const QString stored = AppSettings::shared().value(layoutKey).toString();
    for (MapLayout each : {MapLayout::map, MapLayout::both, MapLayout::chat})
        if (stored == layoutText(each)) return each;
    return MapLayout::map;
}

// Only stores the choice; the widgets move when the changed signal calls arrange().
void StudioItemView::setLayout(MapLayout layout) { AppSettings::shared().setValue(layoutKey, layoutText(layout)); }

// These texts are both the picker's labels and the stored values. If "Both" were reworded, a
// stored "Both" would no longer match and layout() would fall back to the map.
QString StudioItemView::layoutText(MapLayout layout) {
    switch (layout) {
    case MapLayout::both:
        return QStringLiteral("Both");
    case MapLayout::chat:
        return QStringLiteral("Chat");
    case MapLayout::map:
        break;
    }
    return QStringLiteral("Map");
}

// Content that isn't JSON, or a conversion that throws, gives nothing, which callers treat as a
// damaged table.
std::optional<TableData> StudioItemView::decodedTable(const NotebookItem& item) {
    try {
        return tableDataFromJson(nlohmann::json::parse(item.content));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Text becomes the line from writtenByTheAI(), an empty line, then the content as stored. Only a
// table that can't be decoded gives nothing.
std::optional<QByteArray> StudioItemView::exportBytes(const NotebookItem& item) {
    if (item.kind != NotebookItem::Kind::table)
        return writtenByTheAI().toUtf8() + QByteArrayLiteral("\n\n") + QByteArray::fromStdString(item.content);
    const std::optional<TableData> table = decodedTable(item);
    if (!table) return std::nullopt;
    return QByteArray::fromStdString(table->csvText());
}

StudioItemView::StudioItemView(NotebookItem item, ChatModel* chatModel, Actions a, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), mapChat(chatModel), actions(std::move(a)) {
    setObjectName(QStringLiteral("notebook.itemView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    problemLine = new QLabel(this);
    problemLine->setObjectName(QStringLiteral("notebook.itemProblem"));
    problemLine->setFont(appFont(14));
    problemLine->setWordWrap(true);
    problemLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemLine->setContentsMargins(24, 0, 24, 8);
    keepTextTone(problemLine, Theme::Color::destructiveText);
    column->addWidget(problemLine);
    column->addWidget(new Hairline(this));
    column->addWidget(makeContent(), 1);
    // Has to exist before showActions() runs, which reads its key and enables or disables it.
    escape =
        new QShortcut(CommandKeys::key(QStringLiteral("view.exitFocus")), this, this, &StudioItemView::toggleFocus);
    // Limits the key to times when the focus is in this view or one of its children.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key == SettingKeys::notebookFocus) showActions();
        if (key == layoutKey) arrange();
    });
    // The signal reports changes only, so the first state is set by hand once the header, the
    // content and the shortcut are there.
    showProblem();
    showActions();
    arrange();
}

// Builds the actions twice, as a row of buttons and as a menu; showActions() decides which of the
// two is visible.
QWidget* StudioItemView::makeHeader() {
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* heading = new ToneLabel(
        QString::fromStdString(item_.title), appFont(18, QFont::DemiBold), [] { return Theme::foreground(); }, header);
    heading->setObjectName(QStringLiteral("notebook.itemTitle"));
    heading->setLineLimit(2);
    heading->setMinimumWidth(120);
    markAccessibleHeading(heading);
    row->addWidget(heading, 1, Qt::AlignTop);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    if (item_.kind == NotebookItem::Kind::mindMap) {
        // The picker's index is cast to and from MapLayout, so the labels must stand in the order
        // of the enum's values.
        picker =
            new SectionPicker(QStringLiteral("Show"),
                              {layoutText(MapLayout::map), layoutText(MapLayout::both), layoutText(MapLayout::chat)},
                              static_cast<int>(layout()), header);
        picker->setObjectName(QStringLiteral("notebook.mapLayout"));
        picker->setToolTip(QStringLiteral("Show the map, the chat, or both"));
        // Writes the setting and nothing else; arrange() then follows from the changed signal.
        connect(picker, &SectionPicker::selectionChanged, this,
                [](int index) { setLayout(static_cast<MapLayout>(index)); });
        controls->addWidget(picker);
    }
    const bool isTable = item_.kind == NotebookItem::Kind::table;
    // Text can be exported whatever it holds, a table only if it decodes; otherwise both export
    // controls are disabled.
    const bool readable = !isTable || decodedTable(item_).has_value();
    // One container for the buttons, so that a single setVisible() swaps them all for the menu.
    buttons = new QWidget(header);
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // A table gets no Copy, neither here nor in the menu, so showActions() tests both pointers
    // before using them.
    if (!isTable) {
        copyButton = makeButton(QStringLiteral("Copy"), ButtonVariant::outline, true, buttons);
        copyButton->setObjectName(QStringLiteral("notebook.copy"));
        copyButton->setToolTip(QStringLiteral("Copy the text as Markdown"));
        connect(copyButton, &QPushButton::clicked, this, &StudioItemView::copy);
        line->addWidget(copyButton);
    }
    exportButton = makeButton(isTable ? QStringLiteral("Export CSV…") : QStringLiteral("Export…"),
                              ButtonVariant::outline, true, buttons);
    exportButton->setObjectName(isTable ? QStringLiteral("notebook.exportCSV") : QStringLiteral("notebook.export"));
    exportButton->setToolTip(isTable ? QStringLiteral("Save the table as a CSV file")
                                     : QStringLiteral("Save the text as a Markdown file"));
    exportButton->setEnabled(readable);
    connect(exportButton, &QPushButton::clicked, this, &StudioItemView::exportItem);
    line->addWidget(exportButton);
    focusButton = makeButton(QStringLiteral("Focus"), ButtonVariant::outline, true, buttons);
    focusButton->setObjectName(QStringLiteral("notebook.focus"));
    connect(focusButton, &QPushButton::clicked, this, &StudioItemView::toggleFocus);
    line->addWidget(focusButton);
    controls->addWidget(buttons);

    actionsMenu = new QToolButton(header);
    actionsMenu->setObjectName(QStringLiteral("notebook.itemActions"));
    actionsMenu->setText(QStringLiteral("Actions"));
    styleButton(actionsMenu, ButtonVariant::outline, true);
    actionsMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actionsMenu);
    if (!isTable) copyAction = menu->addAction(QStringLiteral("Copy"), this, &StudioItemView::copy);
    // Takes its text from the button, which therefore has to be made first.
    exportAction = menu->addAction(exportButton->text(), this, &StudioItemView::exportItem);
    exportAction->setEnabled(readable);
    focusAction = menu->addAction(QStringLiteral("Focus"), this, &StudioItemView::toggleFocus);
    actionsMenu->setMenu(menu);
    controls->addWidget(actionsMenu);
    row->addLayout(controls);
    column->addLayout(row);
    column->addWidget(caption(warningText, header));
    column->addWidget(new ReadingLine(item_.reading, header));
    if (item_.sourcesChanged) column->addWidget(new SourcesChangedLine(actions.remake, header));
    return header;
}

QWidget* StudioItemView::makeContent() {
    if (item_.kind == NotebookItem::Kind::mindMap) return makeMap();
    // A table that doesn't decode falls through to the scroll area below, which then holds a
    // notice instead of text.
    if (item_.kind == NotebookItem::Kind::table)
        if (std::optional<TableData> decoded = decodedTable(item_)) {
            table = new StudioTableView(std::move(*decoded), this);
            return table;
        }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notebook.item"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Made without a parent; setWidget() takes ownership.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    if (item_.kind == NotebookItem::Kind::table) {
        column->addWidget(new Empty(
            QStringLiteral("tablecells"), QStringLiteral("This table can't be shown"),
            QStringLiteral("Its contents are damaged. Make the table again from the studio."),
            [] { return Theme::mutedForeground(); }, body));
    } else {
        auto* text = new MarkdownView(QString::fromStdString(item_.content), body);
        text->setObjectName(QStringLiteral("notebook.itemText"));
        column->addWidget(text);
    }
    // Takes up the spare height, so short content stays at the top.
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

QWidget* StudioItemView::makeMap() {
    split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("notebook.mapSplit"));
    split->setChildrenCollapsible(false);
    MindMapNode root = mindMapRoot(item_.content, item_.title);
    // Read before root is moved into the view.
    const std::int64_t rootID = root.id;
    // Starting a discussion from the map alone first switches to both, so that the chat is on
    // screen when it begins. From the other layouts, or without a chat model, the layout stays.
    const auto discuss = [this](const QString& text, const std::optional<QString>& parent) {
        if (mapChat && layout() == MapLayout::map) setLayout(MapLayout::both);
        if (actions.discuss) actions.discuss(text, parent);
    };
    const std::optional<std::string> notice = ReportCheck::reportNotes(item_.content);
    // With no remembered branches only the root starts open.
    map = new MindMapView(std::move(root), QString::fromStdString(item_.title),
                          notice ? std::optional<QString>(QString::fromStdString(*notice)) : std::nullopt, discuss,
                          openBranches_.value_or(std::set<std::int64_t>{rootID}), selectedBox_, split);
    map->setMinimumHeight(splitMinimum);
    connect(map, &MindMapView::openChanged, this, [this](const std::set<std::int64_t>& open) { openBranches_ = open; });
    connect(map, &MindMapView::selectedChanged, this, [this](std::optional<std::int64_t> id) { selectedBox_ = id; });
    split->addWidget(map);
    if (mapChat) {
        auto* empty = new QWidget;
        auto* column = new QVBoxLayout(empty);
        auto* hint = caption(QStringLiteral("Click a box in the map, or ask about this notebook's sources."), empty);
        hint->setAlignment(Qt::AlignHCenter);
        column->addStretch(1);
        column->addWidget(hint);
        column->addStretch(1);
        ChatPane::Actions chatActions{actions.open, actions.openModels, actions.bookmark, {}};
        chat = new ChatPane(mapChat, chatActions, empty, split);
        chat->setObjectName(QStringLiteral("notebook.mapChat"));
        chat->setMinimumHeight(splitMinimum);
        split->addWidget(chat);
    }
    return split;
}

// Also called for items that aren't mind maps, which have no splitter and return at once.
void StudioItemView::arrange() {
    if (!split) return;
    const MapLayout shown = layout();
    // The setting can change without the picker, as when a discussion starts, so its selection is
    // set here each time.
    if (picker) picker->setSelected(static_cast<int>(shown));
    // Without a chat the map stays visible even if the stored layout is the chat alone; otherwise
    // the view would be empty.
    if (!chat) return map->show();
    map->setVisible(shown != MapLayout::chat);
    chat->setVisible(shown != MapLayout::map);
}

void StudioItemView::setNarrow(bool narrow) {
    narrow_ = narrow;
    showActions();
}

// The one place that turns narrow_, copied_ and the focus setting into what the header shows.
// Whoever changes one of them calls it afterwards, and it sets everything anew, so the order of
// changes doesn't matter.
void StudioItemView::showActions() {
    const bool focus = AppSettings::shared().boolValue(SettingKeys::notebookFocus);
    buttons->setVisible(!narrow_);
    actionsMenu->setVisible(narrow_);
    const QString copyText = copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy");
    if (copyButton) copyButton->setText(copyText);
    if (copyAction) copyAction->setText(copyText);
    const QString focusText = focus ? QStringLiteral("Exit Focus") : QStringLiteral("Focus");
    focusButton->setText(focusText);
    focusAction->setText(focusText);
    focusButton->setToolTip(focus ? QStringLiteral("Bring back the side panes (%1)").arg(keyText(escape->key()))
                                  : QStringLiteral("Fill the window with this (View menu, %1)")
                                        .arg(CommandKeys::text(QStringLiteral("view.focusMode"))));
    // Outside focus mode the key is left free for others.
    escape->setEnabled(focus);
}

void StudioItemView::showProblem() {
    problemLine->setVisible(problem_.has_value());
    problemLine->setText(problem_.value_or(QString()));
}

// Puts the stored Markdown on the clipboard without the opening line that an export adds.
void StudioItemView::copy() {
    if (item_.kind == NotebookItem::Kind::table) return;
    copyToPasteboard(QString::fromStdString(item_.content));
    copied_ = true;
    showActions();
    announce(this, QStringLiteral("Copied"));
    // Each copy has its own wait; a second copy doesn't lengthen the first one's.
    QTimer::singleShot(copiedMilliseconds, this, [this] {
        copied_ = false;
        showActions();
    });
}

void StudioItemView::exportItem() {
    // Taken before the panel opens, so what is written is the item as it was when the export was
    // asked for.
    const std::optional<QByteArray> bytes = exportBytes(item_);
    if (!bytes) return;
    const bool isTable = item_.kind == NotebookItem::Kind::table;
    const QString suffix = isTable ? QStringLiteral("csv") : QStringLiteral("md");
    // A report titled Budget is suggested as "Budget.md", a table as "Budget.csv".
    const QString name = QString::fromStdString(item_.title) + QLatin1Char('.') + suffix;
    // Clears the last failure as soon as a new attempt starts, even if the panel is then
    // cancelled.
    problem_.reset();
    showProblem();
    askWhereToSave(this, name, isTable ? QStringLiteral("CSV (*.csv)") : QStringLiteral("Markdown (*.md)"), suffix,
                   [this, data = *bytes](const QString& path) { writeExport(path, data); });
}

// exportWritten carries true for success and false for a failure. If saveFile() finds the library
// locked, this callback doesn't run and no signal is sent.
void StudioItemView::writeExport(const QString& path, const QByteArray& bytes) {
    saveFile(this, path, bytes, [this](const std::optional<QString>& failed) {
        if (failed) {
            problem_ = failed;
            showProblem();
        }
        emit exportWritten(!failed);
    });
}

// Flips the setting only. The button, the menu and the shortcut all come here, and the labels
// follow from the changed signal.
void StudioItemView::toggleFocus() {
    AppSettings::shared().setValue(SettingKeys::notebookFocus,
                                   !AppSettings::shared().boolValue(SettingKeys::notebookFocus));
}

} // namespace qor

#include "moc_StudioItemView.cpp"
