#pragma once

// One studio item in the notebook's middle pane: its title with the actions (copy as Markdown,
// export, focus mode), the line that a local model wrote it, how much of each source was read and
// whether the sources changed; below, a note or report as formatted text, a table, or a mind map
// beside its own chat as "mindMap.layout" says.

#include <records/ChatTurn.h>
#include <records/Notebook.h>
#include <studio/StudioTable.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class QLabel;
class QPushButton;
class QShortcut;
class QSplitter;
class QToolButton;

namespace qor {

class ChatModel;
class ChatPane;
class MindMapView;
class SectionPicker;
class StudioTableView;

class StudioItemView : public QWidget {
    Q_OBJECT
public:
    enum class MapLayout { map, both, chat };
    struct Actions {
        std::function<void(std::int64_t)> open;
        std::function<void(const ChatTurn&)> bookmark;
        std::function<void(const QString&, const std::optional<QString>&)> discuss;
        std::function<void()> remake;
        std::function<void()> openModels;
    };
    static const QString layoutKey;
    static const QString warningText;
    static constexpr int copiedMilliseconds = 1500;
    static constexpr int splitMinimum = 200;

    StudioItemView(NotebookItem item, ChatModel* mapChat, Actions actions, QWidget* parent = nullptr);

    static MapLayout layout();
    static void setLayout(MapLayout layout);
    static QString layoutText(MapLayout layout);
    // The table of a table item; none when its content is not a table.
    static std::optional<TableData> decodedTable(const NotebookItem& item);
    // The bytes an export writes: CSV for a table, else the warning line, an empty line and the text.
    static std::optional<QByteArray> exportBytes(const NotebookItem& item);

    const NotebookItem& item() const { return item_; }
    bool narrow() const { return narrow_; }
    void setNarrow(bool narrow);
    bool copied() const { return copied_; }
    const std::optional<QString>& problem() const { return problem_; }
    MindMapView* mapView() const { return map; }
    StudioTableView* tableView() const { return table; }
    const std::optional<std::set<std::int64_t>>& openBranches() const { return openBranches_; }
    std::optional<std::int64_t> selectedBox() const { return selectedBox_; }

    void copy();
    void exportItem();
    // The part after the save panel: writes the bytes there unless the library locked meanwhile.
    void writeExport(const QString& path, const QByteArray& bytes);
    void toggleFocus();

signals:
    void exportWritten(bool written);

private:
    QWidget* makeHeader();
    QWidget* makeContent();
    QWidget* makeMap();
    void showActions();
    void showProblem();
    void arrange();

    NotebookItem item_;
    ChatModel* mapChat;
    Actions actions;
    bool narrow_ = false;
    bool copied_ = false;
    std::optional<QString> problem_;
    std::optional<std::set<std::int64_t>> openBranches_;
    std::optional<std::int64_t> selectedBox_;

    QWidget* buttons = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* focusButton = nullptr;
    QToolButton* actionsMenu = nullptr;
    QAction* copyAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* focusAction = nullptr;
    QShortcut* escape = nullptr;
    SectionPicker* picker = nullptr;
    QLabel* problemLine = nullptr;
    StudioTableView* table = nullptr;
    MindMapView* map = nullptr;
    ChatPane* chat = nullptr;
    QSplitter* split = nullptr;
};

} // namespace qor
